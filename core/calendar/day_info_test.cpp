/*
 * Checks the day facts, labels, JSON forms, holiday marks and grid calls in two ways. Some tests
 * read a shared case table once from the test data directory, rebuild each case's date with
 * dateOf, and compare only what the case names. Others sweep every day of a span of years and
 * check rules that must hold on each one. No test here installs a holiday table, so the holiday
 * counts and marks are those of the built-in table.
 */
#include "calendar/day_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "calendar/date_key.h"
#include "calendar/holidays.h"

namespace tessaly::test_paths {
extern const char* const kTestdataDir;
}

namespace tessaly::calendar {
namespace {

using Json = nlohmann::ordered_json;

// The table is shared with the WebAssembly tests of the interface.
const Json& loadCases() {
  // The static local is parsed once, on the first call; C++ runs that initialization once even
  // when several threads arrive at the same time. A missing or malformed file makes Json::parse
  // throw, and whichever test asked first fails.
  static const Json cases = [] {
    std::ifstream in(std::string(tessaly::test_paths::kTestdataDir) + "/lunar_cases.json");
    return Json::parse(in);
  }();
  return cases;
}

// The key is dereferenced unchecked, so every case except those in the lunarDate section must hold
// a valid key.
CivilDate dateOf(const Json& c) {
  return *parseDateKey(c["date"].get<std::string>());
}

TEST(LunarTable, LunarDate) {
  for (const auto& c : loadCases()["lunarDate"]) {
    SCOPED_TRACE(c.dump());
    const auto key = c["date"].get<std::string>();
    // Invalid keys skip lunarDate and count as absent, so the table can list malformed dates under
    // a null "want" beside dates out of range.
    const auto got = isValidDateKey(key) ? lunarDate(dateOf(c)) : std::nullopt;
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->year, c["want"]["year"].get<int>());
    EXPECT_EQ(got->month, c["want"]["month"].get<int>());
    EXPECT_EQ(got->day, c["want"]["day"].get<int>());
  }
}

TEST(LunarTable, LunarMonthDayText) {
  for (const auto& c : loadCases()["lunarMonthDayText"]) {
    SCOPED_TRACE(c.dump());
    // value_or("?") turns an absent text into one no case expects, so a day out of range shows up
    // as a mismatch instead of a crash.
    EXPECT_EQ(lunarMonthDayText(dateOf(c)).value_or("?"), c["want"].get<std::string>());
  }
}

// Each case names some fields of the day's DayInfo; the others are not looked at.
TEST(LunarTable, DayInfoFields) {
  for (const auto& c : loadCases()["dayInfo"]) {
    SCOPED_TRACE(c["date"].get<std::string>());
    const auto info = dayInfo(dateOf(c));
    ASSERT_TRUE(info.has_value());
    // Comparing the JSON form lets a case name fields by their JSON keys, and it also checks that
    // dayInfoToJson uses those keys.
    const Json got = Json::parse(dayInfoToJson(*info));
    for (const auto& [field, want] : c["want"].items()) EXPECT_EQ(got[field], want) << field;
  }
}

TEST(LunarTable, DayLabel) {
  for (const auto& c : loadCases()["dayLabel"]) {
    SCOPED_TRACE(c.dump());
    const CivilDate date = dateOf(c);
    // The brace list fills DayLabelOptions in declaration order: fuFirstDayOnly from the case,
    // then the date. The first-day rule therefore always has the day before to consult.
    const auto label = dayLabel(*dayInfo(date), {c["firstDayOnly"].get<bool>(), date});
    EXPECT_EQ(label.text, c["want"]["text"].get<std::string>());
    EXPECT_EQ(label.kind, c["want"]["kind"].get<std::string>());
  }
}

TEST(LunarTable, LunarDayText) {
  for (const auto& c : loadCases()["lunarDayText"]) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(lunarDayText(*dayInfo(dateOf(c))), c["want"].get<std::string>());
  }
}

