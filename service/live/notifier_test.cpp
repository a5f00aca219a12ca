/*
 * Checks the notice payload format. It splits account lists of several sizes under several byte
 * limits, then decodes every payload to confirm each stays under its limit, keeps the origin
 * (including a quoted device name) and that together they name each account exactly once. It also
 * checks that an empty list gives no payloads and that malformed payloads are rejected.
 */
#include "live/notifier.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaly::service {
namespace {

std::string uuidLike(int i) {
  char buf[40];
  // Each id is 36 characters, so every account costs the same and the expected payload counts stay
  // exact.
  std::snprintf(buf, sizeof buf, "%08d-0000-4000-8000-%012d", i, i);
  return buf;
}

TEST(ChangeNotice, SplitsIntoPayloadsUnderTheLimitThatTogetherNameEveryAccountOnce) {
  struct Case {
    int users;
    std::size_t maxBytes;
    std::size_t payloads;
  };
  const Case cases[] = {
      {1, kMaxNoticeBytes, 1},
      {150, kMaxNoticeBytes, 1},  // ~5.8 KB
      {200, kMaxNoticeBytes, 2},  // ~7.8 KB
      {1000, kMaxNoticeBytes, 6},
      {10, 200, 4},  // the origin takes 45 bytes and each account 39: 3 per payload
  };
  for (const Case& c : cases) {
    // The quotes in the device name must survive JSON escaping, which also makes the origin part
    // larger than its raw text.
    ChangeNotice notice{"origin-user", "device \"7\"", {}};
    for (int i = 0; i < c.users; ++i) notice.users.push_back(uuidLike(i));
    const auto payloads = encodeChangeNotice(notice, c.maxBytes);
    EXPECT_EQ(payloads.size(), c.payloads) << c.users << " accounts";
    // A multiset, so an account named in two payloads would show up as an extra entry.
    std::multiset<std::string> named;
    for (const std::string& p : payloads) {
      EXPECT_LE(p.size(), c.maxBytes);
      const auto decoded = decodeChangeNotice(p);
      ASSERT_TRUE(decoded) << p;
      EXPECT_EQ(decoded->originUser, "origin-user");
      EXPECT_EQ(decoded->originDevice, "device \"7\"");
      named.insert(decoded->users.begin(), decoded->users.end());
    }
    EXPECT_EQ(named, std::multiset<std::string>(notice.users.begin(), notice.users.end()));
  }
  EXPECT_TRUE(encodeChangeNotice({"u", "d", {}}).empty());
}

TEST(ChangeNotice, APayloadOfAnotherShapeIsIgnored) {
  // The cases cover unparseable text, a non-object, a missing u, a u that is not an array, a
  // non-string origin and a non-string account.
  for (const char* payload :
       {"", "not json", "[]", R"({"o":"u","d":"d"})", R"({"o":"u","d":"d","u":"x"})",
        R"({"o":1,"d":"d","u":[]})", R"({"o":"u","d":"d","u":[1]})"})
    EXPECT_FALSE(decodeChangeNotice(payload)) << payload;
}

}  // namespace
}  // namespace tessaly::service
