// Countdown days (倒数日): on which days an anniversary shows a milestone label and what it says,
// the day its card counts to, and the texts its rows show (category, rule names, lunar text, date
// line). Records cross as the stored JSON of an anniversary; only `id`, `title`, `target_date`,
// `rules`, `category` and `calendar` are read (store/record_fields.h), normalised as the local
// database reads them: an unknown category is "default", a calendar other than "lunar" is solar.
//
// Days are civil dates and differences are counted in day numbers (calendar/civil.h), so i = day -
// target is 0 on the target day, 1 the day after. The rules, in order:
//   - rules holding "countup": "第 i+1 天" from the target day on, nothing before; nothing else.
//   - i = 0: "就是今天！" alone, whatever the rules.
//   - solar, each rule in stored order: "monthly" "m 个月纪念" (m months on, on the target's day
//     of month or the last day of a shorter month); "hundred_day" "第 i 天" when i is a positive
//     multiple of 100; "yearly" "y 周年" (a 29 February target hits 28 February in common years).
//   - lunar: "yearly" when lunar month (leap told apart) and day equal the target's, y counted in
//     lunar years; "hundred_day" as solar; "monthly" never (lunar months are 29 or 30 days long).
//
// A worked example, target 2024-01-31, rules ["monthly", "hundred_day", "yearly"], solar:
//   2024-01-31 -> ["就是今天！"]
//   2024-02-29 -> ["1 个月纪念"]            (February has no 31st)
//   2024-05-10 -> ["第 100 天"]
//   2025-01-31 -> ["12 个月纪念", "1 周年"]  (rule order, not label order)
//   countdownOf(record, 2024-02-01): hitDate 2024-02-29, days 28, subText "还有 28 天"
//   dateLine: "2024-01-31 · 农腊月廿一"; as a lunar record "农历腊月廿一 · 2024-01-31"
//
// A record whose target_date names no real day ("2025-02-30", "", a number) shows no labels and
// has no card: a count made up for it would be a lie, so the card list holds null in its place and
// the page decides how to offer it for repair. Lunar rules need the Chinese calendar of both days;
// outside the years it covers (calendar/lunar.h) a lunar "yearly" rule never hits and the lunar
// text is absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "calendar/lunar.h"

