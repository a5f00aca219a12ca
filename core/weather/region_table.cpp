#include "weather/region_table.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace tessaly::weather {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double radians(double degrees) {
  return degrees * kPi / 180.0;
}

}  // namespace

std::vector<LocatingItem> buildLocatingList() {
  std::vector<LocatingItem> items;
  items.reserve(detail::kRegionRowCount);
  // The name of the latest entry on each level, for the "parent·entry" names.
  std::string_view parents[3];
  forEachRegionRow([&](const RegionRow& row) {
    parents[row.level] = row.name;
    LocatingItem item;
    item.name = row.level == 0 ? std::string(row.name)
                               : std::string(parents[row.level - 1]) + "·" + std::string(row.name);
    item.lat = row.lat;
    item.lon = row.lon;
    item.ok = std::isfinite(row.lat) && std::isfinite(row.lon) && !(row.lat == 0 && row.lon == 0);
    items.push_back(std::move(item));
  });
  return items;
}

namespace {

nlohmann::ordered_json tableJson() {
  nlohmann::ordered_json top = nlohmann::ordered_json::array();
  // The latest entry on each level; a row goes into the children of the latest row one level up.
  // Only the back of a list ever grows, so these stay valid until their level moves on.
  nlohmann::ordered_json* open[3] = {nullptr, nullptr, nullptr};
  forEachRegionRow([&](const RegionRow& row) {
    nlohmann::ordered_json& list = row.level == 0 ? top : (*open[row.level - 1])["d"];
    list.push_back({{"n", row.name}, {"g", {row.lon, row.lat}}});
    open[row.level] = &list.back();
  });
  return top;
}

}  // namespace

double haversineKm(double lat1, double lon1, double lat2, double lon2) {
  const double phi1 = radians(lat1);
  const double phi2 = radians(lat2);
  const double dPhi = radians(lat2 - lat1);
  const double dLambda = radians(lon2 - lon1);
  const double s1 = std::sin(dPhi / 2);
  const double s2 = std::sin(dLambda / 2);
  const double a = s1 * s1 + std::cos(phi1) * std::cos(phi2) * s2 * s2;
  return 2 * kEarthRadiusKm * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

const std::vector<LocatingItem>& locatingList() {
  static const std::vector<LocatingItem> list = buildLocatingList();
  return list;
}

namespace {

// The nearest `ok` item by the haversine distance, the first of equal distances. The haversine
// term `a` grows with the distance, so an item whose `a` exceeds the best one's cannot be
// strictly nearer and skips the atan2; the rest compare by the distance itself, as written.
// `cosLat`, when given, holds cos(latitude in radians) of each item, computed the same way.
std::optional<WeatherCity> nearest(const std::vector<LocatingItem>& items,
                                   const std::vector<double>* cosLat, double lat, double lon) {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
  const double phi1 = radians(lat);
  const double cosPhi1 = std::cos(phi1);
  const LocatingItem* best = nullptr;
  double bestA = 0;
  double bestKm = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (!item.ok) continue;
    const double s1 = std::sin(radians(item.lat - lat) / 2);
    const double s2 = std::sin(radians(item.lon - lon) / 2);
    const double cosPhi2 = cosLat ? (*cosLat)[i] : std::cos(radians(item.lat));
    const double a = s1 * s1 + cosPhi1 * cosPhi2 * s2 * s2;
    if (best && a > bestA) continue;
    const double km = 2 * kEarthRadiusKm * std::atan2(std::sqrt(a), std::sqrt(1 - a));
    if (!best || km < bestKm) {
      best = &item;
      bestA = a;
      bestKm = km;
    }
  }
  if (!best || bestKm > kNearestCityLimitKm) return std::nullopt;
  return WeatherCity{best->name, best->lat, best->lon};
}

}  // namespace

std::optional<WeatherCity> nearestCityIn(const std::vector<LocatingItem>& items, double lat,
                                         double lon) {
  return nearest(items, nullptr, lat, lon);
}

std::optional<WeatherCity> nearestCity(double lat, double lon) {
  static const std::vector<double> cosLat = [] {
    std::vector<double> out;
    for (const auto& item : locatingList()) out.push_back(std::cos(radians(item.lat)));
    return out;
  }();
  return nearest(locatingList(), &cosLat, lat, lon);
}

std::vector<std::string> cityPath(std::string_view name) {
  if (name.empty()) return {};
  // One top-level entry at a time: its children are searched before its grandchildren.
  std::vector<RegionRow> block;
  std::vector<std::string> found;
  auto search = [&]() {
    if (block.empty() || !found.empty()) return;
    const std::string top(block[0].name);
    for (const auto& row : block) {
      if (row.level == 1 && row.name == name) {
        found = {top, std::string(row.name)};
        return;
      }
    }
    std::string_view city;
    for (const auto& row : block) {
      if (row.level == 1) {
        city = row.name;
      } else if (row.level == 2 && row.name == name) {
        found = {top, std::string(city), std::string(row.name)};
        return;
      }
    }
  };
  forEachRegionRow([&](const RegionRow& row) {
    if (row.level == 0) {
      search();
      block.clear();
    }
    block.push_back(row);
  });
  search();
  if (found.empty()) found.push_back(std::string(name));
  return found;
}

const std::string& regionTableJson() {
  static const std::string text = tableJson().dump();
  return text;
}

RegionCounts regionCounts() {
  RegionCounts counts;
  forEachRegionRow([&](const RegionRow& row) {
    (row.level == 0 ? counts.top : row.level == 1 ? counts.second : counts.third) += 1;
  });
  return counts;
}

}  // namespace tessaly::weather
