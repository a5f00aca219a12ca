// Recognition of dates, times and repeats written in Chinese in a line of free text, and of hash
// tags: the task dialog's add line, the reminder editor and the account service's assistant all
// read text through it. Today is always an argument; nothing here looks at a clock.
//
// parseSmartInput(text, today) looks for one date, one repeat rule and one time, removes the text
// it recognised and returns what is left with every run of white space collapsed to one blank
// and trimmed. When it finds none of them it finds nothing, and the text comes back untouched.
// A word is taken whole or not at all: no form ever leaves half of a word behind (每周一 is a
// repeat, never 每 and 周一; 上周三 is left whole; 3点钟 goes with its 钟).
//
// Dates: the forms below are tried in this order. Each form looks at its first occurrence only;
// the first form whose occurrence names a real date wins, and that text is removed. So
// "2026 0315" finds no date: its first four digits would be month 20. A second date word stays
// in the text.
//   1. full date     2025年3月15日  2025-3-15  2025/03/15  2025.3.15号   four-digit year, one of
//                    年 - / . , month of 1-2 digits, one of 月 - / . , day of 1-2 digits, optional
//                    日 or 号; must name a real date
//   2. lunar date    农历八月十五  阴历正月初一  农历腊月廿三  农历十一月初八日  农历8月15
//                    农历 or 阴历; month 正 冬 腊 or 1-12 (1-2 digits or numerals) and 月; day
//                    初一 … 初十, 廿 廿一 … 廿九, or 1-30 (1-2 digits or up to 3 numerals: 十五
//                    二十 三十); optional 日 or 号. The next such day on or after today, in an
//                    ordinary month (a leap month of that number does not count); a 30th is looked
//                    for in the years to come, up to 60 of them, while the month has only 29 days.
//                    Digits right after 农历 are never read by the Gregorian forms (1, 3, 10).
//   3. month and day 3月15日  3月15号          today's year, even when the day has passed; not
//                    right after digits and 年, where it is the rest of a year that made no date:
//                    2023年2月29日 and 农历2025年8月15日 find nothing
//   4. month-relative 下个月5号  下月5日  这个月20号  这月20号  本月20日   the day (1-2 digits or
//                    numerals, 号 or 日) of next month, which must exist, or of this month, even
//                    when passed. 上个月 is not read.
//   5. festival      春节 元宵(节) 端午(节) 七夕(节) 中元(节) 中秋(节) 重阳(节) 腊八(节) 小年
//                    除夕(夜) on the lunar calendar (正月初一, 正月十五, 五月初五, 七月初七,
//                    七月十五, 八月十五, 九月初九, 腊月初八, 腊月廿三, the last day of the year),
//                    元旦 劳动节 国庆(节) 圣诞(节) on the Gregorian one (1-1, 5-1, 10-1, 12-25):
//                    the next one on or after today. Not when part of another word: 腊八粥, 小年夜,
//                    圣诞老人.
//   6. days later    3天后  三天后  十二天后     1 to 365 days, 1-3 digits or 1-3 Chinese numerals
//   7. relative day  今天 明天 后天 大后天       today plus 0, 1, 2, 3 days;
//                    今早 今晚 明早 明晚 (also 今晚上 …) only with a time right after them (blanks
//                    allowed), which is read with the day: 明晚8点半 is tomorrow at 20:30. Without
//                    one ("今晚看电影") nothing is read from the word.
//   8. repeat        每周三  每星期五  每礼拜天  每个周一     rule "weekly", the next such weekday
//                    on or after today; 每月15号  每月十五日  每个月1号   rule "monthly", the next
//                    day with that number (1-31) on or after today, months without it skipped. 每周
//                    alone, 每年, 每周三次 (a count) are not read.
//   9. weekday       周三  星期五  礼拜天  这周三  本周五  下周一  下个周一   日 and 天 are Sunday.
//                    The week runs Monday to Sunday; a weekday already past this week, or any
//                    weekday after 下, is the one of next week; today's own weekday is today; 这
//                    and 本 change nothing. 上周三 (a past week) is left whole, and so is a day
//                    followed by 次 (周一次). The 下 of 一下 is no prefix: 看一下周五 is this
//                    Friday.
//  10. compact digits 0315  315               exactly 3 or 4 digits: month (1-2 digits) and a
//                    two-digit day of today's year; "2026" is month 20 and no date
// Daily repeat, looked for in the text left after the date when no repeat was found there:
//   每天 每日 (rule "daily", no date); 每早 每晚 (每晚上 …) before a time, read with it as for
//   今晚: 每晚8点 is daily at 20:00. A date found elsewhere stays: 明天开始每天跑步 is tomorrow,
//   daily, "开始跑步".
// Times, in the text left after the date and the repeat are removed; again each form looks at its
// first occurrence only, and the clock form is tried before the Chinese one:
//   a. clock         9:05  21:30  21：30       hour 0-23 of 1-2 digits, colon (ASCII or
//                    full-width), two-digit minutes 00-59
//   b. Chinese       下午3点  晚上八点半  3点05分  三点十五  3点一刻  3点钟  3点整  optional
//                    period word (凌晨 早上 早 上午 中午 下午 傍晚 晚上 晚), hour (1-2 digits or
//                    1-3 Chinese numerals), 点, then optionally 半, 一刻 or 三刻 (15, 45), or
//                    minutes (1-2 digits or Chinese numerals) with an optional 分; after 点 or
//                    半 钟 or 整 may follow (not the 钟 of 钟声, not the 整 of 整理 整个 整天 and
//                    kin). Blanks may stand between the period word and the hour.
//                    Minutes above 59 drop the whole time; an hour above 23 gives no time. A single
//                    Chinese numeral other than 十 counts as minutes only before 分 or 刻, so that
//                    "3点一起开会" is 03:00 and "一起开会".
//   After 下午 傍晚 晚上 晚 中午 an hour below 12 gets 12 added, and after 晚上 or 晚 hour 12 is
//   midnight. A period word written just before a clock time counts for it as well. A time whose
//   早 or 晚 is the end of a longer word (今晚 明早 每晚 when their day was not used, 昨晚 最晚
//   提早) is not read at all.
// Numbers are read whole: a run of digits (or of Chinese numerals) is never split, so "1234天后"
// is not 234 days and "123点" is not 23 o'clock. Only 初 and 廿 take a single numeral.
//
// Worked examples (today Thursday 2025-03-13; lunar 2025 has a leap sixth month, and its second
// month has 30 days, its tenth 29):
//   "明天下午3点 开会"  -> date 2025-03-14, time 15:00, text "开会"
//   "明早七点起床"       -> date 2025-03-14, time 07:00, text "起床"
//   "今晚看电影"         -> nothing found
//   "周三交报告"         -> date 2025-03-19 (next week's), text "交报告"
//   "周四交报告"         -> date 2025-03-13 (today), text "交报告"
//   "上周三的纪要"       -> nothing found
//   "每周一开例会"       -> date 2025-03-17, rule weekly, text "开例会"
//   "每月31号交房租"     -> date 2025-03-31, rule monthly, text "交房租"
//   "每天跑步"           -> rule daily, text "跑步"
//   "下个月31号"         -> nothing found (April has 30 days)
//   "中秋节回家"         -> date 2025-10-06 (八月十五), text "回家"
//   "农历十月三十"       -> date 2026-12-09: the tenth month of 2025 has 29 days, that of 2026
//                           has 30
//   "下午3点钟开会"      -> time 15:00, text "开会"
//   "交报告0315"         -> date 2025-03-15, text "交报告"
//   "晚上12点 睡觉"      -> time 00:00, text "睡觉"
//   "8点七十分 跑步"     -> nothing found
//   "2月30日 聚餐"       -> nothing found
//
// takeHashTags(text, room) takes the hash tags out of a line. A tag is # or ＃ at the start, after
// a character that is not an ASCII letter or digit or another mark, or right where the tag before
// it ends; then 1 to 10 characters up to white space, another mark, the end, or a punctuation
// mark (，。、；：！？ , . ; : ! ? brackets, quotes, … ～ —). A longer run is no tag. The first
// `room` different tags are taken, each with every copy of it; other tags stay in the text.
// When a tag is taken the rest has its blanks collapsed and is trimmed; otherwise the text comes
// back unchanged. Absent for a text that is not UTF-8 or a room outside 0..5.
//   "写周报 #工作 #紧急", 5  -> tags 工作 紧急, text "写周报"
//   "写周报#工作", 5         -> tags 工作, text "写周报"
//   "#工作#紧急 写周报", 1   -> tags 工作, text "#紧急 写周报"
//   "#a 看 #a", 5            -> tags a, text "看"
//   "C# 入门", 5             -> no tags, text "C# 入门"
//   "#", 5                   -> no tags, text "#"
//   "#一二三四五六七八九十一", 5 -> no tags (11 characters)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/civil.h"

