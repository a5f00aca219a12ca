#include "input/smart_input.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "calendar/date_key.h"
#include "calendar/lunar.h"
#include "input/text.h"
#include "tasks/task_order.h"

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

bool endsWithAt(std::string_view text, std::size_t end, std::string_view suffix) {
  return end <= text.size() && text.substr(0, end).ends_with(suffix);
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

// The first of `words` at `pos`; its length, or 0. Where one word begins another, the longer one
// comes first in `words`.
template <std::size_t N>
std::size_t oneOfAt(std::string_view text, std::size_t pos,
                    const std::array<std::string_view, N>& words) {
  for (const auto w : words)
    if (startsWithAt(text, pos, w)) return w.size();
  return 0;
}

template <std::size_t N>
bool oneOfEndsAt(std::string_view text, std::size_t end,
                 const std::array<std::string_view, N>& words) {
  for (const auto w : words)
    if (endsWithAt(text, end, w)) return true;
  return false;
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// ---- Times ----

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

// Characters that make one word with a following 早 or 晚 (早上, 晚上): 今晚, 明早, 每晚, 昨晚,
// 最晚, 提早. Only 今, 明 and 每 name a day the recognition can use; it reads those words itself
// (fusedPeriodTimeAt), so a time behind any of them is read from there or not at all, and half
// of the word is never left behind.
constexpr std::array<std::string_view, 6> kPeriodWordHeads{"今", "明", "每", "昨", "最", "提"};

bool isFusablePeriod(const Period& p) {
  return p.text == "早" || p.text == "晚" || p.text == "早上" || p.text == "晚上";
}

struct PeriodMatch {
  std::size_t begin;
  const Period* period;
  bool fused;  // the period word is the tail of a word such as 今晚
};

// The period word standing before `pos`, with blanks allowed in between.
std::optional<PeriodMatch> periodBefore(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (const std::size_t len = spaceEndingAt(text, end)) end -= len;
  for (const auto& p : kPeriods) {
    if (!endsWithAt(text, end, p.text)) continue;
    const std::size_t begin = end - p.text.size();
    return PeriodMatch{begin, &p, isFusablePeriod(p) && oneOfEndsAt(text, begin, kPeriodWordHeads)};
  }
  return std::nullopt;
}

// Text of a time's shape at some place; `clock` is absent when the text found is no time of
// day (25 o'clock, 70 minutes), and then the form finds nothing at all.
struct TimeMatch {
  struct Clock {
    int hour = 0;
    int minute = 0;
  };
  Span span;
  std::optional<Clock> clock;
};

// Whether a period word fused to the word before it may count for the time: only when the caller
// reads that whole word.
enum class Fused { kRefuse, kAccept };

std::optional<TimeMatch> timeWithPeriod(std::string_view text, std::size_t pos, std::size_t end,
                                        std::optional<int> hour, std::optional<int> minute,
                                        Fused fused) {
  const auto period = periodBefore(text, pos);
  const Span span{period ? period->begin : pos, end};
  if (period && period->fused && fused == Fused::kRefuse) return TimeMatch{span, std::nullopt};
  if (!hour || *hour < 0 || *hour > 23 || !minute || *minute < 0 || *minute > 59)
    return TimeMatch{span, std::nullopt};
  int h = *hour;
  if (period && period->period->afternoon && h < 12) h += 12;
  if (period && period->period->night && h == 12) h = 0;
  return TimeMatch{span, TimeMatch::Clock{h, *minute}};
}

std::optional<TimeMatch> clockAt(std::string_view text, std::size_t pos, Fused fused) {
  const auto hour = digitsAt(text, pos, 2);
  if (!hour) return std::nullopt;
  std::size_t colon = 0;
  if (startsWithAt(text, hour->end, ":")) colon = 1;
  if (startsWithAt(text, hour->end, "：")) colon = std::string_view("：").size();
  if (colon == 0) return std::nullopt;
  const auto minute = digitsAt(text, hour->end + colon, 2);
  if (!minute || minute->length != 2) return std::nullopt;
  return timeWithPeriod(text, pos, minute->end, hour->value, minute->value, fused);
}

// Characters after 整 that make a word with it (整理, 整个, 整天 …): "3点整理房间" keeps 整理.
constexpr std::array<std::string_view, 16> kZhengWordTails{
    "理", "个", "体", "顿", "改", "齐", "洁", "天", "晚", "夜", "套", "合", "修", "容", "治", "装"};

// The end of an o'clock word after 点 at `end`: 钟 (not of 钟声) or 整 (not of 整理 and kin).
std::size_t afterOClock(std::string_view text, std::size_t end) {
  constexpr std::string_view kZhong = "钟";
  constexpr std::string_view kZheng = "整";
  if (startsWithAt(text, end, kZhong) && !startsWithAt(text, end + kZhong.size(), "声"))
    return end + kZhong.size();
  if (startsWithAt(text, end, kZheng) && oneOfAt(text, end + kZheng.size(), kZhengWordTails) == 0)
    return end + kZheng.size();
  return end;
}

std::optional<TimeMatch> chineseTimeAt(std::string_view text, std::size_t pos, Fused fused) {
  const auto hour = numberAt(text, pos, 2, 3);
  if (!hour || !startsWithAt(text, hour->end, "点")) return std::nullopt;
  std::size_t end = hour->end + std::string_view("点").size();
  std::optional<int> minute = 0;
  if (startsWithAt(text, end, "半")) {
    minute = 30;
    end = afterOClock(text, end + std::string_view("半").size());
  } else if (const auto m = numberAt(text, end, 2, 3)) {
    const bool unit = startsWithAt(text, m->end, "分");
    const bool quarter = startsWithAt(text, m->end, "刻");
    // "3点一起" is three o'clock and 一起: a lone numeral is minutes only before 分 or 刻.
    const bool lone = m->numerals && m->length == 1 && m->value != 10;
    if (quarter) {
      minute = m->value && *m->value >= 1 && *m->value <= 3 ? std::optional(*m->value * 15)
                                                            : std::nullopt;
      end = m->end + std::string_view("刻").size();
    } else if (!lone || unit) {
      minute = m->value;
      end = m->end + (unit ? std::string_view("分").size() : 0);
    }
  } else if (end < text.size() && (isDigit(text[end]) || numeralAt(text, end) >= 0)) {
    // Too many digits or numerals after 点 to be minutes.
    minute = std::nullopt;
  } else {
    end = afterOClock(text, end);
  }
  return timeWithPeriod(text, pos, end, hour->value, minute, fused);
}

std::optional<TimeMatch> clockAtRefusingFused(std::string_view text, std::size_t pos) {
  return clockAt(text, pos, Fused::kRefuse);
}

std::optional<TimeMatch> chineseTimeAtRefusingFused(std::string_view text, std::size_t pos) {
  return chineseTimeAt(text, pos, Fused::kRefuse);
}

// The first place where a form's shape stands, whether or not it names a usable value. Every
// form begins with a digit or a Chinese character, never inside a character, so the continuation
// bytes of UTF-8 (10xxxxxx) are passed over.
template <typename Form, typename... Rest>
auto firstOccurrence(std::string_view text, Form form, const Rest&... rest)
    -> decltype(form(text, 0, rest...)) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
    if (auto m = form(text, pos, rest...)) return m;
  }
  return std::nullopt;
}