TEST(LunarTable, HolidayMark) {
  for (const auto& c : loadCases()["holidayMark"]) {
    SCOPED_TRACE(c.dump());
    // The raw key is passed, so the table can test malformed keys and uncovered years, both
    // expected as null.
    const auto got = holidayMark(c["date"].get<std::string>());
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->kind, c["want"]["kind"].get<std::string>());
      EXPECT_EQ(got->name, c["want"]["name"].get<std::string>());
    }
  }
}

// The rest ranges are expanded day by day, both ends included: 2025 has 28 rest days and 5
// working days, 2026 has 33 and 6; a year after the table's last has none.
TEST(Holidays, TablesExpandTheirRanges) {
  // Each entry is a year's count of (rest days, working days). A year with no mark never gets an
  // entry, so the last key is the last year that has any mark.
  std::map<int, std::pair<int, int>> counts;
  for (std::int64_t d = daysFromCivil(2025, 1, 1); d <= daysFromCivil(2099, 12, 31); ++d) {
    const auto key = toDateKey(d);
    if (const auto mark = holidayMark(key)) {
      auto& [rest, work] = counts[civilFromDays(d).year];
      (mark->kind == "rest" ? rest : work) += 1;
    }
  }
  EXPECT_EQ(counts[2025], std::make_pair(28, 5));
  EXPECT_EQ(counts[2026], std::make_pair(33, 6));
  // The last year the table lists must carry at least one mark, or counts ends on an earlier year.
  const int last = *currentHolidayTable()->years.rbegin();
  EXPECT_EQ(counts.rbegin()->first, last);
}

DayInfo plainDay() {
  DayInfo d;
  d.lunarMonth = "三";
  d.lunarDay = "十二";
  return d;
}

// Each rule wins over every later one.
TEST(DayLabelRules, FirstRuleThatAppliesWins) {
  DayInfo d = plainDay();
  // With only the month and day names set, no rule applies. Each step below then sets a field of
  // an earlier rule, so the label climbs one rule at a time.
  EXPECT_EQ(dayLabel(d), (DayLabel{"", ""}));
  d.fu = "中伏";
  EXPECT_EQ(dayLabel(d), (DayLabel{"中伏", "fu"}));
  d.jieQi = "大暑";
  EXPECT_EQ(dayLabel(d), (DayLabel{"大暑", "jieqi"}));
  d.lunarFestivals = {"七夕节"};
  EXPECT_EQ(dayLabel(d), (DayLabel{"七夕节", "festival"}));
  d.solarFestivals = {"建军节", "其他"};
  // With two Gregorian festivals, the label is the first one in the list.
  EXPECT_EQ(dayLabel(d), (DayLabel{"建军节", "festival"}));
  d.memorial = "七七事变";
  EXPECT_EQ(dayLabel(d), (DayLabel{"七七事变", "festival"}));
}

// Without a date, asking for the first day only changes nothing.
TEST(DayLabelRules, FirstDayRuleNeedsTheDate) {
  const CivilDate second{2025, 7, 31};
  const auto info = *dayInfo(second);
  EXPECT_EQ(dayLabel(info, {true, std::nullopt}).text, "中伏");
  // 2025-07-31 is the second day of 中伏, which begins on 07-30 as the grid test shows. Given the
  // date, the day before has the same name, so the label is empty.
  EXPECT_EQ(dayLabel(info, {true, second}).text, "");
}

TEST(LunarDayTextRule, MonthNameOnTheFirstDay) {
  DayInfo d = plainDay();
  EXPECT_EQ(lunarDayText(d), "十二");
  // On 初一 the month name replaces the day name and gains 月. Here it is a leap month's name.
  d.lunarDay = "初一";
  d.lunarMonth = "闰六";
  EXPECT_EQ(lunarDayText(d), "闰六月");
}

