#include "input/smart_input.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "calendar/date_key.h"
#include "input/text.h"

namespace tessaly::input {
namespace {

using calendar::CivilDate;

// Every Chinese numeral is three bytes in UTF-8.
constexpr std::size_t kNumeralBytes = 3;

struct Numeral {
  std::string_view text;
  int value;  // 10 for 十
};

constexpr std::array<Numeral, 12> kNumerals{{{"零", 0},
                                             {"一", 1},
                                             {"二", 2},
                                             {"两", 2},
                                             {"三", 3},
                                             {"四", 4},
                                             {"五", 5},
                                             {"六", 6},
                                             {"七", 7},
                                             {"八", 8},
                                             {"九", 9},
                                             {"十", 10}}};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool startsWithAt(std::string_view text, std::size_t pos, std::string_view prefix) {
  return pos <= text.size() && text.substr(pos).starts_with(prefix);
}

// The value of the numeral at `pos`, or -1.
int numeralAt(std::string_view text, std::size_t pos) {
  // Every numeral is a three-byte character: its lead byte is 1110xxxx.
  if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xF0) != 0xE0) return -1;
  for (const auto& n : kNumerals)
    if (startsWithAt(text, pos, n.text)) return n.value;
  return -1;
}

// A number written at `pos`: a whole run of ASCII digits or a whole run of Chinese numerals,
// never a piece of a longer one.
struct NumberToken {
  std::size_t end = 0;
  std::optional<int> value;  // absent when the run names no number
  bool numerals = false;
  std::size_t length = 0;  // digits or numerals in the run
};

std::optional<NumberToken> numberAt(std::string_view text, std::size_t pos, std::size_t maxDigits,
                                    std::size_t maxNumerals) {
  if (pos < text.size() && isDigit(text[pos])) {
    if (pos > 0 && isDigit(text[pos - 1])) return std::nullopt;
    std::size_t end = pos;
    while (end < text.size() && isDigit(text[end])) ++end;
    if (end - pos > maxDigits) return std::nullopt;
    return NumberToken{end, parseChineseNumber(text.substr(pos, end - pos)), false, end - pos};
  }
  if (numeralAt(text, pos) < 0) return std::nullopt;
  if (pos >= kNumeralBytes && numeralAt(text, pos - kNumeralBytes) >= 0) return std::nullopt;
  std::size_t end = pos;
  while (numeralAt(text, end) >= 0) end += kNumeralBytes;
  const std::size_t count = (end - pos) / kNumeralBytes;
  if (count > maxNumerals) return std::nullopt;
  return NumberToken{end, parseChineseNumber(text.substr(pos, end - pos)), true, count};
}

// A whole run of 1 to `maxDigits` ASCII digits at `pos`.
std::optional<NumberToken> digitsAt(std::string_view text, std::size_t pos, std::size_t maxDigits) {
  if (pos >= text.size() || !isDigit(text[pos])) return std::nullopt;
  return numberAt(text, pos, maxDigits, 0);
}