namespace tessaly::input {

struct SmartInput {
  std::optional<std::string> date;  // date key
  std::optional<std::string> time;  // "HH:MM"
  std::optional<std::string> rule;  // "daily", "weekly" or "monthly" (calendar/recurrence.h)
  std::string text;                 // what is left; the whole text when nothing was found

  bool found() const { return date.has_value() || time.has_value() || rule.has_value(); }
  friend bool operator==(const SmartInput&, const SmartInput&) = default;
};

SmartInput parseSmartInput(std::string_view text, const calendar::CivilDate& today);

// {"date": key or null, "time": "HH:MM" or null, "rule": text or null, "text": ...} on one line;
// bytes of the text that are not UTF-8 become U+FFFD.
std::string smartInputJson(const SmartInput& result);

// The number a short Chinese (or decimal) numeral names, or absent:
//   "15" -> 15 (decimal digits, at most 9)  "十" -> 10  "十二" -> 12  "二十" -> 20  "二十三" -> 23
//   "两" -> 2  "一五" -> 15 (one or two numerals of 零一二两三四五六七八九 read digit by digit)
//   "一二三", "一百", "三个", "" -> absent
std::optional<int> parseChineseNumber(std::string_view text);

struct HashTags {
  std::vector<std::string> tags;  // in the order they first appear
  std::string text;               // what is left

  friend bool operator==(const HashTags&, const HashTags&) = default;
};

std::optional<HashTags> takeHashTags(std::string_view text, int room);

// {"tags": [...], "text": ...} on one line.
std::string hashTagsJson(const HashTags& result);

}  // namespace tessaly::input
