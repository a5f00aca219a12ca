/*
 * Builds the per-day calendar record for the interface and converts it to and from JSON. dayInfo
 * asks lunarDayFacts for a date's lunar facts, and computeDayInfo fills a DayInfo from them
 * together with the festival, memorial and almanac lookups. dayLabel then picks the one label a
 * cell shows, by a fixed priority. The public entry points that take date keys first require a key
 * naming a real date. They report any failure as an empty string or an absent result.
 */
#include "calendar/day_info.h"

#include <nlohmann/json.hpp>

#include "calendar/almanac.h"
#include "calendar/date_key.h"
#include "calendar/festivals.h"
#include "calendar/holidays.h"

namespace tessaly::calendar {
namespace {

using Json = nlohmann::ordered_json;

DayInfo computeDayInfo(const CivilDate& date, const LunarDayFacts& facts) {
  static constexpr const char* kFuNames[] = {"初伏", "中伏", "末伏"};
  const std::int64_t day = daysFromCivil(date);
  DayInfo info;
  info.lunarMonth = lunarMonthName(facts.date.month);
  info.lunarDay = lunarDayName(facts.date.day);
  info.jieQi = solarTermName(facts.solarTerm);
  info.solarFestivals = solarFestivals(date);
  info.lunarFestivals = lunarFestivals(facts.date, facts.lastDayOfYear);
  if (facts.fu >= 0) info.fu = kFuNames[facts.fu];
  info.memorial = memorialOf(date.month, date.day);
  // One sexagenary day number feeds the almanac, the day's name and chong, so all three agree.
  const int dayNumber = sexagenaryDay(day);
  auto almanac = almanacOf(facts.monthSexagenary, dayNumber);
  info.yi = std::move(almanac.yi);
  info.ji = std::move(almanac.ji);
  info.ganzhiYear = sexagenaryName(sexagenaryOfLunarYear(facts.date.year));
  info.ganzhiMonth = sexagenaryName(facts.monthSexagenary);
  info.ganzhiDay = sexagenaryName(dayNumber);
  info.chong = chongOf(dayNumber);
  return info;
}

// ordered_json keeps insertion order, so the dumped text lists the fields in exactly this order.
Json toJson(const DayInfo& info) {
  Json j = Json::object();
  j["lunarMonth"] = info.lunarMonth;
  j["lunarDay"] = info.lunarDay;
  j["jieQi"] = info.jieQi;
  j["solarFestivals"] = info.solarFestivals;
  j["lunarFestivals"] = info.lunarFestivals;
  j["fu"] = info.fu;
  j["memorial"] = info.memorial;
  j["yi"] = info.yi;
  j["ji"] = info.ji;
  j["ganzhiYear"] = info.ganzhiYear;
  j["ganzhiMonth"] = info.ganzhiMonth;
  j["ganzhiDay"] = info.ganzhiDay;
  j["chong"] = info.chong;
  return j;
}

// False when the field is missing or not a string; `out` is then left untouched.
bool readText(const Json& j, const char* name, std::string& out) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Clears `out` first. One non-string item fails the whole list and leaves `out` partly filled.
bool readList(const Json& j, const char* name, std::vector<std::string>& out) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_array()) return false;
  out.clear();
  for (const auto& item : *it) {
    if (!item.is_string()) return false;
    out.push_back(item.get<std::string>());
  }
  return true;
}

// Checks validity before parsing, so a rolled-over key such as "2025-02-30" is rejected rather
// than moved to 2 March.
std::optional<CivilDate> validDate(std::string_view key) {
  if (!isValidDateKey(key)) return std::nullopt;
  return parseDateKey(key);
}

// Appends a JSON string literal. The texts here are the calendar's own names, but quotes,
// backslashes and control characters are escaped all the same.
void appendString(std::string& out, std::string_view text) {
  out += '"';
  // Bytes of 0x80 and above pass through unchanged, so UTF-8 names stay intact.
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
}

// One grid cell. Written by hand rather than through a JSON document: a grid is the hottest call
// of the interface, and this keeps it to a few microseconds per cell in WebAssembly.
bool appendGridCell(std::string& out, const CivilDate& date) {
  // A day without lunar facts fails this cell, and the caller then drops the whole grid.
  const auto info = dayInfo(date);
  if (!info) return false;
  // With fuFirstDayOnly and a date, a fu name labels only the first day of its run (see dayLabel).
  const auto label = dayLabel(*info, {.fuFirstDayOnly = true, .date = date});
  const std::string key = toDateKey(date);
  out += "{\"date\":";
  appendString(out, key);
  out += ",\"label\":";
  appendString(out, label.text);
  out += ",\"kind\":";
  appendString(out, label.kind);
  out += ",\"lunarDayText\":";
  appendString(out, lunarDayText(*info));
  out += ",\"holiday\":";
  // A day without a holiday mark gets a JSON null rather than an empty object.
  if (const auto mark = holidayMark(key)) {
    out += "{\"kind\":";
    appendString(out, mark->kind);
    out += ",\"name\":";
    appendString(out, mark->name);
    out += '}';
  } else {
    out += "null";
  }
  out += '}';
  return true;
}

