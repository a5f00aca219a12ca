// Recognition of dates and times written in Chinese in a line of free text: the task dialog's add
// line, the reminder editor and the account service's assistant all read text through it. Today
// is always an argument; nothing here looks at a clock.
//
// parseSmartInput(text, today) looks for one date and one time, removes the text it recognised
// and returns what is left with every run of white space collapsed to one blank and trimmed.
// When it finds neither a date nor a time it finds nothing, and the text comes back untouched.
//
// Dates: the forms below are tried in this order. Each form looks at its first occurrence only;
// the first form whose occurrence names a real date wins, and that text is removed. So
// "2026 0315" finds no date: its first four digits would be month 20.
//   1. full date     2025年3月15日  2025-3-15  2025/03/15  2025.3.15号   four-digit year, one of
//                    年 - / . , month of 1-2 digits, one of 月 - / . , day of 1-2 digits, optional
//                    日 or 号; must name a real date
//   2. month and day 3月15日  3月15号          today's year, even when the day has passed
//   3. days later    3天后  三天后  十二天后     1 to 365 days, 1-3 digits or 1-3 Chinese numerals
//   4. relative day  今天 明天 后天 大后天       today plus 0, 1, 2, 3 days
//   5. weekday       周三  星期五  礼拜天  下周一  日 and 天 are Sunday. The week runs Monday to
//                    Sunday; a weekday already past this week, or any weekday after 下, is the
//                    one of next week; today's own weekday is today.
//   6. compact digits 0315  315               exactly 3 or 4 digits: month (1-2 digits) and a
//                    two-digit day of today's year; "2026" is month 20 and no date
// Times, in the text left after the date is removed; again each form looks at its first
// occurrence only, and the clock form is tried before the Chinese one:
//   a. clock         9:05  21:30  21：30       hour 0-23 of 1-2 digits, colon (ASCII or
//                    full-width), two-digit minutes 00-59
//   b. Chinese       下午3点  晚上八点半  3点05分  三点十五  optional period word (凌晨 早上 早
//                    上午 中午 下午 傍晚 晚上 晚), hour (1-2 digits or 1-3 Chinese numerals), 点,
//                    then optionally 半 or minutes (1-2 digits or Chinese numerals) with an
//                    optional 分; blanks may stand between the period word and the hour. Minutes
//                    above 59 drop the whole time; an hour above 23 gives no time. A single
//                    Chinese numeral other than 十 counts as minutes only before 分, so that
//                    "3点一起开会" is 03:00 and "一起开会".
//   After 下午 傍晚 晚上 晚 中午 an hour below 12 gets 12 added, and after 晚上 or 晚 hour 12 is
//   midnight. A period word written just before a clock time counts for it as well.
// Numbers are read whole: a run of digits (or of Chinese numerals) is never split, so "1234天后"
// is not 234 days and "123点" is not 23 o'clock.
//
// Worked examples (today Thursday 2025-03-13):
//   "明天下午3点 开会"  -> date 2025-03-14, time 15:00, text "开会"
//   "周三交报告"         -> date 2025-03-19 (next week's), text "交报告"
//   "周四交报告"         -> date 2025-03-13 (today), text "交报告"
//   "交报告0315"         -> date 2025-03-15, text "交报告"
//   "晚上12点 睡觉"      -> time 00:00, text "睡觉"
//   "8点七十分 跑步"     -> nothing found
//   "2月30日 聚餐"       -> nothing found
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calendar/civil.h"

namespace tessaly::input {

struct SmartInput {
  std::optional<std::string> date;  // date key
  std::optional<std::string> time;  // "HH:MM"
  std::string text;                 // what is left; the whole text when nothing was found

  bool found() const { return date.has_value() || time.has_value(); }
  friend bool operator==(const SmartInput&, const SmartInput&) = default;
};

SmartInput parseSmartInput(std::string_view text, const calendar::CivilDate& today);

// {"date": key or null, "time": "HH:MM" or null, "text": ...} on one line; bytes of the text that
// are not UTF-8 become U+FFFD.
std::string smartInputJson(const SmartInput& result);

// The number a short Chinese (or decimal) numeral names, or absent:
//   "15" -> 15 (decimal digits, at most 9)  "十" -> 10  "十二" -> 12  "二十" -> 20  "二十三" -> 23
//   "两" -> 2  "一五" -> 15 (one or two numerals of 零一二两三四五六七八九 read digit by digit)
//   "一二三", "一百", "三个", "" -> absent
std::optional<int> parseChineseNumber(std::string_view text);

}  // namespace tessaly::input