// Over every day of 1900-2100: the almanac lists are never empty and share no activity; the
// names are filled; 除夕 is the day before 正月初一, on 腊月廿九 or 三十.
TEST(DayInfoRange, EveryDayIsComplete) {
  // The loop covers about 73,400 days. ASSERT stops the test at the first bad day, so one fault
  // does not flood the log.
  for (std::int64_t d = daysFromCivil(1900, 1, 1); d <= daysFromCivil(2100, 12, 31); ++d) {
    const CivilDate date = civilFromDays(d);
    const auto info = dayInfo(date);
    ASSERT_TRUE(info.has_value());
    ASSERT_FALSE(info->yi.empty());
    ASSERT_FALSE(info->ji.empty());
    for (const auto& item : info->yi) {
      // No entry of yi may appear in ji.
      ASSERT_EQ(std::count(info->ji.begin(), info->ji.end(), item), 0) << item;
    }
    ASSERT_EQ(info->ganzhiYear.size(), 6u);  // two characters of three bytes
    ASSERT_EQ(info->ganzhiMonth.size(), 6u);
    ASSERT_EQ(info->ganzhiDay.size(), 6u);
    ASSERT_FALSE(info->chong.empty());
    const bool eve = std::count(info->lunarFestivals.begin(), info->lunarFestivals.end(), "除夕");
    // The following day's lunar date decides whether today is the eve. On 2100-12-31 this reads
    // 2101-01-01, so lunarDate must cover that day as well.
    const auto next = lunarDate(civilFromDays(d + 1));
    ASSERT_EQ(eve, next->month == 1 && next->day == 1) << toDateKey(d);
    if (eve) {
      ASSERT_EQ(info->lunarMonth, "腊");
      // The eve is the last day of month 12, which is 廿九 in a short month and 三十 in a long one.
      ASSERT_TRUE(info->lunarDay == "廿九" || info->lunarDay == "三十");
    }
  }
}

// Every summer has one 初伏 and one 末伏 of ten days and a 中伏 of ten or twenty, back to back,
// 初伏 beginning on a 庚 day.
TEST(DayInfoRange, FuPeriods) {
  for (int y = 1900; y <= 2100; ++y) {
    std::map<std::string, int> days;
    std::string previous;
    std::vector<std::string> order;
    // Every fu day of the year must fall between June 1 and September 30, or the counts below come
    // out short.
    for (std::int64_t d = daysFromCivil(y, 6, 1); d <= daysFromCivil(y, 9, 30); ++d) {
      const auto info = dayInfo(civilFromDays(d));
      if (!info->fu.empty()) {
        ++days[info->fu];
        // A change of name starts a period. Only the start day's ganzhiDay is checked, and its
        // first character is three bytes of UTF-8.
        if (info->fu != previous) {
          order.push_back(info->fu);
          if (info->fu == "初伏") {
            ASSERT_EQ(info->ganzhiDay.substr(0, 3), "庚") << y;
          }
        }
      } else {
        // A day without a name may follow only another such day or 末伏, so no gap can open between
        // the periods.
        ASSERT_TRUE(previous.empty() || previous == "末伏") << y;
      }
      previous = info->fu;
    }
    // A period that stopped and resumed would put its name into order twice, so this check also
    // proves that each period is one run.
    ASSERT_EQ(order, (std::vector<std::string>{"初伏", "中伏", "末伏"})) << y;
    ASSERT_EQ(days["初伏"], 10);
    ASSERT_TRUE(days["中伏"] == 10 || days["中伏"] == 20);
    ASSERT_EQ(days["末伏"], 10);
  }
}

TEST(DayInfoJson, RoundTripsAndRejectsMalformedText) {
  const auto info = *dayInfo({2025, 10, 6});
  // Text written and read back must give an equal DayInfo; the defaulted operator== compares every
  // field.
  EXPECT_EQ(dayInfoFromJson(dayInfoToJson(info)), info);
  EXPECT_FALSE(dayInfoFromJson("").has_value());
  EXPECT_FALSE(dayInfoFromJson("[1]").has_value());
  // A known key holding the wrong JSON type is refused, not coerced.
  EXPECT_FALSE(dayInfoFromJson(R"({"lunarMonth": 3})").has_value());
}

