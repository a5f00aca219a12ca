/*
 * Tests the iCalendar feed in two parts: escaping and folding through escapeText and foldLine, and
 * whole feeds from buildFeed for tasks, countdowns and courses. eventsOf undoes folding and parses
 * each VEVENT into a map keyed by property name with parameters, so tests look events up by UID or
 * by index. task builds a minimal live task that cases then modify. Course tests expand the
 * written RRULE and EXDATE with expandCourse and compare the days with what modules::coursesOnDays
 * shows over the term, so the feed and the timetable must agree day by day.
 */
#include "feed/ical.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "modules/timetable.h"

namespace tessaly::feed {
namespace {

// One VEVENT: each property line ("NAME;PARAMS" → value) after unfolding.
using Event = std::map<std::string, std::string>;

std::vector<Event> eventsOf(const std::string& text) {
  std::string unfolded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CRLF followed by a space is a fold. i += 2 plus the loop's ++i skips all three octets,
    // joining the pieces.
    if (text.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    unfolded += text[i];
  }
  std::vector<Event> events;
  Event* current = nullptr;
  std::size_t pos = 0;
  while (pos < unfolded.size()) {
    // The feed ends every line with CRLF, so each search lands on a line end.
    const std::size_t end = unfolded.find("\r\n", pos);
    const std::string line = unfolded.substr(pos, end - pos);
    pos = end + 2;
    // Properties outside a VEVENT, such as the calendar header and the VTIMEZONE, are not
    // recorded.
    if (line == "BEGIN:VEVENT") {
      current = &events.emplace_back();
    } else if (line == "END:VEVENT") {
      current = nullptr;
    } else if (current) {
      // Splitting at the first colon keeps the parameters in the key, as in
      // "DTSTART;TZID=Asia/Shanghai". A repeated property overwrites the earlier one.
      const std::size_t colon = line.find(':');
      (*current)[line.substr(0, colon)] = line.substr(colon + 1);
    }
  }
  return events;
}

// A live, not completed, non-repeating task with no subtasks or tags; its updated_at gives
// DTSTAMP.
Json task(const std::string& id, const std::string& date, const std::string& time = "",
          const std::string& content = "任务") {
  return {{"id", id},
          {"date", date},
          {"time", time},
          {"content", content},
          {"completed", false},
          {"recurrence", ""},
          {"subtasks", Json::array()},
          {"tags", Json::array()},
          {"updated_at", 1'700'000'000'000},
          {"deleted_at", nullptr}};
}

// Returns null when no event has this UID; at throws on an event without a UID.
const Event* byUid(const std::vector<Event>& events, const std::string& uid) {
  for (const auto& e : events)
    if (e.at("UID") == uid) return &e;
  return nullptr;
}

TEST(ICalText, EscapesWhatTextValuesMayNotHoldAsIs) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"买菜, 做饭; 洗碗", "买菜\\, 做饭\\; 洗碗"},
      {"C:\\路径\\n", "C:\\\\路径\\\\n"},
      {"第一行\n第二行\r\n第三行\r第四行", "第一行\\n第二行\\n第三行\\n第四行"},
      {"tab\there", "tab\there"},
      {"bell\x07 and del\x7f gone", "bell and del gone"},
      {"", ""},
  };
  // The second case shows that a backslash followed by 'n' in the input is escaped as a backslash,
  // not read as a line break.
  for (const auto& c : cases) EXPECT_EQ(escapeText(c.in), c.out) << c.in;
}

