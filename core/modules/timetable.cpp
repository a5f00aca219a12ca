/*
 * Implements the timetable rules declared in the header by reducing course and configuration
 * records to CourseKey and TermConfig values and turning date keys into day numbers through the
 * civil calendar. The day lists, week table and clash check return positions into the caller's
 * course list, not copies. The JSON entry points parse their arguments without exceptions, answer
 * absent for any argument of the wrong shape, and dump the position lists back as text. Day lists
 * and week table share one stable order, by period and then start time.
 */
#include "modules/timetable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "calendar/holidays.h"
#include "store/record_fields.h"

namespace tessaly::modules {
namespace {

// Periods and weeks beyond these are no real timetable; they also keep every count in an int.
constexpr double kMaxPeriod = 1000;
// A configured term_weeks is capped here at 1000, while typed input (termWeeksFromInput) stops at
// kMaxTermWeeks.
constexpr double kMaxWeeks = 1000;

// The key is checked first, so parseDateKey's result is dereferenced only for keys isValidDateKey
// accepts; anything else gives absent.
std::optional<std::int64_t> dayNumber(std::string_view key) {
  if (!calendar::isValidDateKey(key)) return std::nullopt;
  return calendar::daysFromCivil(*calendar::parseDateKey(key));
}

// isoWeekday counts Monday as 1, so a Thursday (4) steps back 3 days and a Monday stays put.
std::int64_t mondayOf(std::int64_t day) {
  return day - (calendar::isoWeekday(day) - 1);
}

// A whole number from `low` to `high`, or absent; JSON numbers may arrive as 3.0.
std::optional<int> wholeNumber(const Json& value, double low, double high) {
  // Non-numbers, NaN and infinities are refused before trunc, so 3.0 reads as 3 while 3.5 and 8
  // (for 1 to 7) are absent; the range check before the cast keeps the value within int.
  if (!value.is_number()) return std::nullopt;
  const double v = value.get<double>();
  if (!std::isfinite(v) || std::trunc(v) != v || v < low || v > high) return std::nullopt;
  return static_cast<int>(v);
}

std::string textOf(const Json& record, const char* name) {
  return store::text(store::field(record, name));
}

// A period with an empty name is labelled by its number, e.g. period 9 gives "第9节".
std::string periodLabel(const std::string& name, int period) {
  return name.empty() ? "第" + std::to_string(period) + "节" : name;
}

// A non-array gives no rows, which termConfigOf then replaces with the default template.
std::vector<ClassPeriod> periodsOf(const Json& rows) {
  std::vector<ClassPeriod> out;
  if (!rows.is_array()) return out;
  for (const auto& row : rows) {
    if (!row.is_object()) {
      // A row that is not a record still yields an empty period, so the output has one entry per
      // input row.
      out.push_back({});
      continue;
    }
    out.push_back({textOf(row, "name"), textOf(row, "start"), textOf(row, "end")});
  }
  return out;
}

Json periodJson(const ClassPeriod& p) {
  return Json{{"name", p.name}, {"start", p.start}, {"end", p.end}};
}

// Positions ordered by period, then start time; ties keep their given order.
void orderByPeriod(std::vector<std::size_t>& positions, const std::vector<CourseKey>& courses) {
  // Start times compare as text, which matches time order for "HH:MM"; the stable sort keeps equal
  // period and start time in list order.
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = courses[a];
    const auto& y = courses[b];
    if (x.period != y.period) return x.period < y.period;
    return x.startTime < y.startTime;
  });
}

std::string dump(const Json& j) {
  // With the replace handler invalid UTF-8 in a text is replaced instead of throwing; the outputs
  // dumped this way carry names and labels.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<CourseKey>> courseKeys(std::string_view coursesJson) {
  // Parsing without exceptions yields a discarded value on malformed text, which is not an array
  // and so gives absent. Every element becomes a key, a non-record an unplaced one, so positions
  // match the input list.
  const Json list = Json::parse(coursesJson, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<CourseKey> keys;
  keys.reserve(list.size());
  for (const auto& course : list) keys.push_back(courseKey(course));
  return keys;
}

// A configuration argument: a record, or anything else (null, a malformed text) as the default.
TermConfig configFromText(std::string_view configJson) {
  // Malformed text parses to a discarded value, which termConfigOf treats like any non-record.
  return termConfigOf(Json::parse(configJson, nullptr, false));
}

// These texts are the "phase" values of weekTableJson.
const char* phaseName(TermPhase phase) {
  switch (phase) {
    case TermPhase::Before:
      return "before";
    case TermPhase::During:
      return "during";
    case TermPhase::After:
      return "after";
    case TermPhase::None:
      break;
  }
  return "none";
}

}  // namespace

