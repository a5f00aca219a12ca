/*
 * Tests the service's email rule against the core's rule, then the UTF-8 text helpers, then
 * Argon2id hashing at the smallest cost. Each accepted address is also checked with
 * sync::isValidEmail, so the service's rule never admits what the forms refuse.
 */
#include "accounts/credentials.h"

#include <gtest/gtest.h>

namespace tessaly::service {
namespace {

// The core's rule, and what a mail header needs beyond it.
TEST(Credentials, EmailRule) {
  // Each case pairs an address with the expected result of isUsableEmail. Quotes, apostrophes and
  // SQL-like text are accepted, because the rule concerns only address syntax and mail headers.
  const struct {
    const char* email;
    bool valid;
  } cases[] = {
      {"a@b.cn", true},
      {"Alice.Smith+tag@mail.example.com", true},
      {"o'brien\"x\"@example.org", true},
      {"用户@例子.中国", true},
      {"😀';DROP/**/TABLE/**/users;--@example.com", true},
      {"", false},
      {"plain", false},
      {"@b.cn", false},
      {"a@", false},
      {"a@b", false},
      {"a@.cn", false},
      {"a@b.", false},
      {"a@@b.cn", false},
      {"a b@c.cn", false},
      {"a\u3000b@c.cn", true},  // the core's rule: only ASCII white space separates
      {"a@b.cn\r\nBcc: x@y.z", false},
      {"<a@b.cn>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isUsableEmail(c.email), c.valid) << c.email;
    // Never wider than the core's rule, which the forms apply.
    if (c.valid) {
      EXPECT_TRUE(sync::isValidEmail(c.email)) << c.email;
    }
  }
  // Accepted by the core's rule, refused for the mail header.
  EXPECT_TRUE(sync::isValidEmail(std::string(250, 'a') + "@b.cn"));
  EXPECT_FALSE(isUsableEmail(std::string(250, 'a') + "@b.cn"));
  EXPECT_TRUE(sync::isValidEmail("<a@b.cn>"));
  // A control byte passes the core's rule but is refused by hasControlCharacter.
  EXPECT_TRUE(sync::isValidEmail(std::string("a\x01b@c.cn")));
  EXPECT_FALSE(isUsableEmail(std::string("a\x01b@c.cn")));
  EXPECT_EQ(emailKey("Alice.Smith@Example.COM"), "alice.smith@example.com");
  EXPECT_EQ(emailKey("用户@例子.中国"), "用户@例子.中国");
}

TEST(Credentials, TrimAndLengths) {
  EXPECT_EQ(trimText(" \t a b \n"), "a b");
  EXPECT_EQ(trimText("\u3000设备\u00a0"), "设备");
  EXPECT_EQ(trimText("   "), "");
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("设备名"), 3u);
  EXPECT_EQ(utf16Length("😀"), 2u);
  // Counts code points: the four-byte emoji is one of the three characters kept.
  EXPECT_EQ(cutToCharacters("设备😀名字", 3), "设备😀");
  EXPECT_EQ(cutToCharacters("ab", 5), "ab");
  EXPECT_EQ(cutToCharacters("😀😀", 0), "");
  EXPECT_TRUE(hasControlCharacter(std::string("a\0b", 3)));
  EXPECT_TRUE(hasControlCharacter("a\x7f"));
  EXPECT_FALSE(hasControlCharacter("普通 name"));
}

TEST(Credentials, PasswordsAreHashedWithArgon2id) {
  // The minimal cost keeps the test fast. Hashing the same password twice must give different
  // results, because each hash carries its own salt.
  const PasswordCost cost = PasswordCost::minimal();
  const std::string hash = hashPassword("abcd1234", cost);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_NE(hashPassword("abcd1234", cost), hash);  // salted
  EXPECT_TRUE(verifyPassword(hash, "abcd1234"));
  EXPECT_FALSE(verifyPassword(hash, "abcd1235"));
  EXPECT_FALSE(verifyPassword("not a hash", "abcd1234"));
  EXPECT_FALSE(passwordNeedsRehash(hash, cost));
  // A hash made at the minimal cost needs renewing once the interactive cost is asked for.
  EXPECT_TRUE(passwordNeedsRehash(hash, PasswordCost::interactive()));
}

}  // namespace
}  // namespace tessaly::service
