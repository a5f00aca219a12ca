/*
 * Turns JSON task records into small field structs and answers three questions on them: which
 * tasks match a filter, how often each tag is used, and which importance/urgency quadrant each
 * task falls in. Each *Json entry point checks its whole input first (recordList, plus the filter
 * or `today`) and returns absent before any task is read. It then pulls fields from each record,
 * runs the struct-level function and dumps the result as compact JSON. The struct-level functions
 * share no state. quadrants relies on quadrantOf to decide which tasks enter and on date keys
 * comparing as text to sort them.
 */
#include "tasks/task_filter.h"

#include <algorithm>
#include <map>
#include <set>

#include "calendar/date_key.h"
#include "store/record_fields.h"

namespace tessaly::tasks {
namespace {

using Json = nlohmann::ordered_json;
using store::field;
using store::text;
using store::truthy;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Maps the three known priorities to 0, 1 and 2, and anything else, the empty text included, to 3.
// parseTaskFilter refuses any priority ranked above 2, and quadrants uses the rank as its second
// sort key.
int priorityRank(const std::string& priority) {
  if (priority == "high") return 0;
  if (priority == "medium") return 1;
  if (priority == "low") return 2;
  return 3;
}

// A list of texts, or absent when the value is neither missing nor such a list.
std::optional<std::vector<std::string>> textList(const Json& value) {
  std::vector<std::string> out;
  // A missing (null) member reads as an empty list, so an absent "tags" selects nothing rather
  // than refusing the filter.
  if (value.is_null()) return out;
  if (!value.is_array()) return std::nullopt;
  for (const auto& item : value) {
    // One non-text entry refuses the whole list: ["a", 1] gives absent, not ["a"]. filterFields
    // instead skips such entries on tasks.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The records of a JSON list, or absent when the text is not a list of objects.
std::optional<Json> recordList(std::string_view json) {
  // Parsing without exceptions turns malformed text into a discarded value, which is not an array,
  // so bad JSON and a non-list both come out absent.
  Json list = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  // Every element must be an object: [{}, "x"] is refused as a whole.
  for (const auto& item : list)
    if (!item.is_object()) return std::nullopt;
  return list;
}

}  // namespace

bool isActive(const TaskFilter& filter) {
  return !filter.tags.empty() || !filter.priorities.empty() || filter.completion != Completion::Any;
}

FilterFields filterFields(const Json& task) {
  FilterFields out;
  // A tags value that is not an array gives no tags, and a task with no tags fails any tag
  // selection in matchesFilter.
  if (const Json& tags = field(task, "tags"); tags.is_array()) {
    for (const auto& tag : tags)
      if (tag.is_string()) out.tags.push_back(tag.get<std::string>());
  }
  out.priority = text(field(task, "priority"));
  out.completed = truthy(field(task, "completed"));
  return out;
}

bool matchesFilter(const FilterFields& task, const TaskFilter& filter) {
  // Tags match on any overlap, compared as exact texts; when no tag is selected this test is
  // skipped entirely.
  if (!filter.tags.empty() && std::none_of(task.tags.begin(), task.tags.end(),
                                           [&](const auto& t) { return contains(filter.tags, t); }))
    return false;
  // A task with an empty priority never passes a non-empty priority selection, since
  // parseTaskFilter admits only the three known texts.
  if (!filter.priorities.empty() && !contains(filter.priorities, task.priority)) return false;
  // Completion::Any passes both of these checks whatever the task's completed flag is.
  if (filter.completion == Completion::Done && !task.completed) return false;
  if (filter.completion == Completion::Undone && task.completed) return false;
  return true;
}

std::optional<TaskFilter> parseTaskFilter(const Json& filter) {
  if (!filter.is_object()) return std::nullopt;
  auto tags = textList(field(filter, "tags"));
  auto priorities = textList(field(filter, "priorities"));
  if (!tags || !priorities) return std::nullopt;
  // Validation goes through priorityRank, so ["urgent"] or [""] makes the whole filter absent.
  for (const auto& p : *priorities)
    if (priorityRank(p) > 2) return std::nullopt;
  TaskFilter out{std::move(*tags), std::move(*priorities), Completion::Any};
  const Json& completion = field(filter, "completion");
  // A missing completion means Any.
  if (completion.is_null()) return out;
  if (!completion.is_string()) return std::nullopt;
  const auto state = completion.get<std::string>();
  if (state == "done")
    out.completion = Completion::Done;
  else if (state == "undone")
    out.completion = Completion::Undone;
  else if (!state.empty())
    return std::nullopt;
  return out;
}

std::optional<std::string> matchesFilterJson(std::string_view tasksJson,
                                             std::string_view filterJson) {
  const auto list = recordList(tasksJson);
  // Both inputs are parsed before either is checked. Malformed filter text becomes a discarded
  // value, which parseTaskFilter refuses as not an object.
  const auto filter = parseTaskFilter(Json::parse(filterJson, nullptr, false));
  if (!list || !filter) return std::nullopt;
  Json out = Json::array();
  // One boolean per record, in input order, so the caller pairs results with tasks by position.
  for (const auto& task : *list) out.push_back(matchesFilter(filterFields(task), *filter));
  return out.dump();
}

std::vector<TagCount> tagCounts(const std::vector<FilterFields>& tasks) {
  // std::map keeps the tags in byte order, so the stable sort below leaves ties in it.
  std::map<std::string, std::size_t> counts;
  for (const auto& task : tasks) {
    // Deduplicating per task makes a tag listed twice on one task count once: ["c","a","a"] adds 1
    // to a only.
    const std::set<std::string> distinct(task.tags.begin(), task.tags.end());
    for (const auto& tag : distinct)
      if (!tag.empty()) ++counts[tag];
  }
  std::vector<TagCount> out;
  out.reserve(counts.size());
  for (auto& [tag, count] : counts) out.push_back({tag, count});
  // The comparison uses only count, descending. Example: x 2, y 1 from the tasks ["x"] and
  // ["x","y"] gives x first, and equal counts stay in the map's order.
  std::stable_sort(out.begin(), out.end(),
                   [](const TagCount& a, const TagCount& b) { return a.count > b.count; });
  return out;
}

std::optional<std::string> tagCountsJson(std::string_view tasksJson) {
  const auto list = recordList(tasksJson);
  if (!list) return std::nullopt;
  std::vector<FilterFields> tasks;
  tasks.reserve(list->size());
  for (const auto& task : *list) tasks.push_back(filterFields(task));
  Json out = Json::array();
  // ordered_json keeps the keys in insertion order, so each entry dumps as
  // {"tag":...,"count":...}.
  for (const auto& c : tagCounts(tasks)) out.push_back(Json{{"tag", c.tag}, {"count", c.count}});
  return out.dump();
}

QuadrantFields quadrantFields(const Json& task) {
  return {text(field(task, "date")), text(field(task, "priority")),
          truthy(field(task, "deleted_at")), truthy(field(task, "completed")),
          truthy(field(task, "finished"))};
}

std::optional<Quadrant> quadrantOf(const QuadrantFields& task, std::string_view today) {
  // Deleted, completed or finished tasks are left out before their date is looked at.
  if (task.deleted || task.completed || task.finished) return std::nullopt;
  // A date that names no real day has no day to open and no urgency to judge.
  if (!calendar::isValidDateKey(task.date)) return std::nullopt;
  const auto diff = calendar::dayDiff(task.date, today);
  // When dayDiff gives no value, the task enters no quadrant.
  if (!diff) return std::nullopt;
  // Only "high" counts as important; "medium" and "low" tasks land with the unimportant ones.
  const bool important = task.priority == "high";
  // With today 2026-03-10, tasks dated 2026-03-09 or 2026-03-10 are urgent and one dated
  // 2026-03-11 is not, as the header's cases show.
  const bool urgent = *diff <= 0;
  if (important) return urgent ? Quadrant::ImportantUrgent : Quadrant::Important;
  return urgent ? Quadrant::Urgent : Quadrant::Neither;
}

Quadrants quadrants(const std::vector<QuadrantFields>& tasks, std::string_view today) {
  Quadrants out;
  // Entries keep the task's position in the input vector so that callers can map them back to
  // their records.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const auto place = quadrantOf(tasks[i], today);
    if (!place) continue;
    // Date keys of real days compare as texts in date order.
    out[static_cast<std::size_t>(*place)].push_back({i, tasks[i].date < today});
  }
  for (auto& list : out) {
    // Sorts by date key text, then by priority rank. The sort is stable, so two tasks dated
    // 2026-03-09 with priorities "" and "high" come out high first, and full ties keep input
    // order.
    std::stable_sort(list.begin(), list.end(), [&](const QuadrantEntry& a, const QuadrantEntry& b) {
      const auto& x = tasks[a.index];
      const auto& y = tasks[b.index];
      if (x.date != y.date) return x.date < y.date;
      return priorityRank(x.priority) < priorityRank(y.priority);
    });
  }
  return out;
}

std::optional<std::string> quadrantsJson(std::string_view tasksJson, std::string_view today) {
  const auto list = recordList(tasksJson);
  // `today` is checked here because quadrantOf and the sort expect a real date key; an invalid one
  // refuses even an empty list.
  if (!list || !calendar::isValidDateKey(today)) return std::nullopt;
  std::vector<QuadrantFields> tasks;
  tasks.reserve(list->size());
  for (const auto& task : *list) tasks.push_back(quadrantFields(task));
  Json out = Json::array();
  // Quadrants are emitted in enum order, so the outer list's positions 0 to 3 are ImportantUrgent,
  // Important, Urgent and Neither.
  for (const auto& quadrant : quadrants(tasks, today)) {
    Json entries = Json::array();
    for (const auto& e : quadrant)
      entries.push_back(Json{{"index", e.index}, {"overdue", e.overdue}});
    out.push_back(std::move(entries));
  }
  return out.dump();
}

}  // namespace tessaly::tasks
