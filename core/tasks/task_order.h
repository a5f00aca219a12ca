// The order in which every view lists the tasks of a day, and the tag rules applied when a task
// is created. Tasks cross as JSON records; only the fields read here matter and the rest pass by.
//
//   order of { time "",  priority "low" }, { time "08:00", priority "high" }
//        -> the untimed task first: a time only sorts among timed tasks
//   normalizeTags({" a ", "a", "abcdefghijklm"}) -> {"a", "abcdefghij"}
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::tasks {

inline constexpr std::size_t kMaxTags = 5;
inline constexpr std::size_t kMaxTagLength = 10;  // code points

// The fields of a task that decide its place among the tasks of its day.
struct TaskOrderKey {
  std::string time;      // "HH:MM", or empty for a task without a time
  std::string priority;  // "high", "medium", "low", anything else counts as none
  double sortOrder = 0;
  double createdAt = 0;
};

// Reads the key from a task record; missing or mistyped fields count as empty or 0.
TaskOrderKey taskOrderKey(const nlohmann::ordered_json& task);

// Negative when a comes first, positive when b does, 0 when the order does not tell them apart:
// tasks without a time first, then by time, then priority high, medium, low, none, then
// sort_order, then created_at.
int compareTasks(const TaskOrderKey& a, const TaskOrderKey& b);

// Positions of the tasks in task order; ties keep their given order.
std::vector<std::size_t> taskOrder(const std::vector<TaskOrderKey>& tasks);

// For several lists at once (JSON: a list of lists of task records), the positions of each
// list in task order, as a list of lists; absent when the text is not such a list.
std::optional<std::string> taskOrderJson(std::string_view listsJson);

// Each tag trimmed (Unicode white space, as a JavaScript trim) and cut to its first 10 code
// points; empty tags and repeats of an earlier tag dropped; at most 5 tags kept.
std::vector<std::string> normalizeTags(const std::vector<std::string>& tags);

// The same for a JSON list of texts; absent when the text is not a list of texts.
std::optional<std::string> normalizeTagsJson(std::string_view tagsJson);

}  // namespace tessaly::tasks
