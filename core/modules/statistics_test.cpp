#include "modules/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/date_key.h"

namespace tessaly::statistics {
namespace {

using calendar::daysFromCivil;

std::int64_t dayOf(const char* key) {
  return daysFromCivil(*calendar::splitDateKey(key));
}

// A clock eight hours east of UTC: local midnight of a day is 16:00 UTC the day before.
constexpr std::int64_t kDayMs = 86'400'000;
std::int64_t localMidnight(std::int64_t day) {
  return day * kDayMs - 8 * 3'600'000;
}

std::vector<std::int64_t> dayStartsBefore(const char* today) {
  std::vector<std::int64_t> starts;
  for (std::int64_t d = dayOf(today) - (kBarDays - 1); d <= dayOf(today) + 1; ++d)
    starts.push_back(localMidnight(d));
  return starts;
}

struct T {
  const char* date;
  bool completed;
};

Inputs inputsOf(const char* today, const std::vector<T>& tasks) {
  Inputs in;
  in.today = *calendar::splitDateKey(today);
  in.dayStarts = dayStartsBefore(today);
  for (const T& t : tasks)
    in.tasks.push_back(
        {calendar::splitDateKey(t.date) ? std::optional(dayOf(t.date)) : std::nullopt, t.completed,
         std::nullopt});
  return in;
}

std::vector<T> repeat(const char* date, bool completed, int n) {
  return std::vector<T>(static_cast<std::size_t>(n), T{date, completed});
}

std::vector<T> join(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string rateText(const Rate& r) {
  return std::to_string(r.done) + "/" + std::to_string(r.total) + " " +
         (r.percent ? std::to_string(*r.percent) : "—");
}

std::string arrowText(const std::optional<MonthArrow>& a) {
  if (!a) return "";
  return (a->up ? "↑ " : "↓ ") + std::to_string(a->lastPercent);
}

std::map<std::int64_t, HeatDay> byDay(const std::vector<HeatDay>& heat) {
  std::map<std::int64_t, HeatDay> out;
  for (const auto& h : heat) out[h.day] = h;
  return out;
}

// The completion figures against the tasks behind them; heat squares as (date, count, level).
// The shade of a day's count, for tasks and focus minutes alike: 0, 1, 2–3, 4–5, 6 or more.
TEST(Statistics, HeatLevelSteps) {
  const std::pair<std::int64_t, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2},
                                                {4, 3},  {5, 3}, {6, 4}, {40, 4}};
  for (const auto& [count, level] : cases) EXPECT_EQ(heatLevel(count), level) << count;
}

TEST(Statistics, CompletionFiguresTable) {
  struct Square {
    const char* date;
    std::int64_t count;
    int level;
  };
  struct Case {
    int n;
    const char* today;
    std::vector<T> tasks;
    const char* week;
    const char* month;
    const char* lastMonth;
    const char* arrow;
    std::vector<Square> squares;
  };
  const Case cases[] = {
      // No tasks at all.
      {1, "2025-03-12", {}, "0/0 —", "0/0 —", "0/0 —", "", {{"2025-03-12", 0, 0}}},
      // This month 3 of 4 (75 %), last month 4 of 5 (80 %): down, last month's 80.
      {2,
       "2025-03-12",
       join({repeat("2025-03-03", true, 3), repeat("2025-03-04", false, 1),
             repeat("2025-02-10", true, 4), repeat("2025-02-27", false, 1)}),
       "0/0 —",
       "3/4 75",
       "4/5 80",
       "↓ 80",
       {{"2025-03-03", 3, 2}, {"2025-02-10", 4, 3}, {"2025-02-27", 0, 0}}},
      // Equal rates point up; percentages round halves up (1 of 8 is 12.5 %).
      {3,
       "2025-03-12",
       join({repeat("2025-03-11", true, 1), repeat("2025-03-12", false, 1),
             repeat("2025-02-03", true, 2), repeat("2025-02-04", false, 2)}),
       "1/2 50",
       "1/2 50",
       "2/4 50",
       "↑ 50",
       {}},
      {4,
       "2025-03-12",
       join({repeat("2025-03-05", true, 1), repeat("2025-03-06", false, 7),
             repeat("2025-02-05", true, 2), repeat("2025-02-06", false, 1)}),
       "0/0 —",
       "1/8 13",
       "2/3 67",
       "↓ 67",
       {}},
      // On the 1st the month is that one day; the week began in the month before.
      {5,
       "2025-04-01",
       join({repeat("2025-04-01", true, 1), repeat("2025-03-31", false, 1),
             repeat("2025-04-02", false, 3)}),
       "1/2 50",
       "1/1 100",
       "0/1 0",
       "↑ 0",
       {{"2025-04-01", 1, 1}}},
      // A task of next week, and one later this week, are not due yet; the later square of this
      // week stays empty though a task dated then is done already.
      {6,
       "2025-03-12",
       join({repeat("2025-03-10", true, 1), repeat("2025-03-13", false, 1),
             repeat("2025-03-14", true, 2), repeat("2025-03-17", true, 1)}),
       "1/1 100",
       "1/1 100",
       "0/0 —",
       "",
       {{"2025-03-14", 0, 0}, {"2025-03-16", 0, 0}}},
      // Heat levels: four done give 3, six give 4; open tasks do not count.
      {7,
       "2025-03-12",
       join({repeat("2025-01-06", true, 4), repeat("2025-01-07", true, 6),
             repeat("2025-01-08", true, 5), repeat("2025-01-08", false, 4),
             repeat("2025-01-09", true, 3), repeat("2025-01-10", true, 1)}),
       "0/0 —",
       "0/0 —",
       "0/0 —",
       "",
       {{"2025-01-06", 4, 3},
        {"2025-01-07", 6, 4},
        {"2025-01-08", 5, 3},
        {"2025-01-09", 3, 2},
        {"2025-01-10", 1, 1}}},
      // Across the turn of the year: the week starts in December, last month is December.
      {8,
       "2025-01-02",
       join({repeat("2024-12-30", true, 1), repeat("2024-12-31", false, 1),
             repeat("2025-01-01", true, 1), repeat("2025-01-03", false, 1),
             repeat("2024-12-01", true, 1)}),
       "2/3 67",
       "1/1 100",
       "2/3 67",
       "↑ 67",
       {{"2024-01-08", 0, 0}, {"2024-12-30", 1, 1}, {"2025-01-01", 1, 1}}},
      // A date that names no day counts nowhere; one before the heat map neither.
      {9,
       "2025-03-12",
       join({repeat("2025-02-30", true, 2), repeat("2024-03-17", true, 2),
             repeat("2024-03-18", true, 2)}),
       "0/0 —",
       "0/0 —",
       "0/0 —",
       "",
       {{"2024-03-18", 2, 2}}},
  };
  for (const Case& c : cases) {
    const Figures f = statisticsFigures(inputsOf(c.today, c.tasks));
    EXPECT_EQ(rateText(f.week), c.week) << "case " << c.n;
    EXPECT_EQ(rateText(f.month), c.month) << "case " << c.n;
    EXPECT_EQ(rateText(f.lastMonth), c.lastMonth) << "case " << c.n;
    EXPECT_EQ(arrowText(f.arrow), c.arrow) << "case " << c.n;
    const auto squares = byDay(f.yearHeat);
    for (const Square& s : c.squares) {
      const auto found = squares.find(dayOf(s.date));
      ASSERT_NE(found, squares.end()) << "case " << c.n << " " << s.date;
      EXPECT_EQ(found->second.count, s.count) << "case " << c.n << " " << s.date;
      EXPECT_EQ(found->second.level, s.level) << "case " << c.n << " " << s.date;
    }
  }
}

// 52 weeks, Monday first, the last column the current week; the same layout over 26 weeks.
TEST(Statistics, HeatMapWeeks) {
  struct Case {
    int n;
    const char* today;
    const char* yearFirst;
    const char* focusFirst;
    const char* last;
  };
  const Case cases[] = {
      {1, "2025-03-12", "2024-03-18", "2024-09-16", "2025-03-16"},  // a Wednesday
      {2, "2025-03-10", "2024-03-18", "2024-09-16", "2025-03-16"},  // a Monday
      {3, "2025-03-16", "2024-03-18", "2024-09-16", "2025-03-16"},  // a Sunday
      {4, "2025-01-02", "2024-01-08", "2024-07-08", "2025-01-05"},  // across the year's turn
  };
  for (const Case& c : cases) {
    const Figures f = statisticsFigures(inputsOf(c.today, {}));
    ASSERT_EQ(f.yearHeat.size(), 364u) << "case " << c.n;
    ASSERT_EQ(f.focusHeat.size(), 182u) << "case " << c.n;
    EXPECT_EQ(calendar::toDateKey(f.yearHeat.front().day), c.yearFirst) << "case " << c.n;
    EXPECT_EQ(calendar::toDateKey(f.yearHeat.back().day), c.last) << "case " << c.n;
    EXPECT_EQ(calendar::toDateKey(f.focusHeat.front().day), c.focusFirst) << "case " << c.n;
    EXPECT_EQ(calendar::toDateKey(f.focusHeat.back().day), c.last) << "case " << c.n;
  }
}

// Created counts go by the local day of the moment; completed by the due date.
TEST(Statistics, CreatedAgainstCompleted) {
  Inputs in = inputsOf("2025-03-12", {});
  const std::int64_t today = dayOf("2025-03-12");
  const auto task = [](std::optional<std::int64_t> day, bool done, std::optional<std::int64_t> at) {
    return TaskFact{day, done, at};
  };
  in.tasks = {
      task(today, true, localMidnight(today)),                // created at today's first moment
      task(today, true, localMidnight(today + 1) - 1),        // and at its last
      task(today - 40, false, localMidnight(today + 1)),      // tomorrow: outside
      task(today - 3, true, localMidnight(today - 29)),       // the first bar day
      task(today - 3, false, localMidnight(today - 29) - 1),  // the day before it: outside
      task(std::nullopt, false, localMidnight(today - 5) + 3'600'000),
      task(today - 29, true, std::nullopt),
  };
  const Figures f = statisticsFigures(in);
  ASSERT_EQ(f.bars.size(), 30u);
  EXPECT_EQ(f.bars.front().day, today - 29);
  EXPECT_EQ(f.bars.back().day, today);
  const auto bar = [&](std::int64_t day) {
    const BarDay& b = f.bars[static_cast<std::size_t>(day - (today - 29))];
    return std::to_string(b.created) + "/" + std::to_string(b.completed);
  };
  EXPECT_EQ(bar(today), "2/2");
  EXPECT_EQ(bar(today - 29), "1/1");
  EXPECT_EQ(bar(today - 5), "1/0");
  EXPECT_EQ(bar(today - 3), "0/1");
  EXPECT_EQ(f.barScale, 2);
  EXPECT_EQ(statisticsFigures(inputsOf("2025-03-12", {})).barScale, 1);
}

UpcomingSource anniversary(const char* title, const char* target, const char* rules,
                           const char* color = "#10b981", const char* calendar = "solar") {
  nlohmann::ordered_json record = {{"title", title},
                                   {"target_date", target},
                                   {"rules", nlohmann::ordered_json::parse(rules)},
                                   {"calendar", calendar}};
  return {countdowns::readAnniversary(record), color};
}

std::vector<std::string> upcomingText(const std::vector<Upcoming>& list) {
  std::vector<std::string> out;
  for (const auto& u : list)
    out.push_back(calendar::toDateKey(u.day) + " " + u.title + " " + u.label + " " + u.color);
  return out;
}

TEST(Statistics, UpcomingAnniversaries) {
  const auto today = *calendar::splitDateKey("2025-03-12");
  // Today's milestones stay out; the list runs by date, then title (乙 U+4E59 before 甲 U+7532,
  // whatever the list order), for 90 days.
  EXPECT_EQ(upcomingText(upcomingAnniversaries(
                {anniversary("甲", "2023-03-13", R"(["yearly"])"),
                 anniversary("乙", "2024-03-13", R"(["yearly","monthly"])", "#3b82f6"),
                 anniversary("今天", "2024-03-12", R"(["yearly"])"),
                 anniversary("生日", "2000-06-10", R"(["yearly"])"),
                 anniversary("太远", "2000-06-11", R"(["yearly"])")},
                today)),
            (std::vector<std::string>{
                "2025-03-13 乙 1 周年 #3b82f6", "2025-03-13 乙 12 个月纪念 #3b82f6",
                "2025-03-13 甲 2 周年 #10b981", "2025-04-13 乙 13 个月纪念 #3b82f6",
                "2025-05-13 乙 14 个月纪念 #3b82f6", "2025-06-10 生日 25 周年 #10b981"}));
  // A count-up fills all eight rows from tomorrow, ahead of a later milestone.
  const auto countup = upcomingAnniversaries({anniversary("恋爱", "2025-03-01", R"(["countup"])"),
                                              anniversary("入学", "2024-09-01", R"(["yearly"])")},
                                             today);
  ASSERT_EQ(countup.size(), kUpcomingShown);
  EXPECT_EQ(upcomingText(countup).front(), "2025-03-13 恋爱 第 13 天 #10b981");
  EXPECT_EQ(upcomingText(countup).back(), "2025-03-20 恋爱 第 20 天 #10b981");
  EXPECT_TRUE(upcomingAnniversaries({}, today).empty());
}

TEST(Statistics, AnniversaryRecordsLeaveOutDeletedAndColourByDefault) {
  const auto list = readAnniversaryList(
      R"([{"title":"a","target_date":"2024-03-13","rules":["yearly"]},
          {"title":"b","target_date":"2024-03-13","rules":["yearly"],"color":"#123456",
           "deleted_at":5},
          {"title":"c","target_date":"2024-03-14","rules":["yearly"],"color":"#8b5cf6"}])");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].color, kDefaultAnniversaryColor);
  EXPECT_EQ((*list)[1].color, "#8b5cf6");
  EXPECT_FALSE(readAnniversaryList(R"({"title":"a"})"));
  EXPECT_FALSE(readAnniversaryList(R"([1])"));
}

