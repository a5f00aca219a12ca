// Looking across tasks rather than at one day: the task filter of the month grid (which tasks
// match a selection of tags, priorities and a completion state), the tag counts its bar offers,
// and the importance/urgency quadrants. Tasks cross as JSON records; only the fields named below
// are read (with store/record_fields.h), the rest pass by.
//
// Filter: a task matches unless tags are selected and it carries none of them, priorities are
// selected and its priority is not among them, or the completion state asks for the other kind.
//
//   filter { tags ["a", "b"] }                       task { tags ["b"], priority "" }   matches
//   filter { tags ["a", "b"], priorities ["high"] }  the same task                      no match
//   filter { completion "undone" }                   task { completed true }            no match
//
// Tag counts: every tag with the number of tasks carrying it (a tag listed twice on one task
// counts once), most used first, ties by the tag's UTF-8 bytes, which is code point order. That
// tie order is only a fixed, total one for callers without a locale: the interface re-orders ties
// by its own locale's text order (web/src/core/taskFilter.ts), which for Chinese tags is not code
// point order.
//
//   tasks { tags ["b", "a"] }, { tags ["b"] }, { tags ["c", "a", "a"] }
//        -> a 2, b 2, c 1: a counted once on the third task; a before b by text
//
// Quadrants: only tasks that are not deleted, not completed and not finished, dated by a real date
// key, enter. A task is important when its priority is "high", urgent when its date is today or
// earlier. Each quadrant lists its tasks by date key (earliest first), then priority high, medium,
// low, none; tasks the two keys cannot tell apart keep their given order.
//
//   today 2026-03-10: { date 2026-03-09, priority high }    -> ImportantUrgent, overdue
//                     { date 2026-03-11, priority medium }  -> Neither
//                     { date 2026-03-10, priority low }     -> Urgent, not overdue
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::tasks {

enum class Completion { Any, Done, Undone };

struct TaskFilter {
  std::vector<std::string> tags;
  std::vector<std::string> priorities;  // each "high", "medium" or "low"
  Completion completion = Completion::Any;
};

// A tag, a priority or a completion other than Any is selected.
bool isActive(const TaskFilter& filter);

// The fields of a task the filter reads: its text tags (other entries skipped), its priority text
// and whether `completed` is set.
struct FilterFields {
  std::vector<std::string> tags;
  std::string priority;
  bool completed = false;
};

FilterFields filterFields(const nlohmann::ordered_json& task);

bool matchesFilter(const FilterFields& task, const TaskFilter& filter);

// A filter from its JSON form {"tags": [...], "priorities": [...], "completion": ""|"done"|
// "undone"}; a missing member is empty. Absent when a member has the wrong type, a priority is not
// one of the three or the completion is not one of the three texts.
std::optional<TaskFilter> parseTaskFilter(const nlohmann::ordered_json& filter);

// For a JSON list of task records and a filter, the list of matches (true/false per task);
// absent when the tasks are not a list of objects or the filter cannot be read.
std::optional<std::string> matchesFilterJson(std::string_view tasksJson,
                                             std::string_view filterJson);

struct TagCount {
  std::string tag;
  std::size_t count = 0;

  friend bool operator==(const TagCount&, const TagCount&) = default;
};

// Empty tags are not counted.
std::vector<TagCount> tagCounts(const std::vector<FilterFields>& tasks);

// The same for a JSON list of task records: [{"tag": ..., "count": ...}, ...]; absent when the
// text is not a list of objects.
std::optional<std::string> tagCountsJson(std::string_view tasksJson);

// In their places on the 2 × 2 grid: top left, top right, bottom left, bottom right.
enum class Quadrant { ImportantUrgent = 0, Important = 1, Urgent = 2, Neither = 3 };

struct QuadrantFields {
  std::string date;
  std::string priority;
  bool deleted = false;  // `deleted_at` set
  bool completed = false;
  bool finished = false;
};

QuadrantFields quadrantFields(const nlohmann::ordered_json& task);

// Where the task stands on `today` (a real date key); absent when it enters no quadrant.
std::optional<Quadrant> quadrantOf(const QuadrantFields& task, std::string_view today);

struct QuadrantEntry {
  std::size_t index = 0;  // of the task in the list handed in
  bool overdue = false;   // dated before today

  friend bool operator==(const QuadrantEntry&, const QuadrantEntry&) = default;
};

using Quadrants = std::array<std::vector<QuadrantEntry>, 4>;

// Every task in its quadrant (indexed by Quadrant), each quadrant in its order.
Quadrants quadrants(const std::vector<QuadrantFields>& tasks, std::string_view today);

// The same for a JSON list of task records: four lists of {"index", "overdue"}; absent when the
// text is not a list of objects or `today` is not a real date key.
std::optional<std::string> quadrantsJson(std::string_view tasksJson, std::string_view today);

}  // namespace tessaly::tasks
