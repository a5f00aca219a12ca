/*
 * Tests task order against the shared case table and by hand, and tests tag normalization,
 * including its JSON forms and malformed UTF-8 input.
 */
#include "tasks/task_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cases.h"

namespace tessaly::tasks {
namespace {

using Json = nlohmann::ordered_json;

const nlohmann::json& cases(const char* name) {
  return testing::loadCases("task_order_cases.json")[name];
}

TEST(TaskOrderTable, EveryCase) {
  for (const auto& c : cases("taskOrder")) {
    std::vector<TaskOrderKey> keys;
    // Records round-trip through text to become ordered_json, and the positions that come back are
    // mapped to ids for comparison.
    for (const auto& t : c["tasks"]) keys.push_back(taskOrderKey(Json::parse(t.dump())));
    std::vector<std::string> got;
    for (const auto i : taskOrder(keys)) got.push_back(c["tasks"][i]["id"].get<std::string>());
    EXPECT_EQ(got, c["want"].get<std::vector<std::string>>()) << c["name"];
  }
}

TEST(TaskOrder, ComparisonIsAntisymmetric) {
  // The keys differ one field at a time, so the pairs reach each stage of compareTasks: timed or
  // not, time, priority, sort_order and created_at.
  const std::vector<TaskOrderKey> keys = {{"", "", 0, 1},         {"", "high", 0, 1},
                                          {"08:00", "", 0, 1},    {"08:00", "low", 2, 1},
                                          {"08:00", "low", 2, 5}, {"23:59", "medium", -1, 0}};
  for (const auto& a : keys) {
    EXPECT_EQ(compareTasks(a, a), 0);
    // For every pair, a before b must hold exactly when b after a.
    for (const auto& b : keys) EXPECT_EQ(compareTasks(a, b) < 0, compareTasks(b, a) > 0);
  }
}

TEST(TaskOrder, JsonListsAreOrderedEachOnTheirOwn) {
  // Each inner list is ordered on its own: the untimed task in the first list and the
  // high-priority task in the third both move ahead, giving [1,0] twice.
  EXPECT_EQ(taskOrderJson(
                R"([[{"time":"09:00"},{"time":""}],[],[{"priority":"low"},{"priority":"high"}]])"),
            "[[1,0],[],[1,0]]");
  EXPECT_EQ(taskOrderJson("[[]]"), "[[]]");
  // In [[1],{}], the number 1 is accepted with the default key, but the object in the outer list
  // refuses the whole input.
  for (const char* bad : {"", "{}", "[1]", "[[1],{}]", "not json"})
    EXPECT_EQ(taskOrderJson(bad), std::nullopt) << bad;
}

TEST(NormalizeTagsTable, EveryCase) {
  for (const auto& c : cases("normalizeTags")) {
    EXPECT_EQ(normalizeTags(c["tags"].get<std::vector<std::string>>()),
              c["want"].get<std::vector<std::string>>())
        << c["name"];
  }
}

TEST(NormalizeTags, JsonFormRefusesWhatIsNotAListOfTexts) {
  EXPECT_EQ(normalizeTagsJson(R"([" x ","x"])"), R"(["x"])");
  for (const char* bad : {"", "\"a\"", "[1]", "[\"a\",null]", "{"})
    EXPECT_EQ(normalizeTagsJson(bad), std::nullopt) << bad;
}

TEST(NormalizeTags, MalformedUtf8NeitherCrashesNorOverrunsTheCut) {
  const std::string broken =
      "\xE4\xB8"
      "abc\xFF\xFE"
      "defghijklmn";
  // "\xF0\x9F" is a four-byte lead cut short. Its two bad bytes become two code points, so the tag
  // is kept rather than dropped.
  const auto tags = normalizeTags({broken, "\xF0\x9F"});
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0],
            "\xE4\xB8"
            "abc\xFF\xFE"
            "def");  // ten code points, each bad byte one
  // A valid two-byte code point, escaped in the JSON text, passes through the text form.
  EXPECT_TRUE(normalizeTagsJson(R"(["\u00e9"])").has_value());
}

}  // namespace
}  // namespace tessaly::tasks
