/*
 * Runs each account rule over the case table in account_cases.json, where each case has a "text"
 * and a "want". It then checks password length and character counting at their limits.
 */
#include "sync/account_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/cases.h"

namespace tessaly::sync {
namespace {

const nlohmann::json& cases(const char* name) {
  return testing::loadCases("account_cases.json")[name];
}

// Maps the enum to the names that the table's "want" uses for deviceNameProblem.
const char* problemName(DeviceNameProblem p) {
  switch (p) {
    case DeviceNameProblem::None:
      return "none";
    case DeviceNameProblem::Empty:
      return "empty";
    case DeviceNameProblem::TooLong:
      return "too_long";
  }
  return "?";
}

TEST(AccountRulesTable, EveryRule) {
  for (const auto& c : cases("isValidEmail"))
    EXPECT_EQ(isValidEmail(c["text"].get<std::string>()), c["want"].get<bool>()) << c.dump();
  for (const auto& c : cases("isValidPassword"))
    EXPECT_EQ(isValidPassword(c["text"].get<std::string>()), c["want"].get<bool>()) << c.dump();
  for (const auto& c : cases("isValidCode"))
    EXPECT_EQ(isValidCode(c["text"].get<std::string>()), c["want"].get<bool>()) << c.dump();
  for (const auto& c : cases("deviceNameProblem"))
    EXPECT_EQ(problemName(deviceNameProblem(c["text"].get<std::string>())), c["want"]) << c.dump();
}

TEST(AccountRules, PasswordLengthCountsCharactersUpToTheLimit) {
  // 2 + 126 gives 128 characters, the maximum, and one more is refused. "设备a" is 7 bytes but 3
  // characters.
  EXPECT_TRUE(isValidPassword("a1" + std::string(126, 'x')));
  EXPECT_FALSE(isValidPassword("a1" + std::string(127, 'x')));
  EXPECT_EQ(characterCount("设备a"), 3u);
  EXPECT_EQ(characterCount("\xff\xfe"), 2u);  // malformed bytes still count, one each
}

}  // namespace
}  // namespace tessaly::sync