WeekPattern weekPatternOf(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "odd") return WeekPattern::Odd;
    if (text == "even") return WeekPattern::Even;
  }
  return WeekPattern::All;
}

// Built once on first call and returned by reference.
const std::vector<ClassPeriod>& defaultPeriods() {
  static const std::vector<ClassPeriod> periods = {
      {"第1节", "08:00", "08:45"}, {"第2节", "08:55", "09:40"}, {"第3节", "10:00", "10:45"},
      {"第4节", "10:55", "11:40"}, {"第5节", "14:00", "14:45"}, {"第6节", "14:55", "15:40"},
      {"第7节", "16:00", "16:45"}, {"第8节", "19:00", "19:45"},
  };
  return periods;
}

bool isClockTime(std::string_view text) {
  // The length and colon checks come first, so the digit indexes stay inside the text; "23:59"
  // passes, "24:00" fails on hours.
  if (text.size() != 5 || text[2] != ':') return false;
  for (const std::size_t i : {0, 1, 3, 4}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  return hours < 24 && minutes < 60;
}

bool validPeriods(const std::vector<ClassPeriod>& periods) {
  return std::all_of(periods.begin(), periods.end(), [](const ClassPeriod& p) {
    // The comparison is strict, so a row whose end equals its start fails.
    return isClockTime(p.start) && isClockTime(p.end) && p.start < p.end;
  });
}

// Each row is compared with the one above; equal start and end pass since < is strict. Rows
// 08:00–08:45 then 08:40–09:20 give 1; zero or one row gives absent.
std::optional<std::size_t> periodOutOfOrder(const std::vector<ClassPeriod>& periods) {
  for (std::size_t i = 1; i < periods.size(); ++i)
    if (periods[i].start < periods[i - 1].end) return i;
  return std::nullopt;
}

CourseTimes courseTimes(std::string_view start, std::string_view end) {
  if (!isClockTime(start) || !isClockTime(end)) return CourseTimes::NotClockTimes;
  return start < end ? CourseTimes::Valid : CourseTimes::EndNotAfterStart;
}

// Only spaces are trimmed; digits then accumulate, and the check after each digit stops as soon as
// the value passes 60, so a long digit string cannot overflow. "  18 " gives 18, "018" 18, "061"
// absent, "00" 16.
std::optional<int> termWeeksFromInput(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return kDefaultTermWeeks;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > kMaxTermWeeks) return std::nullopt;
  }
  if (value == 0) return kDefaultTermWeeks;
  return value;
}

std::optional<int> weekNumber(std::string_view termStart, std::string_view date) {
  const auto start = dayNumber(termStart);
  const auto day = dayNumber(date);
  if (!start || !day) return std::nullopt;
  // Both days move back to their Mondays, so the difference is a multiple of 7 and divides
  // exactly, negatives included. Term start Thursday 2025-09-04 and date Monday 2025-09-01 share a
  // Monday: 0/7 + 1 = 1; a date one week earlier gives -7/7 + 1 = 0.
  return static_cast<int>((mondayOf(*day) - mondayOf(*start)) / 7 + 1);
}

bool visibleInWeek(WeekPattern pattern, std::optional<int> week, int termWeeks) {
  if (!week) return true;
  // The range check comes first, so week 0 and negative weeks never reach the parity test.
  if (*week < 1 || *week > termWeeks) return false;
  switch (pattern) {
    case WeekPattern::Odd:
      return *week % 2 == 1;
    case WeekPattern::Even:
      return *week % 2 == 0;
    case WeekPattern::All:
      break;
  }
  return true;
}

bool patternsOverlap(WeekPattern a, WeekPattern b) {
  return a == WeekPattern::All || b == WeekPattern::All || a == b;
}

TermPhase termPhase(std::optional<int> week, int termWeeks) {
  if (!week) return TermPhase::None;
  if (*week < 1) return TermPhase::Before;
  if (*week > termWeeks) return TermPhase::After;
  return TermPhase::During;
}

