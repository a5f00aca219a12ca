// The assistant's rules engine: a sentence of several tasks turned into dated tasks, and the
// weekly summary written from a week's tasks, habit check-ins and focus records. The account
// service answers with these whenever no chat model is configured, and whenever a model's answer
// does not hold up. Every task is read by the task input line's own recognition
// (input/smart_input.h); nothing here reads dates a second way.
//
// Clauses. splitClauses(text, today) cuts a sentence into the clauses that each become a task:
//   1. Marks: ， 。 ； ！ ？ , ; ! ? and line breaks end a clause. An ASCII , or . between two
//      digits is part of a number or a date (1,000  2025.3.15) and cuts nothing; a lone ASCII .
//      elsewhere ends a clause. 、 lists things inside one task and never cuts.
//   2. Joiners: 然后, 还有, 和, 再 cut a clause only where they join two actions: the part before
//      has a title of its own (something left once date, time, priority words and tags are taken
//      out), and the part after, up to the next joiner, either carries a date or a time of its
//      own or begins with one of the usual task verbs (买 写 交 开 看 做 打 去 发 …, see
//      kActionVerbs in assistant.cpp). The joiner itself is dropped. A joiner at the start of a
//      clause ("，然后写报告") is dropped too.
//   3. A clause without a title (only a date, a time, tags or priority words: "明天下午3点") is
//      no task of its own: it is kept with the clause after it, or with the one before it when it
//      is the last. Blank clauses vanish.
// Worked examples (today Thursday 2025-03-13):
//   "明天下午3点开会，周五之前交报告" -> "明天下午3点开会" | "周五之前交报告"
//   "买牛奶和面包"                   -> "买牛奶和面包" (面包 is no action)
//   "写周报然后发给老板"             -> "写周报" | "发给老板"
//   "开会和后天交报告"               -> "开会" | "后天交报告" (a date of its own)
//   "明天和后天都开会"               -> whole: 明天 alone has no title
//   "明天下午3点，开会"              -> "明天下午3点 开会"
//   "再见面再说"                     -> whole: 见面再说 does not start with a task verb, nor 说
//   "2025.3.15交报告"                -> whole: the dots sit between digits
//
// Parsing. parseTasks(text, today) reads each clause as the task line reads its input: the date,
// the time and the repeat words (a repeat's rule is not part of a parsed task; its first date
// is), then hash tags (at most 5), then one priority word: 紧急 加急 很重要 重要 高优先级
// 优先级高 -> "high"; 中优先级 优先级中 -> "medium"; 不紧急 不重要 不急 不着急 低优先级 优先级低
// -> "low". What is left, with 之前/以前 in front of it and joiners at either end taken away and
// cut to 500 characters, is the content. A clause without a date takes the date of the clause
// before it in the same sentence, and the first one today: "明天买菜和做饭" is two tasks
// tomorrow. The time is never carried over. At most kMaxParsedTasks tasks come back.
//   "明天下午3点开会，周五之前交报告" -> {开会, 2025-03-14, 15:00}, {交报告, 2025-03-14, ""}
//   "下周一写方案然后发给老板"      -> {写方案, 2025-03-17}, {发给老板, 2025-03-17}
//   "紧急 写周报 #工作"             -> {写周报, 2025-03-13, "", high, [工作]}
//
// Weekly summary. weekFigures counts the week (Monday to Sunday) holding `today` from records as
// stored (JSON objects; a record with `deleted_at` set counts nowhere): tasks dated in the week
// and how many of them are done, open tasks dated before today (overdue), open high-priority
// ones, next week's tasks, check-ins of the active habits in the week up to today and the habits
// whose week already meets its target, focus sessions and minutes dated in the week and the day
// with the most. weeklySummary writes the three sections 本周回顾, 亮点与风险 and 下周建议 as
// light Markdown ("## " headings, "- " bullets) with those numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "modules/habits.h"

namespace tessaly::assistant {

inline constexpr std::size_t kMaxParsedTasks = 50;
inline constexpr std::size_t kMaxContentCharacters = 500;
inline constexpr int kMaxTags = 5;

struct ParsedTask {
  std::string content;
  std::string date;      // date key
  std::string time;      // "HH:MM" or ""
  std::string priority;  // "high", "medium", "low" or ""
  std::vector<std::string> tags;

  friend bool operator==(const ParsedTask&, const ParsedTask&) = default;
};

std::vector<std::string> splitClauses(std::string_view text, const calendar::CivilDate& today);

std::vector<ParsedTask> parseTasks(std::string_view text, const calendar::CivilDate& today);

// {"content", "date", "time", "priority", "tags"} per task.
nlohmann::ordered_json parsedTasksJson(const std::vector<ParsedTask>& tasks);

// Reads a list of parsed tasks from someone else (a chat model). Every element must be an object
// with a non-empty text `content` of at most 500 characters, a real date key `date`, `time` ""
// or a real "HH:MM", `priority` one of the four values, and `tags` absent, null or a list of at
// most 5 texts of 1 to 10 characters without white space or #. Absent when the list or any
// element falls short: a partly usable answer is no answer. Contents and tags come back trimmed;
// more than kMaxParsedTasks elements is no answer either.
std::optional<std::vector<ParsedTask>> readParsedTasks(const nlohmann::ordered_json& list);

struct WeekFigures {
  std::string monday;  // date key of the week's Monday
  std::string sunday;
  std::int64_t tasks = 0;
  std::int64_t done = 0;
  std::int64_t overdue = 0;   // open, dated in the week before today
  std::int64_t openHigh = 0;  // open, high priority, dated in the week
  std::int64_t nextWeek = 0;  // dated in the week after
  std::string busiestDay;     // date key with the most tasks; "" without tasks
  std::int64_t busiestCount = 0;
  std::int64_t habits = 0;         // active habits existing this week
  std::int64_t habitCheckIns = 0;  // their check-ins in the week up to today
  std::int64_t habitsMet = 0;      // whose week meets its target already
  std::int64_t focusSessions = 0;
  std::int64_t focusMinutes = 0;
  std::string focusBestDay;  // date key with the most focus minutes; "" without any
  std::int64_t focusBestMinutes = 0;

  friend bool operator==(const WeekFigures&, const WeekFigures&) = default;
};

// Lists that are not JSON arrays count as empty; elements that are not objects are skipped.
// Habit creation moments are read with `localDay`.
WeekFigures weekFigures(const nlohmann::ordered_json& tasks, const nlohmann::ordered_json& habits,
                        const nlohmann::ordered_json& focusDays, const calendar::CivilDate& today,
                        const modules::LocalDayOf& localDay);

std::string weeklySummary(const WeekFigures& figures);

}  // namespace tessaly::assistant
