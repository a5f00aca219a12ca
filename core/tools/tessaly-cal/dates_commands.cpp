/*
 * Implements the next and grid subcommands. Each checks the count and form of its arguments, and
 * reports the first problem through fail as a line on stderr with status 2. It then hands the
 * parsed values to the calendar functions and prints the result, one value per line.
 */
#include <charconv>
#include <cstdio>
#include <string>

#include "calendar/date_key.h"
#include "calendar/date_math.h"
#include "calendar/recurrence.h"
#include "commands.h"

namespace tessaly::tools {

using namespace tessaly::calendar;

namespace {

int fail(const char* message) {
  std::fprintf(stderr, "tessaly-cal: %s\n", message);
  return 2;
}

}  // namespace

int runNext(const Args& args) {
  if (args.size() != 2) return fail("usage: next \"YYYY-MM-DD HH:MM:SS.mmm\" RULE");
  const auto from = parseDateTime(args[0]);
  if (!from) return fail("the date-time must read YYYY-MM-DD HH:MM:SS.mmm");
  const auto next = nextOccurrence(*from, args[1]);
  // When no later occurrence exists, the line reads "none" and the status is still 0.
  std::puts(next ? formatDateTime(*next).c_str() : "none");
  return 0;
}

int runGrid(const Args& args) {
  if (args.size() != 4) return fail("usage: grid YYYY-MM WEEKS HIDDEN TODAY");
  const auto month = parseMonthKey(args[0]);
  if (!month) return fail("the month must read YYYY-MM");
  int weeks = 0;
  const auto& w = args[1];
  // from_chars has to consume the whole text, so "12x" and "" are refused, and the count has to
  // lie in 0 to 520.
  if (std::from_chars(w.data(), w.data() + w.size(), weeks).ptr != w.data() + w.size() ||
      weeks < 0 || weeks > 520)
    return fail("WEEKS must be a number from 0 to 520");
  WeekdaySet hidden = 0;
  const std::string& list = args[2];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    // Characters are checked by position: even indexes must be digits 0 to 6 and odd indexes
    // commas. "0,6" sets bits 0 and 6, giving 65, while "06" and "0,,6" are refused.
    const bool separator = i % 2 == 1;
    if (separator ? c != ',' : (c < '0' || c > '6'))
      return fail("HIDDEN must be a comma list of day numbers 0 (Sunday) to 6, or empty");
    if (!separator) hidden |= 1u << (c - '0');
  }
  // The key is validated first, so dereferencing parseDateKey below cannot meet an empty result.
  if (!isValidDateKey(args[3])) return fail("TODAY must be a date key YYYY-MM-DD");
  for (const auto day : gridDays(*month, weeks, hidden, daysFromCivil(*parseDateKey(args[3]))))
    std::puts(toDateKey(day).c_str());
  return 0;
}

}  // namespace tessaly::tools