// Absent keys leave the defaults: no term start, 16 weeks, and the periods filled in below.
TermConfig termConfigOf(const Json& config) {
  TermConfig out;
  if (config.is_object()) {
    out.termStart = textOf(config, "term_start");
    if (const auto it = config.find("term_weeks"); it != config.end() && it->is_number()) {
      const double weeks = it->get<double>();
      // Finite values from 1 are floored and capped: 18.7 gives 18, 5000 gives 1000; 0.5 or a
      // non-number leaves 16.
      if (std::isfinite(weeks) && weeks >= 1)
        out.termWeeks = static_cast<int>(std::min(std::floor(weeks), kMaxWeeks));
    }
    if (const auto it = config.find("periods"); it != config.end()) out.periods = periodsOf(*it);
  }
  // A periods value that is not a list, an empty list, or no periods at all leaves this empty, so
  // the default template is used.
  if (out.periods.empty()) out.periods = defaultPeriods();
  return out;
}

CourseKey courseKey(const Json& course) {
  CourseKey key;
  if (!course.is_object()) return key;
  key.id = textOf(course, "id");
  key.startTime = textOf(course, "start_time");
  if (const auto it = course.find("weekday"); it != course.end())
    key.weekday = wholeNumber(*it, 1, 7).value_or(0);
  if (const auto it = course.find("period"); it != course.end())
    key.period = wholeNumber(*it, 1, kMaxPeriod).value_or(0);
  if (const auto it = course.find("week_pattern"); it != course.end())
    key.pattern = weekPatternOf(*it);
  return key;
}

std::vector<std::vector<std::size_t>> coursesOnDays(const std::vector<std::string>& dates,
                                                    const std::vector<CourseKey>& courses,
                                                    const TermConfig& config) {
  // Courses by weekday once, so a month grid costs one pass over the courses, not one per day.
  std::vector<std::size_t> byWeekday[8];
  // Only placed courses enter, so weekday is 1 to 7 and indexes the array directly; slot 0 stays
  // empty.
  for (std::size_t i = 0; i < courses.size(); ++i)
    if (courses[i].placed()) byWeekday[courses[i].weekday].push_back(i);
  // Sorting each weekday once gives every date of that weekday its order for free.
  for (auto& list : byWeekday) orderByPeriod(list, courses);

  std::vector<std::vector<std::size_t>> out;
  out.reserve(dates.size());
  for (const auto& date : dates) {
    // The entry is added before any check, so the output keeps one list per date and an invalid
    // date keeps an empty one.
    auto& day = out.emplace_back();
    const auto number = dayNumber(date);
    if (!number) continue;
    // Only a mark of kind "rest" empties the day; any other mark falls through to the date's own
    // weekday.
    if (const auto mark = calendar::holidayMark(date); mark && mark->kind == "rest") continue;
    // With no valid term start the week is absent and visibleInWeek lets every course through.
    const auto week = weekNumber(config.termStart, date);
    for (const auto i : byWeekday[calendar::isoWeekday(*number)])
      if (visibleInWeek(courses[i].pattern, week, config.termWeeks)) day.push_back(i);
  }
  return out;
}

std::optional<WeekTable> weekTable(const std::vector<CourseKey>& courses, const TermConfig& config,
                                   std::string_view today) {
  const auto todayNumber = dayNumber(today);
  if (!todayNumber) return std::nullopt;
  WeekTable table;
  table.termWeeks = config.termWeeks;
  table.week = weekNumber(config.termStart, today);
  table.phase = termPhase(table.week, config.termWeeks);
  table.todayWeekday = calendar::isoWeekday(*todayNumber);

  // Period k of the template is row k - 1; periods above the count get rows of their own below.
  const int templateRows = static_cast<int>(config.periods.size());
  for (int k = 1; k <= templateRows; ++k) {
    const auto& p = config.periods[static_cast<std::size_t>(k - 1)];
    table.rows.push_back({k, periodLabel(p.name, k), p});
  }
  // The map collects each period beyond the template once, in ascending order; the row numbers are
  // filled in afterwards. A template of two rows with courses in periods 9 and 5 gives period 5
  // row 2 and period 9 row 3.
  std::map<int, std::size_t> rowOfPeriod;
  for (const auto& course : courses)
    if (course.placed() && course.period > templateRows) rowOfPeriod[course.period] = 0;
  for (auto& [period, row] : rowOfPeriod) {
    row = table.rows.size();
    table.rows.push_back({period, periodLabel("", period), {}});
  }

  // No week filtering here: every placed course appears whatever today's week.
  table.days.assign(7, {});
  for (std::size_t i = 0; i < courses.size(); ++i)
    if (courses[i].placed())
      table.days[static_cast<std::size_t>(courses[i].weekday - 1)].push_back(i);
  for (auto& day : table.days) orderByPeriod(day, courses);

  table.grid.assign(table.rows.size(), std::vector<std::vector<std::size_t>>(7));
  // days[d] is already ordered by period, then start time, so each cell receives its courses in
  // start-time order; at() finds every period above the template because the loop above entered
  // each one.
  for (std::size_t d = 0; d < 7; ++d) {
    for (const auto i : table.days[d]) {
      const int period = courses[i].period;
      const std::size_t row =
          period <= templateRows ? static_cast<std::size_t>(period - 1) : rowOfPeriod.at(period);
      table.grid[row][d].push_back(i);
    }
  }
  return table;
}

