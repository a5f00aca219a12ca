// The WebAssembly boundary for the Chinese calendar. Records cross as JSON text; nothing throws
// across it: a malformed argument or a day outside the covered years gives an empty text, which
// web/src/core/lunar.ts turns into null. A month grid is one call (lunarGridCells), never one
// call per cell.

#include <emscripten/bind.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "calendar/date_key.h"
#include "calendar/day_info.h"
#include "calendar/holidays.h"
#include "calendar/lunar.h"

namespace {

using namespace tessaly::calendar;
using Json = nlohmann::ordered_json;

std::optional<CivilDate> validDate(const std::string& key) {
  if (!isValidDateKey(key)) return std::nullopt;
  return parseDateKey(key);
}

std::string dayLabelJson(const std::string& infoJson, bool fuFirstDayOnly,
                         const std::string& dateKey) {
  const auto info = dayInfoFromJson(infoJson);
  if (!info) return {};
  const auto label = dayLabel(*info, {fuFirstDayOnly, validDate(dateKey)});
  return Json{{"text", label.text}, {"kind", label.kind}}.dump();
}

std::string lunarDayTextJson(const std::string& infoJson) {
  const auto info = dayInfoFromJson(infoJson);
  return info ? lunarDayText(*info) : std::string();
}

std::string holidayMarkJson(const std::string& key) {
  const auto mark = holidayMark(key);
  return mark ? Json{{"kind", mark->kind}, {"name", mark->name}}.dump() : std::string();
}

std::string lunarDateJson(const std::string& key) {
  const auto date = validDate(key);
  const auto lunar = date ? lunarDate(*date) : std::nullopt;
  if (!lunar) return {};
  return Json{{"year", lunar->year}, {"month", lunar->month}, {"day", lunar->day}}.dump();
}

std::string lunarMonthDayTextOrEmpty(const std::string& key) {
  const auto date = validDate(key);
  return date ? lunarMonthDayText(*date).value_or("") : std::string();
}

std::string gridCellsFrom(const std::string& firstKey, double count) {
  if (!std::isfinite(count) || count < 0 || count > 1000) return {};
  return gridCellsJson(firstKey, static_cast<int>(count));
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_lunar) {
  using emscripten::function;
  function(
      "lunarDayInfo", +[](const std::string& key) { return dayInfoRecordJson(key); });
  function("lunarDayLabel", &dayLabelJson);
  function("lunarDayText", &lunarDayTextJson);
  function("lunarHolidayMark", &holidayMarkJson);
  function("lunarDate", &lunarDateJson);
  function("lunarMonthDayText", &lunarMonthDayTextOrEmpty);
  function(
      "lunarGridCells", +[](const std::string& keysJson) { return gridCellsJson(keysJson); });
  function("lunarGridCellsFrom", &gridCellsFrom);
}
