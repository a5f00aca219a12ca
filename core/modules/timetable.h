// The class timetable's rules: teaching weeks counted from the term's start, which courses run on
// a day, when two courses clash, the period template and its check. Courses and the timetable
// configuration cross as JSON records; only the fields read here matter and the rest pass by.
//
// Weeks run Monday to Sunday. The week holding the term's start is week 1 even when the term
// starts on another weekday; earlier weeks are 0, -1, … . Without a (valid) term start there is no
// week number, and every course runs every week.
//
//   term start 2025-09-01 (a Monday), 18 weeks:
//     2025-09-10 -> week 2: an "even" course runs, an "odd" one does not
//     2025-08-31 -> week 0: nothing runs, the term has not begun
//     2026-01-05 -> week 19: nothing runs, the term is over
//   term start 2025-09-04 (a Thursday): 2025-09-01 … 2025-09-07 are all week 1
//   "odd" and "even" never clash; "all" clashes with both and with itself
//   2025-10-01 (a Wednesday of the National Day days off) -> no course at all; 2025-09-28 (a
//     Sunday made a working day) -> Sunday's courses, as on any Sunday
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::modules {

using Json = nlohmann::ordered_json;

inline constexpr int kDefaultTermWeeks = 16;
inline constexpr int kMinTermWeeks = 1;
inline constexpr int kMaxTermWeeks = 60;

// Every week, odd teaching weeks, even teaching weeks.
enum class WeekPattern { All, Odd, Even };

// "odd" and "even" by their text; anything else, missing or unknown, reads as every week.
WeekPattern weekPatternOf(const Json& value);

// One row of the period template; times are "HH:MM".
struct ClassPeriod {
  std::string name;
  std::string start;
  std::string end;

  friend bool operator==(const ClassPeriod&, const ClassPeriod&) = default;
};

// The eight periods used whenever a configuration has none.
const std::vector<ClassPeriod>& defaultPeriods();

// A time of day "HH:MM" from "00:00" to "23:59": two digits, a colon, two digits. "24:00",
// "9:30" and "12:60" are not. Both halves have two digits, so text order is time order.
bool isClockTime(std::string_view text);

// Every row has start and end of the clock form, and the start sorts before the end as text.
bool validPeriods(const std::vector<ClassPeriod>& periods);

// The first row that starts before the row above it ends, so the template reads top to bottom
// in time; a row may start the minute the one above ends. Absent when the rows are in order.
// Only meaningful for rows that pass validPeriods.
std::optional<std::size_t> periodOutOfOrder(const std::vector<ClassPeriod>& periods);

// What is wrong with a course's own times, if anything.
enum class CourseTimes { Valid, NotClockTimes, EndNotAfterStart };

// Both times of the clock form, and the end after the start (a course of no length is none).
CourseTimes courseTimes(std::string_view start, std::string_view end);

// The number of weeks typed in the settings: empty or zero reads as the default 16; otherwise a
// whole number from 1 to 60. Absent for anything else.
std::optional<int> termWeeksFromInput(std::string_view text);

// The teaching week of `date`; absent when either text is not a valid date key.
std::optional<int> weekNumber(std::string_view termStart, std::string_view date);

// Whether a course of this pattern runs in the week: always without a week number; never before
// week 1 or after the term's last week; otherwise by the week's parity.
bool visibleInWeek(WeekPattern pattern, std::optional<int> week, int termWeeks);

// Two courses in one slot clash unless one runs in odd weeks and the other in even weeks.
bool patternsOverlap(WeekPattern a, WeekPattern b);

// Where today stands in the term: no term set, not begun, in teaching weeks, over.
enum class TermPhase { None, Before, During, After };
TermPhase termPhase(std::optional<int> week, int termWeeks);

// The parts of a configuration record the rules read. `periods` is the template to use: the
// configuration's own rows, or the default template when it has none.
struct TermConfig {
  std::string termStart;
  int termWeeks = kDefaultTermWeeks;
  std::vector<ClassPeriod> periods;
};

// Reads a configuration record; anything that is not one reads as no term, 16 weeks and the
// default template. A term_weeks below 1 or not a number reads as 16; a row's fields that are not
// texts read as empty.
TermConfig termConfigOf(const Json& config);

// The fields of a course that place it in the timetable.
struct CourseKey {
  std::string id;
  int weekday = 0;  // 1 = Monday … 7 = Sunday; 0 when the record has no usable weekday
  int period = 0;   // from 1; 0 when the record has no usable period
  std::string startTime;
  WeekPattern pattern = WeekPattern::All;

  // Only a course with a weekday and a period has a place in the week.
  bool placed() const { return weekday != 0 && period != 0; }
};

// Reads a course record; fields that are missing or of the wrong type leave the course unplaced
// (weekday, period) or empty.
CourseKey courseKey(const Json& course);

// For each date key, the positions of the courses that run that day (its weekday, in its
// teaching week), ordered by period, then start time; ties keep their given order. A statutory
// day off (calendar/holidays.h) has no courses; a weekend day made a working day keeps its own
// weekday's courses. A text that is not a valid date key has no courses.
std::vector<std::vector<std::size_t>> coursesOnDays(const std::vector<std::string>& dates,
                                                    const std::vector<CourseKey>& courses,
                                                    const TermConfig& config);

// One row of the week table: a period of the template, or a period only some course uses.
struct PeriodRow {
  int period = 0;
  std::string label;  // the name, or "第" + period + "节" when the name is empty
  ClassPeriod times;  // empty times for a row the template does not have
};

// Everything the timetable page shows, whatever the week.
struct WeekTable {
  // The template's rows, then one row for each period beyond it that a course uses (ascending),
  // so no course drops out of the grid because the template was shortened.
  std::vector<PeriodRow> rows;
  // days[d]: the courses of weekday d + 1, ordered by period, then start time.
  std::vector<std::vector<std::size_t>> days;
  // grid[r][d]: the courses of row r on weekday d + 1, ordered by start time.
  std::vector<std::vector<std::vector<std::size_t>>> grid;
  std::optional<int> week;  // today's teaching week
  int termWeeks = kDefaultTermWeeks;
  TermPhase phase = TermPhase::None;
  int todayWeekday = 1;  // 1 = Monday … 7 = Sunday
};

// Absent when `today` is not a valid date key.
std::optional<WeekTable> weekTable(const std::vector<CourseKey>& courses, const TermConfig& config,
                                   std::string_view today);

// The positions of the courses the candidate would clash with: another id, the same weekday and
// period, and week patterns that overlap. An unplaced candidate clashes with nothing.
std::vector<std::size_t> clashes(const std::vector<CourseKey>& courses, const CourseKey& candidate);

// JSON forms for the interface. Absent when an argument is not of the stated shape; a
// configuration that is not a record (null included) reads as the default.
//
// coursesOnDaysJson(dates: list of texts, courses: list of records, config)
//   -> list of lists of positions
std::optional<std::string> coursesOnDaysJson(std::string_view datesJson,
                                             std::string_view coursesJson,
                                             std::string_view configJson);
// weekTableJson(courses, config, today) -> {rows: [{period, label, name, start, end}], days,
//   grid, week (number or null), term_weeks, phase ("none", "before", "during", "after"),
//   weekday}
std::optional<std::string> weekTableJson(std::string_view coursesJson, std::string_view configJson,
                                         std::string_view today);
// clashesJson(courses, candidate record) -> list of positions
std::optional<std::string> clashesJson(std::string_view coursesJson,
                                       std::string_view candidateJson);
// periodsJson(config) -> the template to use, as a list of {name, start, end}
std::string periodsJson(std::string_view configJson);
// validPeriodsJson(list of {name, start, end}) -> whether the rows pass the check; absent for
// anything but a list of records
std::optional<bool> validPeriodsJson(std::string_view periodsJson);
// periodOutOfOrderJson(list of {name, start, end}) -> the position of the first row out of
// order, or -1; absent for anything but a list of records
std::optional<int> periodOutOfOrderJson(std::string_view periodsJson);

}  // namespace tessaly::modules
