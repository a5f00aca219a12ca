// The statutory days off and make-up working days that the State Council publishes each year.
// They follow no rule and are kept as data: only the years in the table have marks, and a year
// without data counts Monday to Friday as its working days.
//
//   holidayMark("2025-10-08") -> {"rest", "国庆节·中秋"}
//   holidayMark("2025-10-11") -> {"work", "补班"}
//   isWorkingDay({2025, 10, 11}) -> true (a Saturday made a working day)
//
// The table the core is built with comes from tools/holidays/build.mjs. A newer table published
// by the account service replaces it at run time (installHolidayTable), so devices learn next
// year's schedule without a new build. Its text form, one entry a line, LF or CR LF:
//
//   tessaly-holidays 1                 format mark, always the first line
//   version 10507                      a positive integer; a larger number is a newer table
//   year 2025                          a year the table covers; the entries below belong to it
//   rest 2025-10-01 2025-10-08 国庆节·中秋   days off, both ends included, then the name
//   work 2025-10-11                    a make-up working day
//
// Rules readHolidayTable enforces (anything else refuses the whole text): each year once and in
// increasing order; a range starts in its year, ends on or after its start and spans at most 31
// days; a name is 1 to 120 bytes of UTF-8 without blanks or control characters; no day is both a
// rest day and a working day, nor in two ranges.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "calendar/civil.h"

namespace tessaly::calendar {

struct HolidayMark {
  std::string kind;  // "rest" or "work"
  std::string name;  // the holiday's name, or "补班" for a working day

  friend bool operator==(const HolidayMark&, const HolidayMark&) = default;
};

struct HolidayTable {
  std::int64_t version = 0;
  std::set<int> years;
  std::map<std::int64_t, std::string> rest;  // day number -> holiday name
  std::set<std::int64_t> work;               // day numbers
};

struct HolidayTableError {
  int line = 0;  // 1-based; 0 for the text as a whole
  std::string message;
};

std::variant<HolidayTable, HolidayTableError> readHolidayTable(std::string_view text);

// The text form of a table; reading it again gives the same table.
std::string holidayTableText(const HolidayTable& table);

// The table in use: the built-in one until a newer one is installed.
std::shared_ptr<const HolidayTable> currentHolidayTable();

// The text the core was built with, as tools/holidays/build.mjs wrote it.
std::string_view builtInHolidayTableText();

enum class HolidayInstall { Installed, NotNewer };

// Reads `text` and makes it the table in use when its version is larger than the current one.
// A malformed text changes nothing and gives its error.
std::variant<HolidayInstall, HolidayTableError> installHolidayTable(std::string_view text);

// Back to the table the core was built with.
void restoreBuiltInHolidayTable();

// The mark of a date key; absent for a day without one, a year not in the table or a malformed
// key.
std::optional<HolidayMark> holidayMark(std::string_view dateKey);

// Whether the table in use has the year's schedule.
bool holidayYearKnown(int year);

// A working day: a make-up working day, or Monday to Friday unless a statutory day off.
bool isWorkingDay(const CivilDate& date);

}  // namespace tessaly::calendar
