#include "input/smart_input.h"

#include <gtest/gtest.h>

#include "calendar/date_key.h"
#include "testing/cases.h"

namespace tessaly::input {

void PrintTo(const SmartInput& r, std::ostream* os) {
  *os << "{date: " << r.date.value_or("null") << ", time: " << r.time.value_or("null")
      << ", rule: " << r.rule.value_or("null") << ", text: \"" << r.text << "\"}";
}

void PrintTo(const HashTags& r, std::ostream* os) {
  *os << "{tags: [";
  for (const auto& t : r.tags) *os << "\"" << t << "\" ";
  *os << "], text: \"" << r.text << "\"}";
}

namespace {

const nlohmann::json& loadCases() {
  return testing::loadCases("smart_input_cases.json");
}

std::optional<std::string> optionalText(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

TEST(SmartInputTable, ParseSmartInput) {
  for (const auto& group : loadCases()["parseSmartInput"]) {
    for (const auto& c : group["cases"]) {
      SCOPED_TRACE(c.dump());
      const auto today = calendar::parseDateKey(c["today"].get<std::string>());
      ASSERT_TRUE(today.has_value());
      const SmartInput want{optionalText(c["want"]["date"]), optionalText(c["want"]["time"]),
                            optionalText(c["want"]["rule"]), c["want"]["text"].get<std::string>()};
      EXPECT_EQ(parseSmartInput(c["text"].get<std::string>(), *today), want);
    }
  }
}

TEST(SmartInputTable, ParseChineseNumber) {
  for (const auto& c : loadCases()["parseChineseNumber"]) {
    SCOPED_TRACE(c.dump());
    const auto got = parseChineseNumber(c["text"].get<std::string>());
    if (c["want"].is_null()) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c["want"].get<int>());
    }
  }
}

TEST(SmartInputTable, TakeHashTags) {
  for (const auto& group : loadCases()["takeHashTags"]) {
    for (const auto& c : group["cases"]) {
      SCOPED_TRACE(c.dump());
      const auto got = takeHashTags(c["text"].get<std::string>(), c["room"].get<int>());
      if (c["want"].is_null()) {
        EXPECT_FALSE(got.has_value());
        continue;
      }
      const HashTags want{c["want"]["tags"].get<std::vector<std::string>>(),
                          c["want"]["text"].get<std::string>()};
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, want);
      EXPECT_EQ(nlohmann::json::parse(hashTagsJson(*got)), c["want"]);
    }
  }
}

// Bytes that are not UTF-8 anywhere in the line refuse the whole line: a tag cut out of a
// malformed text could not be shown or stored.
TEST(SmartInput, HashTagsRefuseMalformedText) {
  for (const std::string bad : {"#工作 \xff", "#\xe5\xa4", "\xed\xa0\x80 #a", "#a \xc0\xaf",
                                "\xf4\x90\x80\x80", "#\xe5\xa4\xe5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(takeHashTags(bad, 5).has_value());
  }
  EXPECT_TRUE(takeHashTags("#\xf0\x9f\x98\x80 表情", 5).has_value());
}

// Text around a recognised phrase is kept byte for byte, whatever it holds.
TEST(SmartInput, KeepsOtherTextIntact) {
  const calendar::CivilDate today{2025, 3, 13};
  const std::string odd = "\xff\xfe 报告 \xe5\xa4";  // malformed UTF-8 on both sides
  const auto got = parseSmartInput(odd + "明天" + odd, today);
  EXPECT_EQ(got.date, "2025-03-14");
  EXPECT_EQ(got.text, "\xff\xfe 报告 \xe5\xa4\xff\xfe 报告 \xe5\xa4");
}

// A long line of near misses: every form looks at it to the end, finds nothing, and the text
// comes back whole.
TEST(SmartInput, LongInputOfNearMisses) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "下午 1234 十十点 2月 周";
  const auto got = parseSmartInput(text, {2025, 3, 13});
  EXPECT_FALSE(got.found());
  EXPECT_EQ(got.text, text);
}

}  // namespace
}  // namespace tessaly::input