namespace tessaly::countdowns {

// How far ahead nextHitDate looks from today, both ends included.
inline constexpr int kSolarHitWindow = 400;
inline constexpr int kLunarHitWindow = 800;
// A month grid of six weeks is the most one call labels.
inline constexpr int kMaxLabelDays = 42;

struct Category {
  const char* value;
  const char* label;
  const char* icon;
  const char* color;
};

// In the order the editor offers them.
inline constexpr std::array<Category, 5> kCategories{{
    {"default", "默认", "📌", "#64748b"},
    {"birthday", "生日", "🎂", "#f43f5e"},
    {"holiday", "节日", "🎄", "#10b981"},
    {"anniversary", "纪念日", "💝", "#8b5cf6"},
    {"exam", "考试", "📚", "#3b82f6"},
}};

// The category of a stored value; "default" for any value not in the table.
const Category& categoryOf(std::string_view value);

// "monthly" -> "整月", "hundred_day" -> "百天", "yearly" -> "整年", "countup" -> "第 N 天"; any
// other rule is shown as stored.
std::string ruleName(std::string_view rule);

enum class Rule { kMonthly, kHundredDay, kYearly, kCountup, kOther };

// What the rules read of one record, converted once so that a scan over many days converts no
// target again.
struct Anniversary {
  std::string id;
  std::string title;
  std::string targetDate;                          // as stored
  std::optional<calendar::CivilDate> target;       // absent unless targetDate names a real day
  std::int64_t targetDay = 0;                      // day number of `target`
  std::optional<calendar::LunarDate> lunarTarget;  // for lunar records inside the covered years
  bool lunar = false;
  bool countup = false;            // "countup" among the rules
  std::vector<std::string> rules;  // the stored texts, in order
  std::vector<Rule> kinds;         // the same rules, classified
  const Category* category = &kCategories[0];
};

// Reads a stored record; a field of the wrong type reads as missing, and `rules` keeps only its
// texts. Never fails: a record that is no object has no target.
Anniversary readAnniversary(const nlohmann::ordered_json& record);

// The labels the anniversary shows on the day, in rule order; empty when none.
std::vector<std::string> milestoneLabels(const Anniversary& anniversary,
                                         const calendar::CivilDate& day);

struct DayLabel {
  std::size_t index;  // position of the anniversary in the list
  std::string label;
};

// The labels of one day over a list: list order, then each anniversary's label order.
std::vector<DayLabel> dayLabels(const std::vector<Anniversary>& anniversaries,
                                const calendar::CivilDate& day);

// The first day from today to today + 400 (solar) or + 800 (lunar) days with a label; the target
// itself for a count-up, and also when no day of the window has a label (so a past target whose
// rules do not hit within the window gives a day before today). Absent without a target.
std::optional<calendar::CivilDate> nextHitDate(const Anniversary& anniversary,
                                               const calendar::CivilDate& today);

struct CountdownCard {
  std::string title;
  std::string targetDate;
  const Category* category = &kCategories[0];
  std::string hitDate;   // date key
  bool countup = false;  // mode "countup", else "countdown"
  std::int64_t days = 0;
  std::string subText;  // "就是今天！", "还有 N 天" or "第 N 天"
};

// The card of an anniversary on `today`. Count-up: days = max(today - target + 1, 1), counting to
// the target; otherwise days = nextHitDate - today. Absent without a target.
std::optional<CountdownCard> countdownOf(const Anniversary& anniversary,
                                         const calendar::CivilDate& today);

// "正月初一", "闰六月十五" of a date key; absent for a key that names no real day or lies outside
// the years the Chinese calendar covers.
std::optional<std::string> lunarText(std::string_view dateKey);

// Solar: target key + " · 农" + lunar text; lunar: "农历" + lunar text + " · " + target key.
// Without a lunar text only the stored target_date.
std::string dateLine(const Anniversary& anniversary);

// The label list: what the labels of a grid depend on and nothing else, one line per anniversary
// in list order, so that a list of hundreds crosses into the core and is read in a fraction of
// the time its JSON takes (the grid asks again after every change of the list):
//   <target date key> TAB <"S" solar or "L" lunar> TAB <rules, comma-separated> LF
//   "2024-01-31\tS\tmonthly,hundred_day,yearly\n2017-07-23\tL\tyearly\n"
// Accepted exactly: the empty text (no anniversaries); lines that each end with LF, the last
// included; three fields per line; the second field "S" or "L"; a first field without TAB or LF
// (one that names no real day gives no labels, as in a stored record); rules that are empty or
// non-empty names joined by single commas (an unknown name gives no labels). Anything else
// refuses the whole text. A record read from it has no id, title or category: answers name
// records by their list position.
std::optional<std::vector<Anniversary>> readLabelList(std::string_view text);
// The label list of records; the rules no line can carry (empty, or holding a comma, TAB or LF)
// are left out, which labels nothing different since such rules label nothing.
std::string labelListText(const std::vector<Anniversary>& anniversaries);

// The JSON forms for the interface. The grid's two read a label list; the others read records as
// readAnniversary does. A list that cannot be read, or a date key that names no real day, gives
// absent.

// What a calendar cell shows of its labels, for each of `dayCount` (0..kMaxLabelDays) days from
// `firstDay`: [[count, [positions], "first label"], …]. The count is that of the day's pairs as
// dayLabels gives them, the positions are those of the first kSummaryRecords distinct
// anniversaries among them (list positions), the label is the first pair's; a day without labels
// is [0, [], ""]. Most labels of a busy grid (a count-up labels every day) are counted and never
// written; a cell asks for its whole list with dayLabelsJson when it is pointed at.
//   "2025-03-01\tS\tcountup\n", "2025-03-01", 2  ->  [[1,[0],"第 1 天"],[1,[0],"第 2 天"]]
inline constexpr std::size_t kSummaryRecords = 3;
std::optional<std::string> monthSummaryJson(std::string_view labelList, std::string_view firstDay,
                                            int dayCount);

// The pairs of one day over a label list, as dayLabels gives them: [[position, "label"], …].
std::optional<std::string> dayLabelsJson(std::string_view labelList, std::string_view day);

// The card of each record in list order, null for a record without a real target:
//   {"id", "title", "targetDate", "category": {"value", "label", "icon", "color"}, "hitDate",
//    "mode", "days", "subText", "dateLine", "lunarText" (null when absent), "ruleNames"}
std::optional<std::string> countdownCardsJson(std::string_view anniversariesJson,
                                              std::string_view today);

// The labels of one record on one day, as a JSON list of texts.
std::optional<std::string> milestoneLabelsJson(std::string_view anniversaryJson,
                                               std::string_view day);

}  // namespace tessaly::countdowns