// The first of `words` at `pos`; its length, or 0.
template <std::size_t N>
std::size_t oneOfAt(std::string_view text, std::size_t pos,
                    const std::array<std::string_view, N>& words) {
  for (const auto w : words)
    if (startsWithAt(text, pos, w)) return w.size();
  return 0;
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Text of a form's shape at some place; `days` is absent when the text names no usable date
// (30 February, 400 days later), and then the form finds nothing at all.
struct DateMatch {
  Span span;
  std::optional<std::int64_t> days;
};

std::optional<std::int64_t> realDate(int year, int month, int day) {
  if (!calendar::isValidCivil(year, month, day)) return std::nullopt;
  return calendar::daysFromCivil(year, month, day);
}

// Date keys carry four-digit years; a date beyond them is no date.
std::optional<std::int64_t> keyableDay(std::int64_t days) {
  const int year = calendar::civilFromDays(days).year;
  if (year < 0 || year > 9999) return std::nullopt;
  return days;
}

constexpr std::array<std::string_view, 4> kYearSeparators{"年", "-", "/", "."};
constexpr std::array<std::string_view, 4> kMonthSeparators{"月", "-", "/", "."};
constexpr std::array<std::string_view, 2> kDaySuffixes{"日", "号"};

std::optional<DateMatch> fullDateAt(std::string_view text, std::size_t pos, const CivilDate&) {
  const auto year = digitsAt(text, pos, 4);
  if (!year || year->length != 4) return std::nullopt;
  std::size_t at = year->end;
  std::size_t len = oneOfAt(text, at, kYearSeparators);
  if (len == 0) return std::nullopt;
  const auto month = digitsAt(text, at + len, 2);
  if (!month) return std::nullopt;
  at = month->end;
  len = oneOfAt(text, at, kMonthSeparators);
  if (len == 0) return std::nullopt;
  const auto day = digitsAt(text, at + len, 2);
  if (!day) return std::nullopt;
  const std::size_t end = day->end + oneOfAt(text, day->end, kDaySuffixes);
  return DateMatch{{pos, end}, realDate(*year->value, *month->value, *day->value)};
}

std::optional<DateMatch> monthDayAt(std::string_view text, std::size_t pos,
                                    const CivilDate& today) {
  const auto month = digitsAt(text, pos, 2);
  if (!month || !startsWithAt(text, month->end, "月")) return std::nullopt;
  const auto day = digitsAt(text, month->end + std::string_view("月").size(), 2);
  if (!day) return std::nullopt;
  const std::size_t suffix = oneOfAt(text, day->end, kDaySuffixes);
  if (suffix == 0) return std::nullopt;
  return DateMatch{{pos, day->end + suffix}, realDate(today.year, *month->value, *day->value)};
}

std::optional<DateMatch> daysLaterAt(std::string_view text, std::size_t pos,
                                     const CivilDate& today) {
  const auto n = numberAt(text, pos, 3, 3);
  if (!n || !startsWithAt(text, n->end, "天后")) return std::nullopt;
  const Span span{pos, n->end + std::string_view("天后").size()};
  if (!n->value || *n->value < 1 || *n->value > 365) return DateMatch{span, std::nullopt};
  return DateMatch{span, keyableDay(calendar::daysFromCivil(today) + *n->value)};
}

std::optional<DateMatch> relativeDayAt(std::string_view text, std::size_t pos,
                                       const CivilDate& today) {
  struct Word {
    std::string_view text;
    int offset;
  };
  static constexpr Word kWords[] = {{"今天", 0}, {"明天", 1}, {"大后天", 3}, {"后天", 2}};
  for (const auto& w : kWords) {
    if (!startsWithAt(text, pos, w.text)) continue;
    return DateMatch{{pos, pos + w.text.size()},
                     keyableDay(calendar::daysFromCivil(today) + w.offset)};
  }
  return std::nullopt;
}

std::optional<DateMatch> weekdayAt(std::string_view text, std::size_t pos, const CivilDate& today) {
  static constexpr std::array<std::string_view, 3> kWeekWords{"周", "星期", "礼拜"};
  struct Day {
    std::string_view text;
    int position;  // Monday 0 … Sunday 6
  };
  static constexpr Day kDays[] = {{"一", 0}, {"二", 1}, {"三", 2}, {"四", 3},
                                  {"五", 4}, {"六", 5}, {"日", 6}, {"天", 6}};
  std::size_t at = pos;
  const bool next = startsWithAt(text, at, "下");
  if (next) at += std::string_view("下").size();
  const std::size_t word = oneOfAt(text, at, kWeekWords);
  if (word == 0) return std::nullopt;
  at += word;
  for (const auto& d : kDays) {
    if (!startsWithAt(text, at, d.text)) continue;
    const std::int64_t todayDays = calendar::daysFromCivil(today);
    const int p = calendar::isoWeekday(todayDays) - 1;
    const std::int64_t monday = todayDays - p;
    const std::int64_t target = monday + d.position + (next || d.position < p ? 7 : 0);
    return DateMatch{{pos, at + d.text.size()}, keyableDay(target)};
  }
  return std::nullopt;
}

std::optional<DateMatch> compactDigitsAt(std::string_view text, std::size_t pos,
                                         const CivilDate& today) {
  const auto run = digitsAt(text, pos, 4);
  if (!run || run->length < 3) return std::nullopt;
  const int month = *run->value / 100;
  const int day = *run->value % 100;
  const Span span{pos, run->end};
  if (month < 1 || month > 12) return DateMatch{span, std::nullopt};
  return DateMatch{span, realDate(today.year, month, day)};
}

using DateForm = std::optional<DateMatch> (*)(std::string_view, std::size_t, const CivilDate&);

constexpr DateForm kDateForms[] = {&fullDateAt,    &monthDayAt, &daysLaterAt,
                                   &relativeDayAt, &weekdayAt,  &compactDigitsAt};

// The first place where a form's shape stands, whether or not it names a usable value.
template <typename Form, typename... Rest>
auto firstOccurrence(std::string_view text, Form form, const Rest&... rest)
    -> decltype(form(text, 0, rest...)) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (auto m = form(text, pos, rest...)) return m;
  }
  return std::nullopt;
}