std::vector<std::size_t> clashes(const std::vector<CourseKey>& courses,
                                 const CourseKey& candidate) {
  std::vector<std::size_t> out;
  // An unplaced course has weekday 0 and so never matches a placed candidate. A course with the
  // candidate's id is skipped, so a course checked against a list that holds it does not clash
  // with itself; two courses both without an id never clash.
  if (!candidate.placed()) return out;
  for (std::size_t i = 0; i < courses.size(); ++i) {
    const auto& c = courses[i];
    if (c.id != candidate.id && c.weekday == candidate.weekday && c.period == candidate.period &&
        patternsOverlap(c.pattern, candidate.pattern))
      out.push_back(i);
  }
  return out;
}

std::optional<std::string> coursesOnDaysJson(std::string_view datesJson,
                                             std::string_view coursesJson,
                                             std::string_view configJson) {
  const Json dateList = Json::parse(datesJson, nullptr, false);
  const auto courses = courseKeys(coursesJson);
  if (!dateList.is_array() || !courses) return std::nullopt;
  std::vector<std::string> dates;
  dates.reserve(dateList.size());
  // One non-text date refuses the whole call; texts that are not date keys still get an empty
  // list.
  for (const auto& d : dateList) {
    if (!d.is_string()) return std::nullopt;
    dates.push_back(d.get<std::string>());
  }
  return Json(coursesOnDays(dates, *courses, configFromText(configJson))).dump();
}

std::optional<std::string> weekTableJson(std::string_view coursesJson, std::string_view configJson,
                                         std::string_view today) {
  const auto courses = courseKeys(coursesJson);
  if (!courses) return std::nullopt;
  const auto table = weekTable(*courses, configFromText(configJson), today);
  if (!table) return std::nullopt;
  Json rows = Json::array();
  for (const auto& r : table->rows) {
    Json row = {{"period", r.period}, {"label", r.label}};
    // ordered_json keeps insertion order, so each row reads period, label, name, start, end; rows
    // beyond the template carry empty texts.
    row.update(periodJson(r.times));
    rows.push_back(std::move(row));
  }
  Json out = {{"rows", std::move(rows)},
              {"days", table->days},
              {"grid", table->grid},
              {"week", table->week ? Json(*table->week) : Json(nullptr)},
              {"term_weeks", table->termWeeks},
              {"phase", phaseName(table->phase)},
              {"weekday", table->todayWeekday}};
  return dump(out);
}

std::optional<std::string> clashesJson(std::string_view coursesJson,
                                       std::string_view candidateJson) {
  const auto courses = courseKeys(coursesJson);
  const Json candidate = Json::parse(candidateJson, nullptr, false);
  // The candidate must be a record, though elements of the course list need not be.
  if (!courses || !candidate.is_object()) return std::nullopt;
  return Json(clashes(*courses, courseKey(candidate))).dump();
}

// Never absent: a bad configuration gives the default template.
std::string periodsJson(std::string_view configJson) {
  Json out = Json::array();
  for (const auto& p : configFromText(configJson).periods) out.push_back(periodJson(p));
  return dump(out);
}

namespace {

// A list of period records, or absent.
std::optional<std::vector<ClassPeriod>> periodRecords(std::string_view periodsText) {
  const Json rows = Json::parse(periodsText, nullptr, false);
  if (!rows.is_array()) return std::nullopt;
  // Unlike periodsOf, any row that is not a record refuses the whole list rather than becoming an
  // empty row.
  if (!std::all_of(rows.begin(), rows.end(), [](const Json& r) { return r.is_object(); }))
    return std::nullopt;
  return periodsOf(rows);
}

}  // namespace

std::optional<bool> validPeriodsJson(std::string_view periodsText) {
  const auto rows = periodRecords(periodsText);
  if (!rows) return std::nullopt;
  return validPeriods(*rows);
}

std::optional<int> periodOutOfOrderJson(std::string_view periodsText) {
  const auto rows = periodRecords(periodsText);
  if (!rows) return std::nullopt;
  const auto at = periodOutOfOrder(*rows);
  // An in-order template is reported as -1 for the interface.
  return at ? static_cast<int>(*at) : -1;
}

}  // namespace tessaly::modules
