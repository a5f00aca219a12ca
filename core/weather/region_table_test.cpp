#include "weather/region_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

namespace tessaly::weather {
namespace {

// A point `km` east of (lat, lon) along the parallel is not on a great circle; this walks the
// great circle of bearing 90° instead, so the haversine distance is exactly `km`.
std::pair<double, double> eastOf(double lat, double lon, double km) {
  const double d = km / kEarthRadiusKm;
  const double phi = lat * std::numbers::pi / 180;
  const double lat2 = std::asin(std::sin(phi) * std::cos(d));
  const double lon2 =
      lon * std::numbers::pi / 180 +
      std::atan2(std::sin(d) * std::cos(phi), std::cos(d) - std::sin(phi) * std::sin(lat2));
  return {lat2 * 180 / std::numbers::pi, lon2 * 180 / std::numbers::pi};
}

TEST(RegionTable, HoldsThreeLevelsWithSeatsAndTheTopLevelInOrder) {
  const auto table = nlohmann::json::parse(regionTableJson());
  const std::vector<std::string> top = {
      "北京市",           "天津市", "河北省",         "山西省",        "内蒙古自治区",
      "辽宁省",           "吉林省", "黑龙江省",       "上海市",        "江苏省",
      "浙江省",           "安徽省", "福建省",         "江西省",        "山东省",
      "河南省",           "湖北省", "湖南省",         "广东省",        "广西壮族自治区",
      "海南省",           "重庆市", "四川省",         "贵州省",        "云南省",
      "西藏自治区",       "陕西省", "甘肃省",         "青海省",        "宁夏回族自治区",
      "新疆维吾尔自治区", "台湾省", "香港特别行政区", "澳门特别行政区"};
  ASSERT_EQ(table.size(), top.size());
  std::set<std::string> second;
  std::size_t thirds = 0;
  auto seatOk = [](const nlohmann::json& e) {
    const double lon = e["g"][0].get<double>();
    const double lat = e["g"][1].get<double>();
    // Inside China's bounding box, which also rules out (0, 0).
    return std::isfinite(lon) && std::isfinite(lat) && lon > 73 && lon < 136 && lat > 3 && lat < 54;
  };
  for (std::size_t i = 0; i < top.size(); ++i) {
    const auto& province = table[i];
    EXPECT_EQ(province["n"], top[i]);
    EXPECT_TRUE(seatOk(province)) << province["n"];
    ASSERT_TRUE(province.contains("d")) << province["n"];
    for (const auto& city : province["d"]) {
      EXPECT_TRUE(seatOk(city)) << city["n"];
      EXPECT_TRUE(second.insert(city["n"].get<std::string>()).second)
          << "second-level name repeated: " << city["n"];
      for (const auto& district : city.value("d", nlohmann::json::array())) {
        ++thirds;
        EXPECT_TRUE(seatOk(district)) << district["n"];
        EXPECT_FALSE(district.contains("d")) << "a fourth level under " << district["n"];
      }
    }
  }
  const RegionCounts counts = regionCounts();
  EXPECT_EQ(counts.top, 34u);
  EXPECT_EQ(counts.second, second.size());
  EXPECT_EQ(counts.third, thirds);
  EXPECT_EQ(locatingList().size(), counts.top + counts.second + counts.third);
}

TEST(RegionTable, LocatingListNamesEachEntryUnderItsParent) {
  const auto& list = locatingList();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].name, "北京市");
  EXPECT_EQ(list[1].name, "北京市·东城区");
  bool tianhe = false, guangzhou = false;
  for (const auto& item : list) {
    EXPECT_TRUE(item.ok) << item.name;
    if (item.name == "广东省·广州市") guangzhou = true;
    if (item.name == "广州市·天河区") tianhe = guangzhou;  // the city comes before its district
  }
  EXPECT_TRUE(tianhe);
}

TEST(NearestCity, OverTheTable) {
  struct Case {
    const char* what;
    double lat, lon;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Tokyo is out of range", 35.6762, 139.6503, std::nullopt},
      {"New York is out of range", 40.7128, -74.006, std::nullopt},
      // 上海市 has 黄浦区's seat as its own and comes first in the list: equal distances keep it.
      {"the Bund, nearest 黄浦区's seat", 31.2400, 121.4900, "上海市"},
      {"徐家汇", 31.1880, 121.4370, "上海市·徐汇区"},
      {"天河 CBD", 23.1250, 113.3600, "广州市·天河区"},
      // 鼓楼区 lies under several cities; the parent's name tells them apart.
      {"徐州's 鼓楼区", 34.2886, 117.1856, "徐州市·鼓楼区"},
      {"福州's 鼓楼区", 26.0820, 119.3039, "福州市·鼓楼区"},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 116.4, std::nullopt},
      {"infinite", 39.9, std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = nearestCity(c.lat, c.lon);
    if (c.name) {
      ASSERT_TRUE(found) << c.what;
      EXPECT_EQ(found->name, *c.name) << c.what;
    } else {
      EXPECT_FALSE(found) << c.what << ": " << (found ? found->name : "");
    }
  }
}

TEST(NearestCity, TiesKeepTheFirstAndTheLimitIs600Km) {
  // Two seats symmetric about the meridian 110°E: (30, 110) is exactly as far from each.
  const std::vector<LocatingItem> pair = {
      {"甲", 30.0, 109.0, true},
      {"乙", 30.0, 111.0, true},
  };
  const auto between = nearestCityIn(pair, 30.0, 110.0);
  ASSERT_TRUE(between);
  EXPECT_EQ(between->name, "甲");
  const std::vector<LocatingItem> reversed = {pair[1], pair[0]};
  EXPECT_EQ(nearestCityIn(reversed, 30.0, 110.0)->name, "乙");

  const std::vector<LocatingItem> one = {{"丙", 30.0, 110.0, true}};
  const auto [lat599, lon599] = eastOf(30.0, 110.0, 599);
  const auto [lat601, lon601] = eastOf(30.0, 110.0, 601);
  EXPECT_NEAR(haversineKm(30.0, 110.0, lat599, lon599), 599, 1e-6);
  EXPECT_TRUE(nearestCityIn(one, lat599, lon599));
  EXPECT_FALSE(nearestCityIn(one, lat601, lon601));

  // Items without `ok` are skipped even when nearer.
  const std::vector<LocatingItem> skipped = {{"零", 0, 0, false}, {"丁", 10.0, 10.0, true}};
  EXPECT_EQ(nearestCityIn(skipped, 0.1, 0.1), std::nullopt);
  EXPECT_EQ(nearestCityIn(skipped, 10.1, 10.1)->name, "丁");
  EXPECT_EQ(nearestCityIn({}, 30, 110), std::nullopt);
}

TEST(CityPath, FindsTheFirstMatchInTableOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> path;
  };
  const Case cases[] = {
      {"东城区", {"北京市", "东城区"}},
      // 鼓楼区 is under 南京, 徐州, 福州 and 开封: 江苏省 comes first, and 南京 before 徐州.
      {"鼓楼区", {"江苏省", "南京市", "鼓楼区"}},
      // A second-level match of a province wins over a third-level match of the same province.
      {"广州市", {"广东省", "广州市"}},
      // 朝阳区 is a second-level entry of 北京市 and comes before 长春市's 朝阳区.
      {"朝阳区", {"北京市", "朝阳区"}},
      {"天河区", {"广东省", "广州市", "天河区"}},
      {"火星", {"火星"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cityPath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace tessaly::weather
