// The region table of the weather city: the provinces, autonomous regions, municipalities and
// special regions of China (level 0), their cities (level 1; for a municipality or a special region
// its districts or areas, and county-level units directly under a province) and the districts and
// counties of those cities (level 2). Each entry carries the longitude and latitude of its seat.
// The rows come from tools/regions/build.mjs (region_data.cpp); the order of the top level is
// fixed: 北京市, 天津市, 河北省 … 台湾省, 香港特别行政区, 澳门特别行政区.
//
// The locating list flattens the table once, in table order, each entry before its children:
//   北京市                 (a top-level entry: its own name)
//   北京市·东城区          (otherwise: the parent's name, "·", the entry's name)
//   …
//   广东省·广州市, 广州市·天河区, …
// `nearestCity` keeps the item with the smallest great-circle distance (haversine, Earth radius
// 6371 km), the first of equal distances, and answers nothing beyond 600 km: a position in Tokyo
// has no city, one in Shanghai's 黄浦区 gives "上海市·黄浦区".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::weather {

namespace detail {
// The table in region_data.cpp, one row per entry in preorder (each entry before its children).
extern const std::size_t kRegionRowCount;
extern const char kRegionNames[];           // the names, each followed by a NUL
extern const std::int32_t kRegionSeats[];   // longitude and latitude per row, in millionths
extern const std::uint8_t kRegionLevels[];  // 0, 1 or 2 per row
}  // namespace detail

struct RegionRow {
  std::string_view name;
  double lon = 0;
  double lat = 0;
  int level = 0;
};

// Calls `visit(row)` for every row of the table in preorder.
template <class Visit>
void forEachRegionRow(Visit&& visit) {
  const char* name = detail::kRegionNames;
  for (std::size_t i = 0; i < detail::kRegionRowCount; ++i) {
    const std::string_view text(name);
    visit(RegionRow{text, detail::kRegionSeats[2 * i] / 1e6, detail::kRegionSeats[2 * i + 1] / 1e6,
                    detail::kRegionLevels[i]});
    name += text.size() + 1;
  }
}

inline constexpr double kEarthRadiusKm = 6371.0;
inline constexpr double kNearestCityLimitKm = 600.0;

struct WeatherCity {
  std::string name;
  double lat = 0;
  double lon = 0;
  bool operator==(const WeatherCity&) const = default;
};

struct LocatingItem {
  std::string name;
  double lat = 0;
  double lon = 0;
  bool ok = false;  // both coordinates finite and not both 0
};

// Great-circle distance in km between two positions in decimal degrees.
double haversineKm(double lat1, double lon1, double lat2, double lon2);

// The region table flattened into the locating list, afresh.
std::vector<LocatingItem> buildLocatingList();

// The region table's locating list, built on first use and kept for the life of the program (a
// constant once built; building it twice gives the same list).
const std::vector<LocatingItem>& locatingList();

// The nearest `ok` item of `items` within kNearestCityLimitKm; absent when none is that near or
// the position is not a pair of finite numbers.
std::optional<WeatherCity> nearestCityIn(const std::vector<LocatingItem>& items, double lat,
                                         double lon);

// nearestCityIn over locatingList().
std::optional<WeatherCity> nearestCity(double lat, double lon);

// The names from the top level down to the first entry named exactly `name`: for each top-level
// entry in order, first among its children, then among its grandchildren (child by child). A
// name found nowhere gives {name}; an empty name gives {}.
//   "东城区" -> {"北京市", "东城区"};  "鼓楼区" -> {"江苏省", "南京市", "鼓楼区"};  "火星" ->
//   {"火星"}
std::vector<std::string> cityPath(std::string_view name);

// The whole table as JSON text: [{"n": name, "g": [lon, lat], "d": [children]}, …], "d" absent
// on the last level.
const std::string& regionTableJson();

// Number of entries on each level.
struct RegionCounts {
  std::size_t top = 0, second = 0, third = 0;
};
RegionCounts regionCounts();

}  // namespace tessaly::weather
