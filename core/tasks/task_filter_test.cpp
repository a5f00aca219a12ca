/*
 * Checks filtering, tag counts and quadrants against the shared case tables, then probes the
 * filter parser and the JSON entry points with hand-written inputs. The table tests load cases
 * through testing::loadCases, turn each case's records into ordered_json, and compare with the
 * case's want values, reporting failures by the case name.
 */
#include "tasks/task_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "testing/cases.h"

namespace tessaly::tasks {
namespace {

using Json = nlohmann::ordered_json;

// Returns one named section of the case file. loadCases parses the file once and caches it, so
// every test shares the same parse.
const nlohmann::json& cases(const char* name) {
  return testing::loadCases("task_filter_cases.json")[name];
}

// The tables are read as plain nlohmann::json while the code under test takes ordered_json; a
// round trip through text converts one to the other.
Json ordered(const nlohmann::json& j) {
  return Json::parse(j.dump());
}

// The numbered cases of core/testdata/task_filter_cases.json, shared with the interface's test.
TEST(MatchesFilterTable, EveryCase) {
  for (const auto& c : cases("matchesFilter")) {
    const auto filter = parseTaskFilter(ordered(c["filter"]));
    // Every filter in the table must be readable, so a refusal stops the test rather than counting
    // as a mismatch.
    ASSERT_TRUE(filter) << c["name"];
    EXPECT_EQ(matchesFilter(filterFields(ordered(c["task"])), *filter), c["want"].get<bool>())
        << c["name"];
  }
}

TEST(TagCountsTable, EveryCase) {
  for (const auto& c : cases("tagCounts")) {
    std::vector<FilterFields> tasks;
    for (const auto& t : c["tasks"]) tasks.push_back(filterFields(ordered(t)));
    std::vector<TagCount> want;
    for (const auto& w : c["want"])
      want.push_back({w[0].get<std::string>(), w[1].get<std::size_t>()});
    EXPECT_EQ(tagCounts(tasks), want) << c["name"];
  }
}

TEST(QuadrantsTable, EveryCase) {
  for (const auto& c : cases("quadrants")) {
    std::vector<QuadrantFields> tasks;
    for (const auto& t : c["tasks"]) tasks.push_back(quadrantFields(ordered(t)));
    const auto today = c["today"].get<std::string>();
    const auto got = quadrants(tasks, today);
    std::set<std::string> overdue;
    for (std::size_t q = 0; q < got.size(); ++q) {
      std::vector<std::string> ids;
      for (const auto& e : got[q]) {
        // Entries are reported by the task's id, looked up through the entry's index into the
        // case's task list.
        const auto id = c["tasks"][e.index]["id"].get<std::string>();
        ids.push_back(id);
        if (e.overdue) overdue.insert(id);
        // quadrantOf and the lists agree task by task.
        EXPECT_EQ(quadrantOf(tasks[e.index], today), static_cast<Quadrant>(q)) << c["name"] << id;
      }
      // Ids are compared in order, which checks the sort within each quadrant as well as
      // membership.
      EXPECT_EQ(ids, c["want"][q].get<std::vector<std::string>>())
          << c["name"] << " quadrant " << q;
    }
    const auto wantOverdue = c["overdue"].get<std::vector<std::string>>();
    // Overdue tasks are compared as a set, across all quadrants and regardless of order.
    EXPECT_EQ(overdue, std::set<std::string>(wantOverdue.begin(), wantOverdue.end())) << c["name"];
  }
}

TEST(TaskFilter, ActiveWithAnySelection) {
  EXPECT_FALSE(isActive({}));
  EXPECT_TRUE(isActive({{"a"}, {}, Completion::Any}));
  EXPECT_TRUE(isActive({{}, {"low"}, Completion::Any}));
  EXPECT_TRUE(isActive({{}, {}, Completion::Undone}));
}

TEST(TaskFilter, ReadsOnlyWellFormedFilters) {
  const auto read = [](const char* text) { return parseTaskFilter(Json::parse(text)); };
  const auto full = read(R"({"tags":["a"],"priorities":["high","low"],"completion":"done"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->tags, std::vector<std::string>{"a"});
  EXPECT_EQ(full->priorities, (std::vector<std::string>{"high", "low"}));
  EXPECT_EQ(full->completion, Completion::Done);
  // An empty completion text reads as Any rather than as an error.
  EXPECT_EQ(read(R"({"completion":""})")->completion, Completion::Any);
  EXPECT_EQ(read(R"({"completion":"undone"})")->completion, Completion::Undone);
  // Each of these is refused: a list or text instead of an object, tags not a list, a non-text
  // tag, an unknown or empty priority, and an unknown or non-text completion.
  for (const char* bad :
       {R"([])", R"("tags")", R"({"tags":"a"})", R"({"tags":[1]})", R"({"priorities":["urgent"]})",
        R"({"priorities":[""]})", R"({"completion":"all"})", R"({"completion":true})"})
    EXPECT_EQ(read(bad), std::nullopt) << bad;
}

TEST(TaskFilter, JsonFormsAnswerWholeListsAndRefuseWhatTheyCannotRead) {
  EXPECT_EQ(matchesFilterJson(R"([{"tags":["a"]},{"tags":["b"]},{}])", R"({"tags":["a"]})"),
            "[true,false,false]");
  EXPECT_EQ(matchesFilterJson("[]", "{}"), "[]");
  EXPECT_EQ(tagCountsJson(R"([{"tags":["x"]},{"tags":["x","y"]}])"),
            R"([{"tag":"x","count":2},{"tag":"y","count":1}])");
  EXPECT_EQ(quadrantsJson(R"([{"date":"2026-03-09","priority":"high"}])", "2026-03-10"),
            R"([[{"index":0,"overdue":true}],[],[],[]])");
  // All three entry points refuse the same malformed task lists: empty text, an object, lists
  // holding non-objects, and text that is not JSON.
  for (const char* bad : {"", "{}", "[1]", R"([{},"x"])", "not json"}) {
    EXPECT_EQ(matchesFilterJson(bad, "{}"), std::nullopt) << bad;
    EXPECT_EQ(tagCountsJson(bad), std::nullopt) << bad;
    EXPECT_EQ(quadrantsJson(bad, "2026-03-10"), std::nullopt) << bad;
  }
  EXPECT_EQ(matchesFilterJson("[]", R"({"completion":"maybe"})"), std::nullopt);
  EXPECT_EQ(matchesFilterJson("[]", "not json"), std::nullopt);
  // `today` is checked on its own: empty text, a day that does not exist and the wrong separator
  // all refuse even an empty task list.
  for (const char* today : {"", "2026-02-30", "2026/03/10"})
    EXPECT_EQ(quadrantsJson("[]", today), std::nullopt) << today;
}

}  // namespace
}  // namespace tessaly::tasks
