#include "input/smart_input.h"

#include <gtest/gtest.h>

#include "calendar/date_key.h"
#include "testing/cases.h"

namespace tessaly::input {

void PrintTo(const SmartInput& r, std::ostream* os) {
  *os << "{date: " << r.date.value_or("null") << ", time: " << r.time.value_or("null")
      << ", text: \"" << r.text << "\"}";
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
                            c["want"]["text"].get<std::string>()};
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