TEST(ICalText, FoldsAtSeventyFiveOctetsWithoutSplittingACharacter) {
  // "SUMMARY:" is 8 octets, so 67 more make exactly 75, the longest line left whole. One more
  // octet moves "b" to a second piece of a space plus one octet.
  const std::string ascii75 = "SUMMARY:" + std::string(67, 'a');
  // In the emoji case, 8 + 65 = 73 octets and the first emoji would end at 77. The first piece
  // therefore stops at 73, and the second holds a space and both emoji, 9 octets.
  const struct {
    std::string line;
    std::vector<std::size_t> pieceOctets;  // each physical line without CRLF, space included
  } cases[] = {
      {ascii75, {75}},
      {ascii75 + "b", {75, 2}},
      // 8 octets of name, then characters of 3 octets: 22 of them fill 74 octets and the 23rd
      // would end at octet 77, so it moves whole to the next line.
      {"SUMMARY:" +
           [] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "周";
             return s;
           }(),
       {74, 1 + 24}},
      // A 4-octet emoji across the boundary.
      {"SUMMARY:" + std::string(65, 'x') + "😀😀", {73, 1 + 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string folded = foldLine(c.line);
    ASSERT_TRUE(folded.ends_with("\r\n"));
    std::vector<std::size_t> sizes;
    std::string unfolded;
    std::size_t pos = 0;
    while (pos < folded.size()) {
      const std::size_t end = folded.find("\r\n", pos);
      const std::string piece = folded.substr(pos, end - pos);
      sizes.push_back(piece.size());
      EXPECT_LE(piece.size(), kMaxLineOctets);
      if (pos > 0) {
        ASSERT_EQ(piece[0], ' ');
        // The piece's first character is the start of a UTF-8 sequence, never its middle.
        EXPECT_NE(static_cast<unsigned char>(piece[1]) & 0xC0, 0x80);
        unfolded += piece.substr(1);
      } else {
        unfolded += piece;
      }
      pos = end + 2;
    }
    EXPECT_EQ(sizes, c.pieceOctets);
    // Dropping each CRLF and its following space must give back the original line exactly.
    EXPECT_EQ(unfolded, c.line);
  }
}

TEST(ICalFeed, TasksAreAllDayOrTimedAndUndatedOrDeletedOnesAreLeftOut) {
  Json done = task("done", "2025-03-02", "", "交报告");
  done["completed"] = true;
  done["subtasks"] = Json::array({{{"text", "写提纲"}, {"done", true}}, {{"text", "排版, 打印"}}});
  // The tag "a,b" is escaped on its own; the number 3 is skipped as a non-string.
  done["tags"] = Json::array({"工作", "a,b", 3});
  done["priority"] = "high";
  Json deleted = task("gone", "2025-03-02");
  deleted["deleted_at"] = 1'700'000'000'001;
  FeedInput in;
  in.today = "2025-03-01";
  // badday names a day that does not exist and nodate has none, so both are dropped. badtime's
  // "9:30" is not HH:MM and only loses its time.
  in.tasks = {task("allday", "2025-03-01"),
              task("timed", "2025-12-31", "23:45", "跨年; 倒数"),
              task("nodate", ""),
              task("badday", "2025-02-30"),
              task("badtime", "2025-03-01", "9:30"),
              deleted,
              done};
  const Feed feed = buildFeed(in);
  // Tasks alone never make the feed depend on today.
  EXPECT_FALSE(feed.usesToday);
  const auto events = eventsOf(feed.text);
  std::set<std::string> uids;
  for (const auto& e : events) uids.insert(e.at("UID"));
  EXPECT_EQ(uids, (std::set<std::string>{"task-allday@tessaly", "task-timed@tessaly",
                                         "task-badtime@tessaly", "task-done@tessaly"}));
  // Seven tasks go in; the undated, impossible-date and deleted ones give no event.
  EXPECT_EQ(feed.events, 4u);

  const Event& allDay = *byUid(events, "task-allday@tessaly");
  EXPECT_EQ(allDay.at("DTSTART;VALUE=DATE"), "20250301");
  EXPECT_EQ(allDay.at("DTEND;VALUE=DATE"), "20250302");
  // DTSTAMP is updated_at from task(), written in UTC.
  EXPECT_EQ(allDay.at("DTSTAMP"), "20231114T221320Z");
  EXPECT_EQ(allDay.count("DTSTART;TZID=Asia/Shanghai"), 0u);

  const Event& timed = *byUid(events, "task-timed@tessaly");
  EXPECT_EQ(timed.at("DTSTART;TZID=Asia/Shanghai"), "20251231T234500");
  EXPECT_EQ(timed.at("DURATION"), "PT30M");
  EXPECT_EQ(timed.at("SUMMARY"), "跨年\\; 倒数");
  EXPECT_EQ(timed.count("DTEND;VALUE=DATE"), 0u);

  // A time the local database would read as none gives an all-day event.
  EXPECT_EQ(byUid(events, "task-badtime@tessaly")->at("DTSTART;VALUE=DATE"), "20250301");

  const Event& finished = *byUid(events, "task-done@tessaly");
  EXPECT_EQ(finished.at("SUMMARY"), "✓ 交报告");
  EXPECT_EQ(finished.at("DESCRIPTION"), "☑ 写提纲\\n☐ 排版\\, 打印");
  EXPECT_EQ(finished.at("CATEGORIES"), "工作,a\\,b");
  EXPECT_EQ(finished.at("PRIORITY"), "1");

  // Every line ends in CRLF; no bare line feed is left.
  for (std::size_t i = 0; i < feed.text.size(); ++i)
    if (feed.text[i] == '\n') {
      ASSERT_TRUE(i > 0 && feed.text[i - 1] == '\r') << i;
    }
  EXPECT_TRUE(feed.text.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"));
  EXPECT_NE(feed.text.find("BEGIN:VTIMEZONE\r\nTZID:Asia/Shanghai\r\n"), std::string::npos);
  EXPECT_TRUE(feed.text.ends_with("END:VCALENDAR\r\n"));
}

// Readers that keep only kTaskFields of a stored task must get the same events: every field on
// the list changes an event of this table, and the fields off it change none.
TEST(ICalFeed, ATaskKeepingOnlyTheFieldsTheFeedReadsGivesTheSameEvents) {
  // Returns a copy of t with each given field set over it.
  const auto with = [](Json t, const Json& fields) {
    for (const auto& [key, value] : fields.items()) t[key] = value;
    return t;
  };
  // Fields the feed does not read; stripping them must not change a single octet.
  const Json extra = {{"user_id", "u1"},     {"sub_account_id", ""}, {"sort_order", 4},
                      {"postpone_count", 2}, {"location", "A 楼"},   {"title", "别的"}};
  const std::vector<Json> tasks = {
      with(task("a", "2025-03-14", "09:30", "周报"), extra),
      with(task("b", "2025-03-15"), {{"recurrence", "weekly"}, {"count", 3}, {"tags", {"工作"}}}),
      with(task("c", "2025-03-16"), {{"recurrence", "daily"}, {"finished", true}}),
      with(task("d", "2025-03-17"),
           {{"completed", true}, {"priority", "low"}, {"subtasks", {{{"text", "一"}}}}}),
      with(task("e", "2025-03-18"), {{"updated_at", nullptr}, {"created_at", 1'600'000'000'000}}),
      with(task("f", "2025-03-19"), {{"deleted_at", 1}}),
  };
  FeedInput whole, kept;
  whole.today = kept.today = "2025-03-01";
  for (const Json& t : tasks) {
    whole.tasks.push_back(t);
    Json only = Json::object();
    // Each kept task holds only the listed fields it actually has.
    for (const std::string_view name : kTaskFields) {
      const std::string key(name);
      if (t.contains(key)) only[key] = t[key];
    }
    kept.tasks.push_back(only);
  }
  EXPECT_EQ(buildFeed(kept).text, buildFeed(whole).text);

  // Each listed field matters here: dropping any one of them changes the file.
  for (const std::string_view name : kTaskFields) {
    FeedInput without = kept;
    // Erasing one field from every task must change the output, so each field needs some task
    // where it matters. For example, task e alone supplies created_at for DTSTAMP, and task f
    // alone carries deleted_at.
    for (Json& t : without.tasks) t.erase(std::string(name));
    EXPECT_NE(buildFeed(without).text, buildFeed(whole).text) << name;
  }
}

TEST(ICalFeed, RepeatingTasksCarryTheRuleTheirRepeatTextNames) {
  const struct {
    const char* recurrence;
    Json count;
    bool finished;
    const char* rrule;  // "" for none
  } cases[] = {
      {"daily", nullptr, false, "FREQ=DAILY"},
      {"weekly", 3, false, "FREQ=WEEKLY;COUNT=3"},
      {"monthly", nullptr, false, "FREQ=MONTHLY"},
      {"yearly", nullptr, false, "FREQ=YEARLY"},
      {"monthly_last", nullptr, false, "FREQ=MONTHLY;BYMONTHDAY=-1"},
      {"every_n_days:07", nullptr, false, "FREQ=DAILY;INTERVAL=7"},
      {"yearly_nth_week:6-3-7", nullptr, false, "FREQ=YEARLY;BYMONTH=6;BYDAY=3SU"},
      {"daily", 0, false, ""},
      {"daily", nullptr, true, ""},
      {"hourly", nullptr, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recurrence);
    Json t = task("r", "2025-06-15");
    t["recurrence"] = c.recurrence;
    t["count"] = c.count;
    // completed is set in every case, so the summary shows whether the task was treated as
    // repeating.
    t["finished"] = c.finished;
    t["completed"] = true;
    FeedInput in;
    in.tasks = {t};
    const auto events = eventsOf(buildFeed(in).text);
    ASSERT_EQ(events.size(), 1u);
    // "every_n_days:07" also shows that a leading zero still reads as an interval of 7.
    const bool repeats = *c.rrule != '\0';
    EXPECT_EQ(events[0].count("RRULE") ? events[0].at("RRULE") : "", c.rrule);
    // "Done" belongs to the current occurrence only, so a repeating event never says it.
    EXPECT_EQ(events[0].at("SUMMARY"), repeats ? "任务" : "✓ 任务");
  }
}

TEST(ICalFeed, CountdownsShowTheirNextMilestone) {
  const auto countdown = [](const std::string& id, const std::string& title,
                            const std::string& target, Json rules,
                            const std::string& calendar = "solar") {
    // The category "anniversary" must come out as the CATEGORIES label "纪念日", checked below.
    return Json{{"id", id},
                {"title", title},
                {"target_date", target},
                {"rules", rules},
                {"calendar", calendar},
                {"category", "anniversary"},
                {"updated_at", 1'700'000'000'000}};
  };
  const struct {
    const char* today;
    Json record;
    const char* date;  // "" when the countdown has no event
    const char* summary;
  } cases[] = {
      // Across the year's end: the next "yearly" hit is in the new year.
      {"2025-12-20", countdown("y", "相识", "2023-01-01", {"yearly"}), "20260101", "相识 · 3 周年"},
      {"2026-01-01", countdown("m", "入职", "2025-01-31", {"monthly", "yearly"}), "20260131",
       "入职 · 12 个月纪念、1 周年"},
      {"2025-12-25", countdown("h", "宝宝", "2025-09-23", {"hundred_day"}), "20260101",
       "宝宝 · 第 100 天"},
      // A target still ahead is its own day, titled alone.
      {"2025-12-20", countdown("e", "考研", "2026-01-03", {"yearly"}), "20260103", "考研"},
      {"2025-12-20", countdown("c", "戒糖", "2025-12-01", {"countup"}), "20251201", "戒糖"},
      // The lunar new year's day: 2025-01-29 is 正月初一, so is 2026-02-17.
      {"2025-12-20", countdown("l", "春节", "2025-01-29", {"yearly"}, "lunar"), "20260217",
       "春节 · 1 周年"},
      {"2025-12-20", countdown("bad", "坏日期", "2025-02-30", {"yearly"}), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    FeedInput in;
    in.today = c.today;
    in.anniversaries = {c.record};
    const Feed feed = buildFeed(in);
    const auto events = eventsOf(feed.text);
    // An impossible target date writes no event at all.
    if (*c.date == '\0') {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    // A written countdown always marks the feed as depending on today.
    EXPECT_TRUE(feed.usesToday);
    EXPECT_EQ(events[0].at("UID"), "countdown-" + c.record["id"].get<std::string>() + "@tessaly");
    EXPECT_EQ(events[0].at("DTSTART;VALUE=DATE"), c.date);
    EXPECT_EQ(events[0].at("SUMMARY"), c.summary);
    EXPECT_EQ(events[0].at("CATEGORIES"), "纪念日");
  }
}

// The days an RRULE of the form written for courses yields: weekly from DTSTART, INTERVAL
// weeks apart, up to UNTIL (or `horizon`), without the EXDATEs.
std::vector<std::string> expandCourse(const Event& e, const std::string& horizonKey) {
  const std::string start = e.at("DTSTART;TZID=Asia/Shanghai");
  const std::string rule = e.at("RRULE");
  const auto dayOf = [](const std::string& v) {
    return calendar::daysFromCivil(std::stoi(v.substr(0, 4)), std::stoi(v.substr(4, 2)),
                                   std::stoi(v.substr(6, 2)));
  };
  // Course rules only use intervals 1 and 2, so looking for "INTERVAL=2" is enough here.
  const int interval = rule.find("INTERVAL=2") != std::string::npos ? 2 : 1;
  std::int64_t last = calendar::daysFromCivil(*calendar::splitDateKey(horizonKey));
  if (const auto u = rule.find("UNTIL="); u != std::string::npos) {
    // UNTIL is the last start in UTC; courses here start after 08:00 in Shanghai, same day.
    last = dayOf(rule.substr(u + 6, 8));
  }
  std::set<std::string> excluded;
  if (e.count("EXDATE;TZID=Asia/Shanghai")) {
    const std::string list = e.at("EXDATE;TZID=Asia/Shanghai");
    // Each EXDATE value is 15 characters (YYYYMMDDTHHMMSS) followed by a comma, hence the stride
    // of 16.
    for (std::size_t p = 0; p < list.size(); p += 16) excluded.insert(list.substr(p, 15));
  }
  std::vector<std::string> days;
  for (std::int64_t d = dayOf(start); d <= last; d += 7 * interval) {
    const std::string key = calendar::toDateKey(d);
    // Each candidate is rebuilt in EXDATE form, date digits plus DTSTART's time part, so excluded
    // days match as text.
    std::string value = key.substr(0, 4) + key.substr(5, 2) + key.substr(8, 2) + start.substr(8);
    if (!excluded.count(value)) days.push_back(key);
  }
  return days;
}

TEST(ICalFeed, CoursesRecurWeeklyOnExactlyTheDaysTheTimetableShowsThem) {
  const Json config = {{"term_start", "2025-09-01"},
                       {"term_weeks", 18},
                       {"periods", Json::array()},
                       {"updated_at", 5}};
  const auto course = [](const std::string& id, int weekday, int period, const std::string& pattern,
                         const std::string& start = "", const std::string& end = "") {
    return Json{{"id", id},
                {"name", "高等数学"},
                {"weekday", weekday},
                {"period", period},
                {"start_time", start},
                {"end_time", end},
                {"location", "A101"},
                {"teacher", "张老师"},
                {"week_pattern", pattern},
                {"created_at", 1'756'000'000'000},
                {"updated_at", 1'756'000'000'000}};
  };
  const struct {
    Json record;
    const char* dtstart;
    const char* dtend;
    const char* rrule;
  } cases[] = {
      // Wednesday, odd weeks: 2025-10-01 (week 5, National Day) is a day off.
      {course("odd", 3, 1, "odd", "08:00", "09:35"), "20250903T080000", "20250903T093500",
       "FREQ=WEEKLY;INTERVAL=2;UNTIL=20251224T000000Z"},
      // Even weeks start in week 2; the period's times stand in for invalid own times.
      {course("even", 3, 5, "even", "9:00", "10:00"), "20250910T140000", "20250910T144500",
       "FREQ=WEEKLY;INTERVAL=2;UNTIL=20251231T060000Z"},
      {course("all", 7, 8, "all", "19:00", "20:30"), "20250907T190000", "20250907T203000",
       "FREQ=WEEKLY;UNTIL=20260104T110000Z"},
  };
  const modules::TermConfig term = modules::termConfigOf(config);
  std::vector<std::string> termDays;
  // termDays runs from the week before the term to past its end, so a slot written outside the
  // term would show as a mismatch.
  for (std::int64_t d = calendar::daysFromCivil(2025, 8, 25);
       d <= calendar::daysFromCivil(2026, 1, 12); ++d)
    termDays.push_back(calendar::toDateKey(d));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    FeedInput in;
    in.today = "2025-12-20";
    in.classConfig = config;
    in.courses = {c.record};
    const auto events = eventsOf(buildFeed(in).text);
    ASSERT_EQ(events.size(), 1u);
    const Event& e = events[0];
    EXPECT_EQ(e.at("DTSTART;TZID=Asia/Shanghai"), c.dtstart);
    EXPECT_EQ(e.at("DTEND;TZID=Asia/Shanghai"), c.dtend);
    EXPECT_EQ(e.at("RRULE"), c.rrule);
    EXPECT_EQ(e.at("LOCATION"), "A101");

    const auto runs = modules::coursesOnDays(termDays, {modules::courseKey(c.record)}, term);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < termDays.size(); ++i)
      if (!runs[i].empty()) expected.push_back(termDays[i]);
    // The horizon lies past every UNTIL here, so each expansion stops at its own UNTIL.
    EXPECT_EQ(expandCourse(e, "2026-12-31"), expected);
  }
  // The odd Wednesday course loses exactly the National Day, its one day off in the term.
  FeedInput in;
  in.classConfig = config;
  in.courses = {cases[0].record};
  // This input has no today; with a term the course needs none, and its only EXDATE is National
  // Day at 08:00.
  EXPECT_EQ(eventsOf(buildFeed(in).text)[0].at("EXDATE;TZID=Asia/Shanghai"), "20251001T080000");
}

TEST(ICalFeed, WithoutATermCoursesRunEveryWeekFromTheirCreation) {
  FeedInput in;
  in.today = "2025-12-20";
  // Created 2025-11-05 (a Wednesday) in Shanghai; the course is on Mondays.
  in.courses = {{{"id", "c1"},
                 {"name", "英语"},
                 {"weekday", 1},
                 {"period", 2},
                 {"start_time", "08:55"},
                 {"end_time", "09:40"},
                 {"week_pattern", "odd"},
                 {"created_at", 1'762'300'000'000}}};
  const Feed feed = buildFeed(in);
  EXPECT_TRUE(feed.usesToday);
  const auto events = eventsOf(feed.text);
  ASSERT_EQ(events.size(), 1u);
  // The first Monday on or after the creation day, at the course's own start time.
  EXPECT_EQ(events[0].at("DTSTART;TZID=Asia/Shanghai"), "20251110T085500");
  // Without a term there is no week number, so "odd" runs every week, open-ended.
  EXPECT_EQ(events[0].at("RRULE"), "FREQ=WEEKLY");
  // Without period names the description uses "第N节", and it still names the odd-week pattern.
  EXPECT_EQ(events[0].at("DESCRIPTION"), "第2节 · 单周");
}

}  // namespace
}  // namespace tessaly::feed