std::optional<TimeMatch> findTime(std::string_view text) {
  if (auto m = firstOccurrence(text, &clockAtRefusingFused); m && m->clock) return m;
  if (auto m = firstOccurrence(text, &chineseTimeAtRefusingFused); m && m->clock) return m;
  return std::nullopt;
}

// `head` (今, 明 or 每) at `pos`, then 早 晚 早上 or 晚上, blanks, and a real time of day: the
// whole of it, from `pos`. Anything less is no match, so "今晚看电影" loses nothing.
std::optional<TimeMatch> fusedPeriodTimeAt(std::string_view text, std::size_t pos,
                                           std::string_view head) {
  if (!startsWithAt(text, pos, head)) return std::nullopt;
  static constexpr std::array<std::string_view, 4> kFusable{"早上", "晚上", "早", "晚"};
  const std::size_t period = oneOfAt(text, pos + head.size(), kFusable);
  if (period == 0) return std::nullopt;
  std::size_t at = pos + head.size() + period;
  while (const std::size_t len = spaceAt(text, at)) at += len;
  auto m = clockAt(text, at, Fused::kAccept);
  if (!m) m = chineseTimeAt(text, at, Fused::kAccept);
  if (!m || !m->clock) return std::nullopt;
  m->span.begin = pos;
  return m;
}