std::string gridOf(const std::vector<CivilDate>& dates) {
  std::string out = "[";
  // The reserve is only a size estimate per cell; the string still grows past it if needed.
  out.reserve(dates.size() * 110 + 2);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    if (i > 0) out += ',';
    // One failing cell discards everything built so far and returns an empty string, not "[]".
    if (!appendGridCell(out, dates[i])) return {};
  }
  out += ']';
  return out;
}

}  // namespace

std::optional<DayInfo> dayInfo(const CivilDate& date) {
  const auto facts = lunarDayFacts(date);
  if (!facts) return std::nullopt;
  return computeDayInfo(date, *facts);
}

DayLabel dayLabel(const DayInfo& info, const DayLabelOptions& options) {
  // Priority: memorial, then the first solar festival, the first lunar festival, the solar term,
  // and finally fu. A day with none of these gets an empty label.
  if (!info.memorial.empty()) return {info.memorial, "festival"};
  if (!info.solarFestivals.empty()) return {info.solarFestivals.front(), "festival"};
  if (!info.lunarFestivals.empty()) return {info.lunarFestivals.front(), "festival"};
  if (!info.jieQi.empty()) return {info.jieQi, "jieqi"};
  if (!info.fu.empty()) {
    if (options.fuFirstDayOnly && options.date) {
      // If the previous day has the same fu name, this is not the first day of the run, so the
      // label is empty.
      if (fuOf(civilFromDays(daysFromCivil(*options.date) - 1)) == info.fu) return {};
    }
    return {info.fu, "fu"};
  }
  return {};
}

std::string lunarDayText(const DayInfo& info) {
  // On the day named "初一" the cell shows the month name plus "月" instead of the day name.
  if (info.lunarDay == "初一") return info.lunarMonth + "月";
  return info.lunarDay;
}

std::string dayInfoToJson(const DayInfo& info) {
  return toJson(info).dump();
}

std::optional<DayInfo> dayInfoFromJson(std::string_view text) {
  // The parser is called without exceptions: bad text yields a discarded value instead of
  // throwing.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  DayInfo info;
  // Every field is required and must have the right type; && stops at the first failure. Keys
  // outside this set are ignored.
  const bool ok =
      readText(j, "lunarMonth", info.lunarMonth) && readText(j, "lunarDay", info.lunarDay) &&
      readText(j, "jieQi", info.jieQi) && readList(j, "solarFestivals", info.solarFestivals) &&
      readList(j, "lunarFestivals", info.lunarFestivals) && readText(j, "fu", info.fu) &&
      readText(j, "memorial", info.memorial) && readList(j, "yi", info.yi) &&
      readList(j, "ji", info.ji) && readText(j, "ganzhiYear", info.ganzhiYear) &&
      readText(j, "ganzhiMonth", info.ganzhiMonth) && readText(j, "ganzhiDay", info.ganzhiDay) &&
      readText(j, "chong", info.chong);
  if (!ok) return std::nullopt;
  return info;
}

std::string dayInfoRecordJson(std::string_view dateKey) {
  const auto date = validDate(dateKey);
  if (!date) return {};
  const auto info = dayInfo(*date);
  const auto lunar = lunarDate(*date);
  // Both lookups must succeed; otherwise the result is an empty string.
  if (!info || !lunar) return {};
  Json j = Json::object();
  j["date"] = std::string(dateKey);
  const Json fields = toJson(*info);
  // Copies the DayInfo fields after "date" in their serialised order, and then the lunar numbers
  // are appended.
  for (const auto& [name, value] : fields.items()) j[name] = value;
  j["lunarYear"] = lunar->year;
  j["lunarMonthNumber"] = lunar->month;
  j["lunarDayNumber"] = lunar->day;
  return j.dump();
}

std::string gridCellsJson(std::string_view dateKeysJson) {
  const Json keys = Json::parse(dateKeysJson, nullptr, false);
  if (keys.is_discarded() || !keys.is_array()) return {};
  std::vector<CivilDate> dates;
  for (const auto& k : keys) {
    // Any non-string entry or invalid key rejects the whole request with an empty string.
    if (!k.is_string()) return {};
    const auto d = validDate(k.get<std::string>());
    if (!d) return {};
    dates.push_back(*d);
  }
  return gridOf(dates);
}

std::string gridCellsJson(std::string_view firstKey, int count) {
  const auto first = validDate(firstKey);
  // The count is limited to 0..1000; a count of 0 yields "[]".
  if (!first || count < 0 || count > 1000) return {};
  std::vector<CivilDate> dates;
  const std::int64_t start = daysFromCivil(*first);
  // Consecutive days go through day numbers, so month and year ends need no special case.
  for (int i = 0; i < count; ++i) dates.push_back(civilFromDays(start + i));
  return gridOf(dates);
}

}  // namespace tessaly::calendar