TEST(Statistics, FocusReport) {
  Inputs in = inputsOf("2025-03-12", {});
  const auto record = [](const char* date, std::vector<int> minutes) {
    return FocusFact{dayOf(date), std::move(minutes)};
  };
  in.focus = {
      record("2025-03-12", {25, 25}),
      record("2025-03-12", {5}),        // another device's record of the same day
      record("2025-03-10", {}),         // a day record without sessions
      record("2025-03-09", {3, 2}),     // last week's Sunday: 5 minutes, level 3
      record("2025-03-16", {50}),       // this week's Sunday, for the week sum only
      record("2024-12-23", {120, 40}),  // the first trend week
      record("2024-12-22", {60}),       // the week before it: outside the trend
  };
  const Figures f = statisticsFigures(in);
  EXPECT_EQ(f.todayMinutes, 55);
  EXPECT_EQ(f.todaySessions, 3);
  EXPECT_EQ(f.weekMinutes, 105);
  const auto heat = byDay(f.focusHeat);
  EXPECT_EQ(heat.at(dayOf("2025-03-12")).level, 4);
  EXPECT_EQ(heat.at(dayOf("2025-03-09")).level, 3);
  EXPECT_EQ(heat.at(dayOf("2025-03-10")).level, 0);
  EXPECT_EQ(heat.at(dayOf("2025-03-16")).count, 0);  // after today
  ASSERT_EQ(f.trend.size(), 12u);
  EXPECT_EQ(calendar::toDateKey(f.trend.front().monday), "2024-12-23");
  EXPECT_EQ(f.trend.front().minutes, 160);
  EXPECT_EQ(f.trend.front().sessions, 2);
  EXPECT_EQ(calendar::toDateKey(f.trend.back().monday), "2025-03-10");
  EXPECT_EQ(f.trend.back().minutes, 105);
  EXPECT_EQ(f.trend.back().sessions, 4);
  EXPECT_EQ(f.trend[10].minutes, 5);
  EXPECT_EQ(f.trendScale, 160);
}

