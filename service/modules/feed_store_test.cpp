// The feed's reader of stored tasks against the full parse it stands in for: the same feed from
// every body, and the same value of every field the feed reads.
#include "modules/feed_store.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly::service {
namespace {

// The feed is built from this one task with today fixed at 2025-03-01, so two parses are compared
// by the exact text they produce, and the result does not depend on the day the test runs.
std::string feedOf(const feed::Json& task) {
  feed::FeedInput input;
  input.today = "2025-03-01";
  input.tasks.push_back(task);
  return feed::buildFeed(input).text;
}

// A body nested `depth` arrays deep inside an unread field.
std::string deeplyNested(int depth) {
  // The nesting sits under "extra", a field the feed never reads. For depth 3 the tail is
  // "extra":[[[]]]}. At 2000 the case expects the reader to fall back to the full parse.
  return R"({"id":"deep","date":"2025-03-14","content":"深","updated_at":1,"extra":)" +
         std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// Every body goes through both the reader and feed::Json::parse with exceptions off. The reader
// must match the full parse in discarding, in the feed it yields and in each field of kTaskFields.
TEST(FeedTaskReader, GivesTheFeedAndTheFieldsTheFullParseGives) {
  const struct {
    const char* what;
    std::string body;
    // False for bodies the reader hands to the full parse (numbers beyond 64 bits, deep nesting,
    // non-objects, bad JSON, out-of-range numbers). Unlisted keys may then appear.
    bool skipsTheRest;  // read without the full parse: the fields the feed skips are left out
  } cases[] = {
      {"a task as the interface stores it",
       R"({"id":"t1","user_id":"u","date":"2025-03-14","content":"整理周报, 发给团队;","completed":true,)"
       R"("sort_order":3,"postpone_count":0,"recurrence":"","count":null,"finished":false,)"
       R"("priority":"high","time":"09:30","subtasks":[{"text":"收集","done":true},)"
       R"({"text":"写","done":0}],"tags":["工作","a,b",""],"sub_account_id":"",)"
       R"("created_at":1700000000000,"updated_at":1700000000001,"deleted_at":null})",
       true},
      {"a repeating task with a fractional count",
       R"({"id":"t2","date":"2025-01-31","recurrence":"monthly_last","count":2.5,)"
       R"("content":"月底","updated_at":1.7e12,"time":"","x":{"y":[1,2,{"z":null}]}})",
       true},
      {"numbers of every kind the parser tells apart",
       R"({"id":"t3","date":"2025-02-01","count":-3,"completed":-0.0,"finished":18446744073709551615,)"
       R"("priority":1e2,"updated_at":-1,"created_at":9007199254740993,"content":"数"})",
       true},
      {"escapes and characters beyond the basic plane",
       R"({"id":"t\"4\\","date":"2025-02-02","content":"caf\u00e9 \ud83d\ude00\n\t\u0001end",)"
       R"("tags":["\u5de5\u4f5c"],"updated_at":5})",
       true},
      {"a name given twice keeps its last value",
       R"({"id":"t5","date":"2025-02-03","content":"first","content":"second","updated_at":6})",
       true},
      {"a tombstone",
       R"({"id":"t6","date":"2025-02-04","deleted_at":1700000000000,"updated_at":7})", true},
      {"a task with no date", R"({"id":"t7","content":"没有日期","updated_at":8})", true},
      {"a number beyond 64 bits in a field the feed skips",
       R"({"id":"t8","date":"2025-02-05","content":"大数","big":123456789012345678901234567890,)"
       R"("updated_at":9})",
       false},
      {"a number beyond 64 bits in a field the feed reads",
       R"({"id":"t9","date":"2025-02-06","count":123456789012345678901234567890,)"
       R"("recurrence":"daily","updated_at":10})",
       false},
      {"nesting deeper than the fast reader goes", deeplyNested(2000), false},
      {"a body that is no object", R"(["not","a","task"])", false},
      {"a body that is no JSON", "{\"id\":\"t10\",", false},
      {"a number out of range", R"({"id":"t11","date":"2025-02-07","count":1e400})", false},
  };
  // One reader serves every case in turn, so buffers left over from one body must not change the
  // next.
  FeedTaskReader reader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const feed::Json full = feed::Json::parse(c.body, nullptr, /*allow_exceptions=*/false);
    const feed::Json read = reader.read(c.body);
    ASSERT_EQ(read.is_discarded(), full.is_discarded());
    // A discarded body yields no feed and no fields, so nothing else is compared for it.
    if (full.is_discarded()) continue;
    EXPECT_EQ(feedOf(read), feedOf(full));
    ASSERT_EQ(read.is_object(), full.is_object());
    // An array body such as ["not","a","task"] has no fields to compare, only the feed built from
    // it.
    if (!full.is_object()) continue;
    for (const std::string_view name : feed::kTaskFields) {
      const std::string key(name);
      SCOPED_TRACE(key);
      ASSERT_EQ(read.contains(key), full.contains(key));
      if (!full.contains(key)) continue;
      // The type is compared apart from the value, so a field read as another kind of number fails
      // even if the values compare equal.
      EXPECT_EQ(read[key].type(), full[key].type());
      EXPECT_EQ(read[key], full[key]);
    }
    // Leftover keys would show the reader parsed fields it should have skipped.
    if (c.skipsTheRest) {
      for (const auto& [key, value] : read.items()) {
        bool listed = false;
        for (const std::string_view name : feed::kTaskFields) listed |= key == name;
        EXPECT_TRUE(listed) << key;
      }
    }
  }
}

}  // namespace
}  // namespace tessaly::service