std::optional<DateMatch> findDate(std::string_view text, const CivilDate& today) {
  for (const auto form : kDateForms) {
    if (auto m = firstOccurrence(text, form, today); m && m->days) return m;
  }
  return std::nullopt;
}

// Period words, longer ones first so that 晚上 is not read as 晚 followed by 上.
struct Period {
  std::string_view text;
  bool afternoon;  // an hour below 12 gets 12 added
  bool night;      // hour 12 is midnight
};

constexpr Period kPeriods[] = {
    {"凌晨", false, false}, {"早上", false, false}, {"上午", false, false},
    {"中午", true, false},  {"下午", true, false},  {"傍晚", true, false},
    {"晚上", true, true},   {"早", false, false},   {"晚", true, true},
};

struct PeriodMatch {
  std::size_t begin;
  const Period* period;
};

// The period word standing before `pos`, with blanks allowed in between.
std::optional<PeriodMatch> periodBefore(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (const std::size_t len = spaceEndingAt(text, end)) end -= len;
  for (const auto& p : kPeriods) {
    if (p.text.size() <= end && text.substr(end - p.text.size(), p.text.size()) == p.text)
      return PeriodMatch{end - p.text.size(), &p};
  }
  return std::nullopt;
}

// As DateMatch: `clock` is absent when the text found is no time of day.
struct TimeMatch {
  struct Clock {
    int hour = 0;
    int minute = 0;
  };
  Span span;
  std::optional<Clock> clock;
};

std::optional<TimeMatch> timeWithPeriod(std::string_view text, std::size_t pos, std::size_t end,
                                        std::optional<int> hour, std::optional<int> minute) {
  const auto period = periodBefore(text, pos);
  const Span span{period ? period->begin : pos, end};
  if (!hour || *hour < 0 || *hour > 23 || !minute || *minute < 0 || *minute > 59)
    return TimeMatch{span, std::nullopt};
  int h = *hour;
  if (period && period->period->afternoon && h < 12) h += 12;
  if (period && period->period->night && h == 12) h = 0;
  return TimeMatch{span, TimeMatch::Clock{h, *minute}};
}

std::optional<TimeMatch> clockAt(std::string_view text, std::size_t pos) {
  const auto hour = digitsAt(text, pos, 2);
  if (!hour) return std::nullopt;
  std::size_t colon = 0;
  if (startsWithAt(text, hour->end, ":")) colon = 1;
  if (startsWithAt(text, hour->end, "：")) colon = std::string_view("：").size();
  if (colon == 0) return std::nullopt;
  const auto minute = digitsAt(text, hour->end + colon, 2);
  if (!minute || minute->length != 2) return std::nullopt;
  return timeWithPeriod(text, pos, minute->end, hour->value, minute->value);
}