TEST(DayInfoJson, RecordCarriesTheLunarNumbers) {
  // 2025-08-18 falls in the leap sixth month, so lunarMonthNumber is -6. The size 17 is the 13
  // DayInfo fields plus date, lunarYear and the two numbers.
  const Json j = Json::parse(dayInfoRecordJson("2025-08-18"));
  EXPECT_EQ(j["date"], "2025-08-18");
  EXPECT_EQ(j["lunarMonth"], "闰六");
  EXPECT_EQ(j["lunarYear"], 2025);
  EXPECT_EQ(j["lunarMonthNumber"], -6);
  EXPECT_EQ(j["lunarDayNumber"], 25);
  EXPECT_EQ(j.size(), 17u);
  // 2025 is not a leap year, so 02-29 does not exist; 1799 lies before the lunar years covered.
  EXPECT_EQ(dayInfoRecordJson("2025-02-29"), "");
  EXPECT_EQ(dayInfoRecordJson("1799-12-31"), "");
}

TEST(GridCells, OneCallAnswersEveryCell) {
  // The seven days from 07-28 run to 08-03, and index 2 is 07-30.
  const Json byRange = Json::parse(gridCellsJson("2025-07-28", 7));
  ASSERT_EQ(byRange.size(), 7u);
  EXPECT_EQ(byRange[0]["date"], "2025-07-28");
  EXPECT_EQ(byRange[2]["label"], "中伏");  // 07-30, the first day of 中伏
  EXPECT_EQ(byRange[2]["kind"], "fu");
  EXPECT_EQ(byRange[3]["label"], "");  // 07-31 continues it
  EXPECT_EQ(byRange[3]["lunarDayText"], "初七");
  EXPECT_TRUE(byRange[3]["holiday"].is_null());

  const Json byList = Json::parse(gridCellsJson(R"(["2025-10-08","2025-10-11","2025-07-25"])"));
  ASSERT_EQ(byList.size(), 3u);
  EXPECT_EQ(byList[0]["holiday"], (Json{{"kind", "rest"}, {"name", "国庆节·中秋"}}));
  EXPECT_EQ(byList[1]["holiday"], (Json{{"kind", "work"}, {"name", "补班"}}));
  EXPECT_EQ(byList[2]["lunarDayText"], "闰六月");

  // The refused inputs are, in order: text that is not JSON, a nonexistent day, a number instead
  // of a string, a negative count and a key with an unpadded month. An empty array is valid and
  // gives "[]", not empty text.
  EXPECT_EQ(gridCellsJson("not json"), "");
  EXPECT_EQ(gridCellsJson(R"(["2025-02-30"])"), "");
  EXPECT_EQ(gridCellsJson(R"([20250101])"), "");
  EXPECT_EQ(gridCellsJson("2025-01-01", -1), "");
  EXPECT_EQ(gridCellsJson("2025-1-01", 3), "");
  EXPECT_EQ(gridCellsJson("[]"), "[]");
}

// Threads that ask for the same days at once get equal answers (the cache is shared).
TEST(DayInfoCache, ThreadsShareIt) {
  // 2150 lies outside the years the sweeps above visit, so the first requests for its facts can
  // come from these threads at the same moment.
  const std::int64_t first = daysFromCivil(2150, 1, 1);
  std::vector<std::vector<DayInfo>> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own results[t], and the outer vector was sized before the
      // threads started, so no lock is needed.
      for (int i = 0; i < 400; ++i) results[t].push_back(*dayInfo(civilFromDays(first + i)));
    });
  }
  for (auto& th : threads) th.join();
  // Each thread's 400 days must equal thread 0's, field by field.
  for (int t = 1; t < 4; ++t) EXPECT_EQ(results[t], results[0]);
}

}  // namespace
}  // namespace tessaly::calendar