// ---- Dates ----

// Text of a form's shape at some place; `days` is absent when the text names no usable date
// (30 February, 400 days later), and then the form finds nothing at all.
struct DateMatch {
  Span span;
  std::optional<std::int64_t> days;
  const char* rule = nullptr;     // the repeat rule a 每 form names
  std::optional<TimeMatch> time;  // a time read together with the day word: 明晚8点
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

// The first day on or after `from` whose month and day are these, within the next 12 months.
std::optional<std::int64_t> nextMonthDay(std::int64_t from, int month, int day) {
  const CivilDate today = calendar::civilFromDays(from);
  for (int year = today.year; year <= today.year + 1; ++year) {
    if (const auto d = realDate(year, month, day); d && *d >= from) return keyableDay(*d);
  }
  return std::nullopt;
}

// Years searched for a lunar month with a 30th day before giving up.
constexpr int kLunarSearchYears = 60;

// The first answer of `visit` over the lunar months that end on or after `from`, in order. Leap
// months are skipped: people naming a month mean the ordinary one.
template <typename Visit>
std::optional<std::int64_t> searchLunarMonths(std::int64_t from, Visit visit) {
  const int first = calendar::civilFromDays(from).year;
  std::int64_t lastStart = std::numeric_limits<std::int64_t>::min();
  for (int year = first; year <= first + kLunarSearchYears; ++year) {
    const auto* facts = calendar::lunarYearFacts(year);
    if (facts == nullptr) return std::nullopt;
    // A month across New Year is listed in both Gregorian years.
    for (const auto& m : facts->months) {
      if (m.start <= lastStart) continue;
      lastStart = m.start;
      if (m.leap || m.start + m.days <= from) continue;
      if (const auto day = visit(m)) return day;
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> nextLunarDay(std::int64_t from, int month, int day) {
  return searchLunarMonths(from, [&](const calendar::LunarMonth& m) -> std::optional<std::int64_t> {
    if (m.number != month || m.days < day || m.start + day - 1 < from) return std::nullopt;
    return m.start + day - 1;
  });
}

// The last day of a lunar year (除夕) falling on or after `from`: the eve of a 正月初一.
std::optional<std::int64_t> nextLunarYearEnd(std::int64_t from) {
  return searchLunarMonths(from, [&](const calendar::LunarMonth& m) -> std::optional<std::int64_t> {
    if (m.number != 1 || m.start - 1 < from) return std::nullopt;
    return m.start - 1;
  });
}

constexpr std::array<std::string_view, 2> kLunarWords{"农历", "阴历"};

// Digits right after 农历 are a lunar date, never a Gregorian one.
bool afterLunarWord(std::string_view text, std::size_t pos) {
  return oneOfEndsAt(text, pos, kLunarWords);
}

constexpr std::array<std::string_view, 4> kYearSeparators{"年", "-", "/", "."};
constexpr std::array<std::string_view, 4> kMonthSeparators{"月", "-", "/", "."};
constexpr std::array<std::string_view, 2> kDaySuffixes{"日", "号"};

std::optional<DateMatch> fullDateAt(std::string_view text, std::size_t pos, const CivilDate&) {
  const auto year = digitsAt(text, pos, 4);
  if (!year || year->length != 4 || afterLunarWord(text, pos)) return std::nullopt;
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

// 正 冬 腊, or a number 1 to 12, then 月.
std::optional<std::pair<std::size_t, int>> lunarMonthAt(std::string_view text, std::size_t pos) {
  static constexpr std::pair<std::string_view, int> kNamed[] = {
      {"正月", 1}, {"冬月", 11}, {"腊月", 12}};
  for (const auto& [word, month] : kNamed)
    if (startsWithAt(text, pos, word)) return std::pair{pos + word.size(), month};
  const auto n = numberAt(text, pos, 2, 2);
  if (!n || !n->value || *n->value < 1 || *n->value > 12 || !startsWithAt(text, n->end, "月"))
    return std::nullopt;
  return std::pair{n->end + std::string_view("月").size(), *n->value};
}

// 初一 … 初十, 廿 or 廿一 … 廿九, or a number; the value is absent when it is no day 1 to 30.
std::optional<std::pair<std::size_t, std::optional<int>>> lunarDayAt(std::string_view text,
                                                                     std::size_t pos) {
  // 初 and 廿 take exactly one numeral: 初一一起 is 初一 and 一起.
  static constexpr std::pair<std::string_view, int> kHeads[] = {{"初", 0}, {"廿", 20}};
  for (const auto& [head, base] : kHeads) {
    if (!startsWithAt(text, pos, head)) continue;
    const std::size_t at = pos + head.size();
    const int unit = numeralAt(text, at);
    if (unit < 0) {
      if (base == 0) return std::nullopt;
      return std::pair{at, std::optional(base)};
    }
    const bool ok = unit >= 1 && (base == 0 ? unit <= 10 : unit <= 9);
    return std::pair{at + kNumeralBytes, ok ? std::optional(base + unit) : std::nullopt};
  }
  const auto n = numberAt(text, pos, 2, 3);
  if (!n) return std::nullopt;
  const bool ok = n->value && *n->value >= 1 && *n->value <= 30;
  return std::pair{n->end, ok ? n->value : std::nullopt};
}

std::optional<DateMatch> lunarDateAt(std::string_view text, std::size_t pos,
                                     const CivilDate& today) {
  const std::size_t word = oneOfAt(text, pos, kLunarWords);
  if (word == 0) return std::nullopt;
  const auto month = lunarMonthAt(text, pos + word);
  if (!month) return std::nullopt;
  const auto day = lunarDayAt(text, month->first);
  if (!day) return std::nullopt;
  const Span span{pos, day->first + oneOfAt(text, day->first, kDaySuffixes)};
  if (!day->second) return DateMatch{span, std::nullopt};
  return DateMatch{span, nextLunarDay(calendar::daysFromCivil(today), month->second, *day->second)};
}

std::optional<DateMatch> monthDayAt(std::string_view text, std::size_t pos,
                                    const CivilDate& today) {
  const auto month = digitsAt(text, pos, 2);
  if (!month || !startsWithAt(text, month->end, "月") || afterLunarWord(text, pos))
    return std::nullopt;
  // After "2025年" the month belongs to a full date that was not a date (2023年2月29日) or was
  // not Gregorian (农历2025年8月15日); read alone it would name another day.
  if (endsWithAt(text, pos, "年") && pos > std::string_view("年").size() &&
      isDigit(text[pos - std::string_view("年").size() - 1]))
    return std::nullopt;
  const auto day = digitsAt(text, month->end + std::string_view("月").size(), 2);
  if (!day) return std::nullopt;
  const std::size_t suffix = oneOfAt(text, day->end, kDaySuffixes);
  if (suffix == 0) return std::nullopt;
  return DateMatch{{pos, day->end + suffix}, realDate(today.year, *month->value, *day->value)};
}

// A day of the month, 1-2 digits or up to 3 numerals, then 号 or 日: its end and number.
std::optional<std::pair<std::size_t, std::optional<int>>> dayOfMonthAt(std::string_view text,
                                                                       std::size_t pos) {
  const auto n = numberAt(text, pos, 2, 3);
  if (!n) return std::nullopt;
  const std::size_t suffix = oneOfAt(text, n->end, kDaySuffixes);
  if (suffix == 0) return std::nullopt;
  return std::pair{n->end + suffix, n->value};
}

std::optional<DateMatch> monthRelativeDayAt(std::string_view text, std::size_t pos,
                                            const CivilDate& today) {
  struct Word {
    std::string_view text;
    int months;
  };
  static constexpr Word kWords[] = {
      {"下个月", 1}, {"下月", 1}, {"这个月", 0}, {"这月", 0}, {"本月", 0}};
  for (const auto& w : kWords) {
    if (!startsWithAt(text, pos, w.text)) continue;
    const auto day = dayOfMonthAt(text, pos + w.text.size());
    if (!day) return std::nullopt;
    const int month0 = today.month - 1 + w.months;
    const int year = today.year + month0 / 12;
    const Span span{pos, day->first};
    if (!day->second) return DateMatch{span, std::nullopt};
    const auto d = realDate(year, month0 % 12 + 1, *day->second);
    return DateMatch{span, d ? keyableDay(*d) : std::nullopt};
  }
  return std::nullopt;
}

struct Festival {
  std::string_view text;
  bool lunar;
  int month;  // 0 for 除夕
  int day;
  std::array<std::string_view, 3> notBefore;  // what makes the word part of another one
};

// Longer names before the shorter ones they begin with.
constexpr Festival kFestivals[] = {
    {"春节", true, 1, 1, {}},
    {"元宵节", true, 1, 15, {}},
    {"元宵", true, 1, 15, {}},
    {"端午节", true, 5, 5, {}},
    {"端午", true, 5, 5, {}},
    {"七夕节", true, 7, 7, {}},
    {"七夕", true, 7, 7, {}},
    {"中元节", true, 7, 15, {}},
    {"中元", true, 7, 15, {}},
    {"中秋节", true, 8, 15, {}},
    {"中秋", true, 8, 15, {}},
    {"重阳节", true, 9, 9, {}},
    {"重阳", true, 9, 9, {}},
    {"腊八节", true, 12, 8, {}},
    {"腊八", true, 12, 8, {"粥", "蒜"}},
    {"小年", true, 12, 23, {"夜", "轻"}},
    {"除夕夜", true, 0, 0, {}},
    {"除夕", true, 0, 0, {}},
    {"元旦", false, 1, 1, {}},
    {"劳动节", false, 5, 1, {}},
    {"国庆节", false, 10, 1, {}},
    {"国庆", false, 10, 1, {}},
    {"圣诞节", false, 12, 25, {}},
    {"圣诞", false, 12, 25, {"老人", "树", "帽"}},
};

std::optional<DateMatch> festivalAt(std::string_view text, std::size_t pos,
                                    const CivilDate& today) {
  for (const auto& f : kFestivals) {
    if (!startsWithAt(text, pos, f.text)) continue;
    const std::size_t end = pos + f.text.size();
    for (const auto tail : f.notBefore)
      if (!tail.empty() && startsWithAt(text, end, tail)) return std::nullopt;
    const std::int64_t from = calendar::daysFromCivil(today);
    const auto day = !f.lunar       ? nextMonthDay(from, f.month, f.day)
                     : f.month == 0 ? nextLunarYearEnd(from)
                                    : nextLunarDay(from, f.month, f.day);
    return DateMatch{{pos, end}, day};
  }
  return std::nullopt;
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
  const std::int64_t from = calendar::daysFromCivil(today);
  for (const auto& w : kWords) {
    if (!startsWithAt(text, pos, w.text)) continue;
    return DateMatch{{pos, pos + w.text.size()}, keyableDay(from + w.offset)};
  }
  static constexpr Word kFusedHeads[] = {{"今", 0}, {"明", 1}};
  for (const auto& w : kFusedHeads) {
    if (const auto time = fusedPeriodTimeAt(text, pos, w.text))
      return DateMatch{time->span, keyableDay(from + w.offset), nullptr, time};
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 3> kWeekWords{"周", "星期", "礼拜"};

// Monday 0 … Sunday 6 of the weekday named at `pos`, and its end. A numeral followed by 次 is a
// count (每周三次 is three times a week), never a day.
std::optional<std::pair<std::size_t, int>> weekdayNameAt(std::string_view text, std::size_t pos) {
  struct Day {
    std::string_view text;
    int position;
  };
  static constexpr Day kDays[] = {{"一", 0}, {"二", 1}, {"三", 2}, {"四", 3},
                                  {"五", 4}, {"六", 5}, {"日", 6}, {"天", 6}};
  for (const auto& d : kDays) {
    if (!startsWithAt(text, pos, d.text)) continue;
    const std::size_t end = pos + d.text.size();
    if (startsWithAt(text, end, "次")) return std::nullopt;
    return std::pair{end, d.position};
  }
  return std::nullopt;
}

std::int64_t weekdayOnOrAfter(std::int64_t from, int position) {
  const int p = calendar::isoWeekday(from) - 1;
  return from + (position - p + 7) % 7;
}

// 每周X 每星期X 每礼拜X and 每月N号 (also with 个 after 每).
std::optional<DateMatch> repeatAt(std::string_view text, std::size_t pos, const CivilDate& today) {
  if (!startsWithAt(text, pos, "每")) return std::nullopt;
  std::size_t at = pos + std::string_view("每").size();
  if (startsWithAt(text, at, "个")) at += std::string_view("个").size();
  const std::int64_t from = calendar::daysFromCivil(today);
  if (const std::size_t week = oneOfAt(text, at, kWeekWords)) {
    const auto day = weekdayNameAt(text, at + week);
    if (!day) return std::nullopt;
    return DateMatch{{pos, day->first}, keyableDay(weekdayOnOrAfter(from, day->second)), "weekly"};
  }
  if (!startsWithAt(text, at, "月")) return std::nullopt;
  const auto day = dayOfMonthAt(text, at + std::string_view("月").size());
  if (!day) return std::nullopt;
  const Span span{pos, day->first};
  if (!day->second || *day->second < 1 || *day->second > 31) return DateMatch{span, std::nullopt};
  // Months without that day are skipped. No two months in a row lack a day 29 to 31, so the
  // third month reaches it even when this month's has passed.
  for (int k = 0; k < 3; ++k) {
    const int month0 = today.month - 1 + k;
    const auto d = realDate(today.year + month0 / 12, month0 % 12 + 1, *day->second);
    if (d && *d >= from) return DateMatch{span, keyableDay(*d), "monthly"};
  }
  return DateMatch{span, std::nullopt};
}

std::optional<DateMatch> weekdayAt(std::string_view text, std::size_t pos, const CivilDate& today) {
  struct Prefix {
    std::string_view text;
    int weeks;  // 1 next week, 0 this one, -1 a past week (no date)
  };
  // Longer ones first; 每 belongs to the repeat form.
  static constexpr Prefix kPrefixes[] = {{"下个", 1}, {"下", 1},    {"这个", 0}, {"这", 0},
                                         {"本", 0},   {"上个", -1}, {"上", -1}};
  static constexpr std::array<std::string_view, 6> kHeads{"下", "这", "本", "上", "每", "个"};
  // The 下 of 一下 ("看一下周五的安排") is no prefix: the weekday after it is read alone.
  const bool yixia = endsWithAt(text, pos, "一");
  std::size_t at = pos;
  int weeks = 0;
  bool prefixed = false;
  for (const auto& p : kPrefixes) {
    if (!startsWithAt(text, pos, p.text) || (yixia && p.text.starts_with("下"))) continue;
    if (oneOfAt(text, pos + p.text.size(), kWeekWords) == 0) continue;
    at = pos + p.text.size();
    weeks = p.weeks;
    prefixed = true;
    break;
  }
  // A week word behind one of these heads is the tail of a longer word (上周三, 每周三), which
  // begins, and was looked at, further left.
  if (!prefixed && oneOfEndsAt(text, pos, kHeads) && !endsWithAt(text, pos, "一下"))
    return std::nullopt;
  const std::size_t word = oneOfAt(text, at, kWeekWords);
  if (word == 0) return std::nullopt;
  const auto day = weekdayNameAt(text, at + word);
  if (!day || weeks < 0) return std::nullopt;
  const std::int64_t from = calendar::daysFromCivil(today);
  const std::int64_t monday = from - (calendar::isoWeekday(from) - 1);
  const std::int64_t target =
      weeks > 0 ? monday + 7 + day->second : weekdayOnOrAfter(from, day->second);
  return DateMatch{{pos, day->first}, keyableDay(target)};
}

std::optional<DateMatch> compactDigitsAt(std::string_view text, std::size_t pos,
                                         const CivilDate& today) {
  const auto run = digitsAt(text, pos, 4);
  if (!run || run->length < 3 || afterLunarWord(text, pos)) return std::nullopt;
  const int month = *run->value / 100;
  const int day = *run->value % 100;
  const Span span{pos, run->end};
  if (month < 1 || month > 12) return DateMatch{span, std::nullopt};
  return DateMatch{span, realDate(today.year, month, day)};
}

using DateForm = std::optional<DateMatch> (*)(std::string_view, std::size_t, const CivilDate&);

constexpr DateForm kDateForms[] = {
    &fullDateAt,  &lunarDateAt,   &monthDayAt, &monthRelativeDayAt, &festivalAt,
    &daysLaterAt, &relativeDayAt, &repeatAt,   &weekdayAt,          &compactDigitsAt};

std::optional<DateMatch> findDate(std::string_view text, const CivilDate& today) {
  for (const auto form : kDateForms) {
    if (auto m = firstOccurrence(text, form, today); m && m->days) return m;
  }
  return std::nullopt;
}

// 每天 or 每日, or 每早 每晚 (每晚上 …) before a time of day, which is then read with it.
struct DailyMatch {
  Span span;
  std::optional<TimeMatch> time;
};

std::optional<DailyMatch> dailyAt(std::string_view text, std::size_t pos, bool takeTime) {
  static constexpr std::array<std::string_view, 2> kWords{"每天", "每日"};
  if (const std::size_t len = oneOfAt(text, pos, kWords)) return DailyMatch{{pos, pos + len}, {}};
  if (!takeTime) return std::nullopt;
  if (const auto time = fusedPeriodTimeAt(text, pos, "每")) return DailyMatch{time->span, time};
  return std::nullopt;
}

std::string removeSpan(std::string_view text, Span span) {
  std::string out(text.substr(0, span.begin));
  out.append(text.substr(span.end));
  return out;
}

std::string clockText(const TimeMatch::Clock& clock) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", clock.hour, clock.minute);
  return buf;
}

// ---- Hash tags ----

std::size_t hashMarkAt(std::string_view text, std::size_t pos) {
  if (startsWithAt(text, pos, "#")) return 1;
  if (startsWithAt(text, pos, "＃")) return std::string_view("＃").size();
  return 0;
}

std::size_t hashMarkEndingAt(std::string_view text, std::size_t end) {
  if (endsWithAt(text, end, "#")) return 1;
  if (endsWithAt(text, end, "＃")) return std::string_view("＃").size();
  return 0;
}

bool isAsciiWordByte(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::array<std::string_view, 42> kPunctuation{
    ",",  ".",  ";",  ":",  "!",  "?",  "(",  ")",  "[",  "]",  "{",  "}",  "<",  ">",
    "\"", "'",  "，", "。", "、", "；", "：", "！", "？", "（", "）", "【", "】", "「",
    "」", "『", "』", "《", "》", "〈", "〉", "“",  "”",  "‘",  "’",  "…",  "～", "—"};

bool endsTag(std::string_view text, std::size_t pos) {
  return pos >= text.size() || spaceAt(text, pos) > 0 || hashMarkAt(text, pos) > 0 ||
         oneOfAt(text, pos, kPunctuation) > 0;
}

struct TagSpan {
  Span span;  // the mark and the tag
  std::string_view tag;
};

std::vector<TagSpan> findTags(std::string_view text) {
  std::vector<TagSpan> found;
  std::size_t lastEnd = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t mark = hashMarkAt(text, pos);
    // "C#" and "##" hold no tag, but a mark that ends one tag may begin the next: #工作#紧急.
    const bool opens =
        mark > 0 && (pos == 0 || pos == lastEnd ||
                     (!isAsciiWordByte(text[pos - 1]) && hashMarkEndingAt(text, pos) == 0));
    if (!opens) {
      pos += characterLength(text, pos);
      continue;
    }
    std::size_t end = pos + mark;
    std::size_t count = 0;
    while (!endsTag(text, end) && count <= tasks::kMaxTagLength) {
      end += characterLength(text, end);
      ++count;
    }
    if (count < 1 || count > tasks::kMaxTagLength) {
      pos += mark;
      continue;
    }
    found.push_back({{pos, end}, text.substr(pos + mark, end - pos - mark)});
    lastEnd = end;
    pos = end;
  }
  return found;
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
    if (date->rule) result.rule = date->rule;
    if (date->time) result.time = clockText(*date->time->clock);
    rest = removeSpan(rest, date->span);
  }
  if (!result.rule) {
    const bool takeTime = !result.time;
    const auto daily = firstOccurrence(rest, &dailyAt, takeTime);
    if (daily) {
      result.rule = "daily";
      if (daily->time) result.time = clockText(*daily->time->clock);
      rest = removeSpan(rest, daily->span);
    }
  }
  if (!result.time) {
    if (const auto time = findTime(rest)) {
      result.time = clockText(*time->clock);
      rest = removeSpan(rest, time->span);
    }
  }
  if (result.found()) result.text = collapseSpaces(rest);
  return result;
}

std::string smartInputJson(const SmartInput& result) {
  nlohmann::ordered_json out;
  out["date"] = result.date ? nlohmann::ordered_json(*result.date) : nullptr;
  out["time"] = result.time ? nlohmann::ordered_json(*result.time) : nullptr;
  out["rule"] = result.rule ? nlohmann::ordered_json(*result.rule) : nullptr;
  out["text"] = result.text;
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<HashTags> takeHashTags(std::string_view text, int room) {
  if (room < 0 || room > static_cast<int>(tasks::kMaxTags) || !isValidUtf8(text))
    return std::nullopt;
  HashTags result;
  const auto found = findTags(text);
  for (const auto& t : found) {
    if (result.tags.size() == static_cast<std::size_t>(room)) break;
    bool seen = false;
    for (const auto& tag : result.tags) seen = seen || tag == t.tag;
    if (!seen) result.tags.emplace_back(t.tag);
  }
  if (result.tags.empty()) {
    result.text = std::string(text);
    return result;
  }
  std::string rest;
  std::size_t copied = 0;
  for (const auto& t : found) {
    bool taken = false;
    for (const auto& tag : result.tags) taken = taken || tag == t.tag;
    if (!taken) continue;
    rest.append(text.substr(copied, t.span.begin - copied));
    copied = t.span.end;
  }
  rest.append(text.substr(copied));
  result.text = collapseSpaces(rest);
  return result;
}

std::string hashTagsJson(const HashTags& result) {
  nlohmann::ordered_json out;
  out["tags"] = result.tags;
  out["text"] = result.text;
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tessaly::input
