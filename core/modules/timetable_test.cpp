/*
 * Checks the timetable rules against case tables loaded from timetable_cases.json, and adds direct
 * cases for weekend working days, rows beyond the template, the default template and the JSON
 * forms. Case records arrive as plain nlohmann::json and pass through a dump-and-parse round trip
 * into the ordered Json type before reaching functions that take Json. Returned course positions
 * are mapped back to ids, so expectations read as id lists. Each table loop streams the case's
 * name or inputs so a failing case can be identified.
 */
#include "modules/timetable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cases.h"

namespace tessaly::modules {
namespace {

const nlohmann::json& table() {
  return testing::loadCases("timetable_cases.json");
}

// The two JSON types are distinct, so converting goes through text.
Json ordered(const nlohmann::json& j) {
  return Json::parse(j.dump());
}

std::vector<CourseKey> tableCourses() {
  std::vector<CourseKey> keys;
  // Positions in the day and clash cases index into this list, in the order of the table's
  // "courses".
  for (const auto& c : table()["courses"]) keys.push_back(courseKey(ordered(c)));
  return keys;
}

std::vector<std::string> idsAt(const std::vector<std::size_t>& positions,
                               const std::vector<CourseKey>& courses) {
  std::vector<std::string> ids;
  for (const auto i : positions) ids.push_back(courses[i].id);
  return ids;
}

std::optional<int> optionalInt(const nlohmann::json& j) {
  // A null expectation stands for an absent result.
  return j.is_null() ? std::nullopt : std::optional<int>(j.get<int>());
}

std::vector<ClassPeriod> periodsFrom(const nlohmann::json& rows) {
  // The text "default" selects the built-in template instead of a list of rows.
  if (rows == "default") return defaultPeriods();
  std::vector<ClassPeriod> out;
  for (const auto& r : rows)
    out.push_back({r.value("name", ""), r.value("start", ""), r.value("end", "")});
  return out;
}

TEST(TimetableTable, WeekNumbers) {
  for (const auto& c : table()["weekNumber"]) {
    EXPECT_EQ(weekNumber(c["term_start"].get<std::string>(), c["date"].get<std::string>()),
              optionalInt(c["want"]))
        << c["name"];
  }
}

TEST(TimetableTable, VisibilityInAWeek) {
  for (const auto& c : table()["visibleInWeek"]) {
    EXPECT_EQ(visibleInWeek(weekPatternOf(ordered(c["pattern"])), optionalInt(c["week"]),
                            c["term_weeks"].get<int>()),
              c["want"].get<bool>())
        << c["name"];
  }
}

TEST(TimetableTable, PatternOverlap) {
  for (const auto& c : table()["patternsOverlap"]) {
    EXPECT_EQ(patternsOverlap(weekPatternOf(ordered(c["a"])), weekPatternOf(ordered(c["b"]))),
              c["want"].get<bool>())
        << c["a"] << " " << c["b"];
  }
}

TEST(TimetableTable, PeriodTemplateCheckAndItsJsonForm) {
  for (const auto& c : table()["validPeriods"]) {
    const auto periods = periodsFrom(c["periods"]);
    EXPECT_EQ(validPeriods(periods), c["want"].get<bool>()) << c["name"];
    // The same rows are rebuilt as JSON so the JSON form is held to the same expectation.
    Json rows = Json::array();
    for (const auto& p : periods)
      rows.push_back({{"name", p.name}, {"start", p.start}, {"end", p.end}});
    EXPECT_EQ(validPeriodsJson(rows.dump()), c["want"].get<bool>()) << c["name"];
  }
}

TEST(TimetableTable, PeriodsReadTopToBottomInTime) {
  for (const auto& c : table()["periodOrder"]) {
    const auto periods = periodsFrom(c["periods"]);
    const int want = c["want"].get<int>();
    const auto got = periodOutOfOrder(periods);
    EXPECT_EQ(got ? static_cast<int>(*got) : -1, want) << c["name"];
    // The "default" case has no row list to send, so only the direct call is checked for it.
    if (c["periods"] != "default") EXPECT_EQ(periodOutOfOrderJson(c["periods"].dump()), want);
  }
  // Malformed text, a record, a list holding a number, and a list holding null must all be
  // refused.
  for (const char* bad : {"", "{}", "[1]", "[{}, null]"})
    EXPECT_EQ(periodOutOfOrderJson(bad), std::nullopt) << bad;
}

TEST(TimetableTable, CourseTimes) {
  // Maps the result to the text used in the case table.
  const auto name = [](CourseTimes t) {
    switch (t) {
      case CourseTimes::NotClockTimes:
        return "not_clock_times";
      case CourseTimes::EndNotAfterStart:
        return "end_not_after_start";
      case CourseTimes::Valid:
        break;
    }
    return "valid";
  };
  for (const auto& c : table()["courseTimes"]) {
    EXPECT_EQ(name(courseTimes(c["start"].get<std::string>(), c["end"].get<std::string>())),
              c["want"].get<std::string>())
        << c["start"] << "–" << c["end"];
  }
}

TEST(TimetableTable, ClockTimesAreTimesOfOneDay) {
  for (const auto& c : table()["clockTimes"])
    EXPECT_EQ(isClockTime(c["text"].get<std::string>()), c["want"].get<bool>()) << c["text"];
}

TEST(TimetableTable, TermWeeksTyped) {
  for (const auto& c : table()["termWeeksInput"]) {
    EXPECT_EQ(termWeeksFromInput(c["text"].get<std::string>()), optionalInt(c["want"]))
        << c["text"];
  }
}

TEST(TimetableTable, CoursesOfEachDay) {
  const auto courses = tableCourses();
  for (const auto& c : table()["coursesOnDays"]) {
    const auto days = coursesOnDays(c["dates"].get<std::vector<std::string>>(), courses,
                                    termConfigOf(ordered(c["config"])));
    // Asserted so the loop below never indexes past the expected lists.
    ASSERT_EQ(days.size(), c["want"].size()) << c["name"];
    for (std::size_t i = 0; i < days.size(); ++i)
      EXPECT_EQ(idsAt(days[i], courses), c["want"][i].get<std::vector<std::string>>())
          << c["name"] << " " << c["dates"][i];
  }
}

TEST(TimetableTable, WhereTodayStands) {
  for (const auto& c : table()["weekTable"]) {
    const auto today = c["today"].get<std::string>();
    // No courses are needed: only where today stands is checked. The phase is read through the
    // JSON form, since its text is produced only there.
    const auto t = weekTable({}, termConfigOf(ordered(c["config"])), today);
    ASSERT_TRUE(t) << c["name"];
    const auto& want = c["want"];
    EXPECT_EQ(t->week, optionalInt(want["week"])) << c["name"];
    EXPECT_EQ(t->termWeeks, want["term_weeks"].get<int>()) << c["name"];
    const auto text = weekTableJson("[]", c["config"].dump(), today);
    ASSERT_TRUE(text) << c["name"];
    EXPECT_EQ(Json::parse(*text)["phase"], want["phase"]) << c["name"];
    EXPECT_EQ(t->todayWeekday, want["weekday"].get<int>()) << c["name"];
  }
}

TEST(TimetableTable, Clashes) {
  const auto courses = tableCourses();
  for (const auto& c : table()["clashes"]) {
    EXPECT_EQ(idsAt(clashes(courses, courseKey(ordered(c["candidate"]))), courses),
              c["want"].get<std::vector<std::string>>())
        << c["name"];
  }
}

TEST(Timetable, AWeekendMadeAWorkingDayKeepsItsOwnWeekdaysCourses) {
  // The configuration is null, so there is no term start and every course runs every week; only
  // the day-off marks decide.
  const std::vector<CourseKey> courses = {
      courseKey(Json{{"id", "sun"}, {"weekday", 7}, {"period", 1}}),
      courseKey(Json{{"id", "sat"}, {"weekday", 6}, {"period", 1}}),
      courseKey(Json{{"id", "mon"}, {"weekday", 1}, {"period", 1}}),
  };
  // 2025-09-28 is a Sunday worked for the National Day days off; 2025-10-05 a Sunday off;
  // 2025-10-11 a Saturday worked.
  const auto days = coursesOnDays({"2025-09-28", "2025-10-05", "2025-10-11"}, courses,
                                  termConfigOf(Json(nullptr)));
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(idsAt(days[0], courses), std::vector<std::string>{"sun"});
  EXPECT_TRUE(days[1].empty());
  EXPECT_EQ(idsAt(days[2], courses), std::vector<std::string>{"sat"});
}

TEST(WeekTable, KeepsCoursesBeyondTheTemplateInRowsOfTheirOwn) {
  // A two-row template where the second row has no name, so it is labelled by its number.
  const Json config = Json::parse(R"({"periods":[{"name":"早读","start":"07:30","end":"07:55"},
                                                  {"name":"","start":"08:00","end":"08:45"}]})");
  const Json courses = Json::parse(R"([
    {"id":"late","weekday":2,"period":9,"start_time":"19:00"},
    {"id":"p2b","weekday":2,"period":2,"start_time":"08:30"},
    {"id":"p2a","weekday":2,"period":2,"start_time":"08:00"},
    {"id":"p5","weekday":7,"period":5,"start_time":"14:00"},
    {"id":"late2","weekday":1,"period":9,"start_time":"19:00"}])");
  const auto keys = [&] {
    std::vector<CourseKey> k;
    for (const auto& c : courses) k.push_back(courseKey(c));
    return k;
  }();
  // Courses use periods 2, 5 and 9, so period 5 and 9 get rows 2 and 3 after the template's two.
  const auto t = weekTable(keys, termConfigOf(config), "2025-09-10");
  ASSERT_TRUE(t);
  std::vector<std::string> labels;
  for (const auto& r : t->rows) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"早读", "第2节", "第5节", "第9节"}));
  EXPECT_EQ(t->rows[1].times.start, "08:00");
  EXPECT_TRUE(t->rows[2].times.start.empty());
  // Row 1 is period 2 and column 1 Tuesday; p2a comes before p2b by start time although listed
  // after it.
  EXPECT_EQ(idsAt(t->grid[1][1], keys), (std::vector<std::string>{"p2a", "p2b"}));
  EXPECT_EQ(idsAt(t->grid[2][6], keys), (std::vector<std::string>{"p5"}));
  EXPECT_EQ(idsAt(t->grid[3][0], keys), (std::vector<std::string>{"late2"}));
  // Tuesday's list runs by period: both period-2 courses, then the period-9 one.
  EXPECT_EQ(idsAt(t->days[1], keys), (std::vector<std::string>{"p2a", "p2b", "late"}));
  EXPECT_TRUE(t->grid[0][1].empty());
}

