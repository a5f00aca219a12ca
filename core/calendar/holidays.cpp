#include "calendar/holidays.h"

#include <map>

#include "calendar/date_key.h"

namespace tessaly::calendar {
namespace {

// A rest range includes both ends.
struct RestRange {
  const char* first;
  const char* last;
  const char* name;
};

struct HolidayYear {
  int year;
  std::initializer_list<RestRange> rest;
  std::initializer_list<const char*> work;
};

const HolidayYear kHolidayYears[] = {
    {2025,
     {{"2025-01-01", "2025-01-01", "元旦"},
      {"2025-01-28", "2025-02-04", "春节"},
      {"2025-04-04", "2025-04-06", "清明节"},
      {"2025-05-01", "2025-05-05", "劳动节"},
      {"2025-05-31", "2025-06-02", "端午节"},
      {"2025-10-01", "2025-10-08", "国庆节·中秋"}},
     {"2025-01-26", "2025-02-08", "2025-04-27", "2025-09-28", "2025-10-11"}},
    {2026,
     {{"2026-01-01", "2026-01-03", "元旦"},
      {"2026-02-15", "2026-02-23", "春节"},
      {"2026-04-04", "2026-04-06", "清明节"},
      {"2026-05-01", "2026-05-05", "劳动节"},
      {"2026-06-19", "2026-06-21", "端午节"},
      {"2026-09-25", "2026-09-27", "中秋节"},
      {"2026-10-01", "2026-10-07", "国庆节"}},
     {"2026-01-04", "2026-02-14", "2026-02-28", "2026-05-09", "2026-09-20", "2026-10-10"}},
};

// One year's table: date key to rest-day name, date key to working-day name.
struct YearMarks {
  std::map<std::string, std::string, std::less<>> rest;
  std::map<std::string, std::string, std::less<>> work;
};

// Built once from the ranges above; read-only afterwards, so threads may share it.
const std::map<int, YearMarks>& marksByYear() {
  static const std::map<int, YearMarks> table = [] {
    std::map<int, YearMarks> t;
    for (const auto& y : kHolidayYears) {
      auto& marks = t[y.year];
      for (const auto& r : y.rest) {
        const auto days = dayDiff(r.last, r.first).value_or(-1);
        for (std::int64_t i = 0; i <= days; ++i) marks.rest[*addDays(r.first, i)] = r.name;
      }
      for (const char* w : y.work) marks.work[w] = "补班";
    }
    return t;
  }();
  return table;
}

}  // namespace

std::optional<HolidayMark> holidayMark(std::string_view dateKey) {
  if (!isValidDateKey(dateKey)) return std::nullopt;
  const int year = parseDateKey(dateKey)->year;
  const auto& table = marksByYear();
  const auto y = table.find(year);
  if (y == table.end()) return std::nullopt;
  if (auto r = y->second.rest.find(dateKey); r != y->second.rest.end())
    return HolidayMark{"rest", r->second};
  if (auto w = y->second.work.find(dateKey); w != y->second.work.end())
    return HolidayMark{"work", w->second};
  return std::nullopt;
}

}  // namespace tessaly::calendar
