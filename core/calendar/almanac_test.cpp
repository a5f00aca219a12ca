#include "calendar/almanac.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaly::calendar {
namespace {

TEST(Almanac, OfficerCountsFromJianOnTheMonthsBranch) {
  // In a 寅 month (丙寅, 2) a 寅 day is 建, a 卯 day 除, a 申 day (opposite) 破, a 丑 day 闭.
  EXPECT_STREQ(dayOfficerName(dayOfficer(2, 14)), "建");  // 戊寅
  EXPECT_STREQ(dayOfficerName(dayOfficer(2, 15)), "除");  // 己卯
  EXPECT_STREQ(dayOfficerName(dayOfficer(2, 20)), "破");  // 甲申
  EXPECT_STREQ(dayOfficerName(dayOfficer(2, 1)), "闭");   // 乙丑
  // The month's stem plays no part.
  EXPECT_EQ(dayOfficer(14, 20), dayOfficer(2, 20));
}

bool has(const std::vector<std::string>& list, const char* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(Almanac, ListsFollowOfficerVirtueAndTaboo) {
  // 破 day: great undertakings wait.
  const auto broken = almanacOf(2, 20);
  EXPECT_TRUE(has(broken.ji, "嫁娶"));
  EXPECT_TRUE(has(broken.yi, "求医"));
  // A 寅 day may not sacrifice (寅不祭祀), although its officer would suit it.
  const auto tiger = almanacOf(13, 26);  // 丁丑 month, 庚寅 day: officer 除
  EXPECT_TRUE(has(tiger.ji, "祭祀"));
  EXPECT_FALSE(has(tiger.yi, "祭祀"));
  // 天赦 in spring is the 戊寅 day: it suits seeking pardon and blessings.
  const auto pardon = almanacOf(3, 14);  // 丁卯 month
  EXPECT_TRUE(has(pardon.yi, "解除"));
  // 月德 of a 寅 month is 丙: 丙 days add blessings, which their officer (开 here) lacks.
  const auto virtue = almanacOf(2, 12);  // 丙子
  EXPECT_TRUE(has(virtue.yi, "祈福"));
}

TEST(Almanac, NeverEmptyAndNeverBoth) {
  for (int m = 0; m < 60; ++m) {
    for (int d = 0; d < 60; ++d) {
      const auto a = almanacOf(m, d);
      ASSERT_FALSE(a.yi.empty());
      ASSERT_FALSE(a.ji.empty());
      for (const auto& item : a.yi) ASSERT_FALSE(has(a.ji, item.c_str())) << m << " " << d;
    }
  }
  EXPECT_EQ(almanacOf(-1, 0).yi, std::vector<std::string>{"无"});
}

TEST(Almanac, ClashIsTheOppositeBranchAndTheOvercomeStem) {
  EXPECT_EQ(chongOf(54), "(壬子)鼠");  // 戊午
  EXPECT_EQ(chongOf(0), "(戊午)马");   // 甲子
  EXPECT_EQ(chongOf(40), "(戊戌)狗");  // 甲辰
  EXPECT_EQ(chongOf(56), "(甲寅)虎");  // 庚申
  EXPECT_EQ(chongOf(60), "");
}

}  // namespace
}  // namespace tessaly::calendar