TEST(Timetable, ConfigurationWithoutRowsUsesTheDefaultTemplate) {
  // Null, an empty record, periods not a list, an empty list, a non-record and malformed text all
  // lack usable rows.
  for (const char* config : {"null", "{}", R"({"periods":"x"})", R"({"periods":[]})", "[1]", "{"}) {
    EXPECT_EQ(termConfigOf(Json::parse(config, nullptr, false)).periods, defaultPeriods())
        << config;
    EXPECT_EQ(Json::parse(periodsJson(config)).size(), 8u) << config;
  }
  ASSERT_EQ(defaultPeriods().size(), 8u);
  EXPECT_EQ(defaultPeriods().front(), (ClassPeriod{"第1节", "08:00", "08:45"}));
  EXPECT_EQ(defaultPeriods().back(), (ClassPeriod{"第8节", "19:00", "19:45"}));
  EXPECT_TRUE(validPeriods(defaultPeriods()));
  // The number row becomes an empty period and the missing end an empty text; neither falls back
  // to the default.
  const Json own = Json::parse(periodsJson(R"({"periods":[{"name":"A","start":"07:00"}, 3]})"));
  EXPECT_EQ(own, Json::parse(R"([{"name":"A","start":"07:00","end":""},
                                 {"name":"","start":"","end":""}])"));
}