TEST(Statistics, TaskListForm) {
  struct Case {
    int n;
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {1, "", true},
      {2, "2025-03-12\t1\n2025-03-13\t0\n", true},
      {3, "2025-02-30\t0\n", true},                // no real day
      {4, "\t0\n", true},                          // no date at all
      {5, "2025-03-12\t1\n2025-03-13\t0", false},  // the last line without LF
      {6, "2025-03-12\t2\n", false},               // completed neither 0 nor 1
      {7, "2025-03-12\n", false},                  // one field
      {8, "2025-03-12\t1\t\n", false},             // three fields
      {9, "2025-03-12\t10\n", false},
      {10, "2025-03\n-12\t1\n", false},  // LF inside the date
      {11, "2025-03-12\ttrue\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(readTaskList(c.text).has_value(), c.read) << "case " << c.n;

  // Moments: whole numbers within what a Date holds; anything else is none. Their count must
  // match the lines.
  const double moments[] = {1741737600000, -5, 1.5, 9e15, std::nan("")};
  const auto tasks = readTaskList("2025-03-12\t1\n2025-02-30\t0\n\t0\n\t0\n\t0\n", moments);
  ASSERT_TRUE(tasks.has_value());
  ASSERT_EQ(tasks->size(), 5u);
  EXPECT_EQ((*tasks)[0].day, dayOf("2025-03-12"));
  EXPECT_TRUE((*tasks)[0].completed);
  EXPECT_EQ((*tasks)[0].createdAt, 1741737600000);
  EXPECT_FALSE((*tasks)[1].day.has_value());
  EXPECT_EQ((*tasks)[1].createdAt, -5);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_FALSE((*tasks)[i].createdAt.has_value()) << i;
  EXPECT_FALSE(readTaskList("2025-03-12\t1\n", std::span(moments, 2)));
}

TEST(Statistics, FocusListForm) {
  struct Case {
    int n;
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {1, "", true},
      {2, "2025-03-12\t25,25\n2025-03-11\t\n", true},
      {3, "2025-03-12\t25,\n", false},  // a trailing comma
      {4, "2025-03-12\t,25\n", false},
      {5, "2025-03-12\t25,,5\n", false},
      {6, "2025-03-12\t-5\n", false},
      {7, "2025-03-12\t10001\n", false},
      {8, "2025-03-12\t25\t\n", false},
      {9, "2025-03-12\t25", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readFocusList(c.text).has_value(), c.read) << "case " << c.n;
  const auto records = readFocusList("2025-03-12\t25,5\n");
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ((*records)[0].minutes, (std::vector<int>{25, 5}));
}

std::string startsJson(const char* today) {
  return nlohmann::json(dayStartsBefore(today)).dump();
}

// The texts the page shows come along with the numbers; a record's text is escaped.
TEST(Statistics, FiguresJsonTexts) {
  const auto created = static_cast<double>(localMidnight(dayOf("2025-03-05")) + 1000);
  const double moments[] = {created, std::nan(""), created};
  const auto text =
      figuresJson("2025-03-05\t1\n2025-03-05\t1\n2025-03-06\t0\n", moments, "2025-03-10\t25,25\n",
                  R"([{"title":"甲\"\\","target_date":"2024-03-13","rules":["yearly"]}])",
                  "2025-03-12", startsJson("2025-03-12"));
  ASSERT_TRUE(text.has_value());
  const auto j = nlohmann::json::parse(*text);
  const auto find = [](const nlohmann::json& list, const char* date) {
    for (const auto& row : list)
      if (row[0] == date) return row;
    return nlohmann::json();
  };
  EXPECT_EQ(find(j["yearHeat"], "2025-03-05"),
            nlohmann::json::parse(R"(["2025-03-05", 2, 2, "3月5日 · 完成 2 项"])"));
  EXPECT_EQ(find(j["bars"]["days"], "2025-03-05")[3], "3月5日 · 创建 2 / 完成 2");
  EXPECT_EQ(j["bars"]["firstLabel"], "2月11日");
  EXPECT_EQ(j["bars"]["scale"], 2);
  EXPECT_EQ(j["month"], nlohmann::json::parse(R"({"done":2,"total":3,"percent":67})"));
  EXPECT_EQ(j["arrow"], nullptr);
  EXPECT_EQ(j["upcoming"], nlohmann::json::parse(R"([{"date":"2025-03-13","short":"3月13日",
      "title":"甲\"\\","label":"1 周年","color":"#f43f5e"}])"));
  EXPECT_EQ(find(j["focus"]["heat"], "2025-03-10")[3], "3月10日 · 专注 50 分钟");
  EXPECT_EQ(j["focus"]["trend"]["weeks"].back()[3], "2025-03-10 起 · 专注 50 分钟 / 2 番茄");
  EXPECT_EQ(j["focus"]["trend"]["firstLabel"], "12月23日");

  // Each input refuses on its own.
  const std::string starts = startsJson("2025-03-12");
  EXPECT_FALSE(figuresJson("x", {}, "", "[]", "2025-03-12", starts));
  EXPECT_FALSE(figuresJson("", {}, "x", "[]", "2025-03-12", starts));
  EXPECT_FALSE(figuresJson("", {}, "", "{}", "2025-03-12", starts));
  EXPECT_FALSE(figuresJson("", {}, "", "[]", "2025-3-12", starts));
  EXPECT_FALSE(figuresJson("", {}, "", "[]", "2025-03-12", "[1,2,3]"));
  auto descending = dayStartsBefore("2025-03-12");
  std::swap(descending[3], descending[4]);
  EXPECT_FALSE(figuresJson("", {}, "", "[]", "2025-03-12", nlohmann::json(descending).dump()));
  EXPECT_TRUE(figuresJson("", {}, "", "[]", "2025-03-12", starts));
}

