// The Chinese-calendar facts of one Gregorian day as the views read them (DayInfo), the one label
// a calendar cell shows (dayLabel), the lunar day text, and a whole grid's labels in one call.
//
//   dayInfo({2025, 10, 6}) -> lunarMonth "八", lunarDay "十五", lunarFestivals {"中秋节"},
//                             ganzhiYear "乙巳", ...
//   dayLabel(dayInfo({2025, 7, 7}), {})  -> {"七七事变", "festival"}  (小暑 the same day shows
//                                           only in the almanac panel)
//   lunarDayText(dayInfo({2025, 7, 25})) -> "闰六月"                  (first day of a month)
//
// A DayInfo is made afresh on each call from its year's facts (lunar.h), which are computed once
// and shared by every thread: what is left per day is table look-ups, integer arithmetic and the
// strings the result holds, about as cheap as copying a kept DayInfo would be.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/civil.h"
#include "calendar/lunar.h"

namespace tessaly::calendar {

struct DayInfo {
  std::string lunarMonth;  // "正" … "腊", "闰六"
  std::string lunarDay;    // "初一" … "三十"
  std::string jieQi;       // the solar term of the day, or empty
  std::vector<std::string> solarFestivals;
  std::vector<std::string> lunarFestivals;
  std::string fu;        // "初伏", "中伏", "末伏" or empty
  std::string memorial;  // commemoration day or empty
  std::vector<std::string> yi;
  std::vector<std::string> ji;
  std::string ganzhiYear;
  std::string ganzhiMonth;
  std::string ganzhiDay;
  std::string chong;

  friend bool operator==(const DayInfo&, const DayInfo&) = default;
};

// Absent for an invalid date or a year outside kFirstLunarYear..kLastLunarYear.
std::optional<DayInfo> dayInfo(const CivilDate& date);

struct DayLabel {
  std::string text;
  std::string kind;  // "festival", "jieqi", "fu" or empty

  friend bool operator==(const DayLabel&, const DayLabel&) = default;
};

struct DayLabelOptions {
  // Show a fu period's name on its first day only (grid cells, week strip, day panel). Needs the
  // date, to look at the day before; without a date the option has no effect.
  bool fuFirstDayOnly = false;
  std::optional<CivilDate> date;
};

// By the first rule that applies: commemoration, Gregorian festival, lunar festival, solar term,
// fu period; else empty.
DayLabel dayLabel(const DayInfo& info, const DayLabelOptions& options = {});

// The lunar day name, except on the first day of a month: the month name and "月" (正月, 闰六月).
std::string lunarDayText(const DayInfo& info);

// --- JSON forms, shared by the WebAssembly boundary and the tools ---------------------------

// A DayInfo as a JSON object with its fields in declaration order.
std::string dayInfoToJson(const DayInfo& info);
// The inverse; absent for text that is not such an object.
std::optional<DayInfo> dayInfoFromJson(std::string_view text);

// {"date", every DayInfo field, "lunarYear", "lunarMonthNumber" (negative for a leap month),
// "lunarDayNumber"} of a date key; empty text for a malformed key or a day out of range.
std::string dayInfoRecordJson(std::string_view dateKey);

// The cells of a calendar grid in one call: a JSON array with, per date key, {"date", "label",
// "kind", "lunarDayText", "holiday"} where the label follows the first-day rule for fu periods and
// "holiday" is {"kind", "name"} or null. Input: a JSON array of date keys. Empty text when the
// input is not such an array or names a day out of range.
std::string gridCellsJson(std::string_view dateKeysJson);
// The same for `count` consecutive days from `firstKey` (count 0..1000).
std::string gridCellsJson(std::string_view firstKey, int count);

}  // namespace tessaly::calendar