std::optional<TimeMatch> chineseTimeAt(std::string_view text, std::size_t pos) {
  const auto hour = numberAt(text, pos, 2, 3);
  if (!hour || !startsWithAt(text, hour->end, "点")) return std::nullopt;
  std::size_t end = hour->end + std::string_view("点").size();
  std::optional<int> minute = 0;
  if (startsWithAt(text, end, "半")) {
    minute = 30;
    end += std::string_view("半").size();
  } else if (const auto m = numberAt(text, end, 2, 3)) {
    const bool unit = startsWithAt(text, m->end, "分");
    // "3点一起" is three o'clock and 一起: a lone numeral is minutes only before 分.
    const bool lone = m->numerals && m->length == 1 && m->value != 10;
    if (!lone || unit) {
      minute = m->value;
      end = m->end + (unit ? std::string_view("分").size() : 0);
    }
  } else if (end < text.size() && (isDigit(text[end]) || numeralAt(text, end) >= 0)) {
    // Too many digits or numerals after 点 to be minutes.
    minute = std::nullopt;
  }
  return timeWithPeriod(text, pos, end, hour->value, minute);
}

std::optional<TimeMatch> findTime(std::string_view text) {
  if (auto m = firstOccurrence(text, &clockAt); m && m->clock) return m;
  if (auto m = firstOccurrence(text, &chineseTimeAt); m && m->clock) return m;
  return std::nullopt;
}

std::string removeSpan(std::string_view text, Span span) {
  std::string out(text.substr(0, span.begin));
  out.append(text.substr(span.end));
  return out;
}

std::string clockText(int hour, int minute) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  return buf;
}

}  // namespace

std::optional<int> parseChineseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (isDigit(text[0])) {
    if (text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  if (text.size() % kNumeralBytes != 0 || text.size() > 3 * kNumeralBytes) return std::nullopt;
  int values[3];
  const std::size_t count = text.size() / kNumeralBytes;
  std::size_t tens = count;  // index of 十, if any
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = numeralAt(text, i * kNumeralBytes);
    if (values[i] < 0) return std::nullopt;
    if (values[i] == 10) {
      if (tens != count) return std::nullopt;
      tens = i;
    }
  }
  if (tens == count) {
    // One or two numerals read digit by digit: 一五 is 15.
    if (count > 2) return std::nullopt;
    return count == 1 ? values[0] : values[0] * 10 + values[1];
  }
  // [units] 十 [units]: 十 is 10, 十二 is 12, 二十 is 20, 二十三 is 23.
  if (tens > 1 || count - tens > 2) return std::nullopt;
  const int high = tens == 1 ? values[0] : 1;
  const int low = tens + 1 < count ? values[tens + 1] : 0;
  return high * 10 + low;
}

SmartInput parseSmartInput(std::string_view text, const CivilDate& today) {
  SmartInput result;
  result.text = std::string(text);
  std::string rest(text);
  if (const auto date = findDate(rest, today)) {
    result.date = calendar::toDateKey(*date->days);
    rest = removeSpan(rest, date->span);
  }
  if (const auto time = findTime(rest)) {
    result.time = clockText(time->clock->hour, time->clock->minute);
    rest = removeSpan(rest, time->span);
  }
  if (result.found()) result.text = collapseSpaces(rest);
  return result;
}

std::string smartInputJson(const SmartInput& result) {
  nlohmann::ordered_json out;
  out["date"] = result.date ? nlohmann::ordered_json(*result.date) : nullptr;
  out["time"] = result.time ? nlohmann::ordered_json(*result.time) : nullptr;
  out["text"] = result.text;
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tessaly::input