TEST(Statistics, YearCompletions) {
  const auto list =
      readTaskList("2024-02-29\t1\n2024-02-29\t1\n2024-12-31\t1\n2025-01-01\t1\n2024-03-01\t0\n");
  ASSERT_TRUE(list.has_value());
  const YearCompletions y = yearCompletions(*list, 2024);
  ASSERT_EQ(y.days.size(), 366u);
  EXPECT_EQ(y.total, 3);
  EXPECT_EQ(y.months[1], 2);
  EXPECT_EQ(y.months[11], 1);
  EXPECT_EQ(y.months[2], 0);
  const auto days = byDay(y.days);
  EXPECT_EQ(days.at(dayOf("2024-02-29")).level, 2);
  EXPECT_EQ(days.at(dayOf("2024-12-31")).level, 1);
  const auto j = nlohmann::json::parse(*yearCompletionsJson("2025-01-01\t1\n", 2025));
  EXPECT_EQ(j["days"].size(), 365u);
  EXPECT_EQ(j["days"]["2025-01-01"], nlohmann::json::parse("[1, 1]"));
  EXPECT_EQ(j["total"], 1);
  EXPECT_FALSE(yearCompletionsJson("2025-01-01\t1\t\n", 2025));
  EXPECT_FALSE(yearCompletionsJson("", 0));
}

}  // namespace
}  // namespace tessaly::statistics
