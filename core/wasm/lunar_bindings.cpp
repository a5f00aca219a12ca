// The WebAssembly boundary for the Chinese calendar. Records cross as JSON text; answers follow
// core/wasm/result.h (a malformed argument or a day outside the covered years is an error). A
// month grid is one call (lunarGridCells), never one call per cell.

#include <emscripten/bind.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "calendar/date_key.h"
#include "calendar/day_info.h"
#include "calendar/holidays.h"
#include "calendar/lunar.h"
#include "wasm/result.h"

namespace {

using namespace tessaly::calendar;
using Json = nlohmann::ordered_json;
using tessaly::wasm::error;
using tessaly::wasm::ok;
using tessaly::wasm::okJson;

constexpr const char* kNoDay = "not a date key of the covered years";
constexpr const char* kNoInfo = "not a day's information";

// The core's calendar functions give an empty text for what they cannot answer.
std::string okOrError(const std::string& jsonText, const char* why) {
  return jsonText.empty() ? error(why) : okJson(jsonText);
}

std::optional<CivilDate> validDate(const std::string& key) {
  if (!isValidDateKey(key)) return std::nullopt;
  return parseDateKey(key);
}

std::string dayLabelJson(const std::string& infoJson, bool fuFirstDayOnly,
                         const std::string& dateKey) {
  const auto info = dayInfoFromJson(infoJson);
  if (!info) return error(kNoInfo);
  const auto label = dayLabel(*info, {fuFirstDayOnly, validDate(dateKey)});
  return ok(nlohmann::json{{"text", label.text}, {"kind", label.kind}});
}

std::string lunarDayTextJson(const std::string& infoJson) {
  const auto info = dayInfoFromJson(infoJson);
  return info ? ok(lunarDayText(*info)) : error(kNoInfo);
}

// null for a day without a mark, also a day of a year the table does not hold.
std::string holidayMarkJson(const std::string& key) {
  if (!validDate(key)) return error(kNoDay);
  const auto mark = holidayMark(key);
  return ok(mark ? nlohmann::json{{"kind", mark->kind}, {"name", mark->name}}
                 : nlohmann::json(nullptr));
}

// The table's version and the years it covers.
std::string holidayTableInfo() {
  const auto table = currentHolidayTable();
  return ok(nlohmann::json{{"version", table->version}, {"years", table->years}});
}

// Makes a newer table (the text form of calendar/holidays.h) the one in use: {installed: false}
// when it is not newer than the current one; an error names the first bad line.
std::string installHolidayTableJson(const std::string& text) {
  const auto result = installHolidayTable(text);
  if (const auto* bad = std::get_if<HolidayTableError>(&result))
    return error("line " + std::to_string(bad->line) + ": " + bad->message);
  return ok(
      nlohmann::json{{"installed", std::get<HolidayInstall>(result) == HolidayInstall::Installed},
                     {"version", currentHolidayTable()->version}});
}

std::string lunarDateJson(const std::string& key) {
  const auto date = validDate(key);
  const auto lunar = date ? lunarDate(*date) : std::nullopt;
  if (!lunar) return error(kNoDay);
  return ok(nlohmann::json{{"year", lunar->year}, {"month", lunar->month}, {"day", lunar->day}});
}

std::string lunarMonthDayTextOrEmpty(const std::string& key) {
  const auto date = validDate(key);
  const auto text = date ? lunarMonthDayText(*date) : std::nullopt;
  return text ? ok(*text) : error(kNoDay);
}

std::string gridCellsFrom(const std::string& firstKey, double count) {
  if (!std::isfinite(count) || count < 0 || count > 1000) return error("count out of range");
  return okOrError(gridCellsJson(firstKey, static_cast<int>(count)), kNoDay);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_lunar) {
  using emscripten::function;
  function(
      "lunarDayInfo",
      +[](const std::string& key) { return okOrError(dayInfoRecordJson(key), kNoDay); });
  function("lunarDayLabel", &dayLabelJson);
  function("lunarDayText", &lunarDayTextJson);
  function("lunarHolidayMark", &holidayMarkJson);
  function("holidayTableInfo", &holidayTableInfo);
  function("installHolidayTable", &installHolidayTableJson);
  function("lunarDate", &lunarDateJson);
  function("lunarMonthDayText", &lunarMonthDayTextOrEmpty);
  function(
      "lunarGridCells", +[](const std::string& keysJson) {
        return okOrError(gridCellsJson(keysJson), "not a list of date keys of the covered years");
      });
  function("lunarGridCellsFrom", &gridCellsFrom);
}