TEST(Timetable, JsonFormsRefuseWhatIsNotOfTheirShape) {
  EXPECT_EQ(coursesOnDaysJson(R"(["2025-09-10"])", "[]", "null"), "[[]]");
  // Malformed configuration reads as the default; course 0 is on Wednesday, the weekday of
  // 2025-09-10, and the bare 7 stays unplaced at position 1.
  EXPECT_EQ(coursesOnDaysJson(R"(["2025-09-10"])", R"([{"weekday":3,"period":1}, 7])", "{"),
            "[[0]]");
  for (const auto& [dates, courses] : std::vector<std::pair<const char*, const char*>>{
           {"{}", "[]"}, {"[1]", "[]"}, {"[]", "{}"}, {"not json", "[]"}, {"[]", ""}})
    EXPECT_EQ(coursesOnDaysJson(dates, courses, "null"), std::nullopt) << dates << courses;
  // 2025-02-30 is not a valid date key, so there is no table.
  EXPECT_EQ(weekTableJson("[]", "null", "2025-02-30"), std::nullopt);
  EXPECT_EQ(weekTableJson("{}", "null", "2025-09-10"), std::nullopt);
  EXPECT_EQ(clashesJson("[]", "[]"), std::nullopt);
  // The candidate has no id, which differs from "a", so course 0 clashes.
  EXPECT_EQ(clashesJson(R"([{"id":"a","weekday":1,"period":1}])", R"({"weekday":1,"period":1})"),
            "[0]");
  for (const char* bad : {"", "{}", "[1]", R"([{"start":"08:00","end":"09:00"}, null])"})
    EXPECT_EQ(validPeriodsJson(bad), std::nullopt) << bad;
}

TEST(Timetable, WeekTableJsonCarriesRowsAndNullWeek) {
  // An empty term start gives a null week and phase "none"; an empty periods list falls back to
  // the eight default rows, which the grid's size shows.
  const auto text =
      weekTableJson(R"([{"id":"x","weekday":1,"period":1,"start_time":"08:00"}])",
                    R"({"term_start":"","term_weeks":18,"periods":[]})", "2025-09-08");
  ASSERT_TRUE(text);
  const Json t = Json::parse(*text);
  EXPECT_TRUE(t["week"].is_null());
  EXPECT_EQ(t["phase"], "none");
  EXPECT_EQ(t["rows"][0], Json::parse(R"({"period":1,"label":"第1节","name":"第1节",
                                          "start":"08:00","end":"08:45"})"));
  EXPECT_EQ(t["days"][0], Json::parse("[0]"));
  EXPECT_EQ(t["grid"][0][0], Json::parse("[0]"));
  EXPECT_EQ(t["grid"].size(), 8u);
}

}  // namespace
}  // namespace tessaly::modules
