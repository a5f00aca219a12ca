#include "modules/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly::digest {
namespace {

// Each valid time beside malformed ones close to it; every malformed one reads as 08:00.
TEST(Digest, DigestMinutesTable) {
  struct Case {
    int n;
    const char* valid;
    int minutes;
    const char* invalid;
  };
  const Case cases[] = {
      {1, "08:00", 480, "8:00"},      // one-digit hour
      {2, "21:15", 1275, "21:5"},     // one-digit minute
      {3, "00:00", 0, ""},            // nothing stored
      {4, "23:59", 1439, "23:59 "},   // trailing space
      {5, "07:30", 450, " 07:30"},    // leading space
      {6, "12:05", 725, "12-05"},     // wrong separator
      {7, "19:45", 1185, "1a:45"},    // a letter for a digit
      {8, "06:40", 400, "06:4x"},     // a letter at the end
      {9, "10:10", 610, "101:0"},     // colon out of place
      {10, "25:00", 1500, "08:000"},  // taken as written; one digit too many
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digestMinutes(c.valid), c.minutes) << "case " << c.n;
    EXPECT_EQ(digestMinutes(c.invalid), kDefaultDigestMinutes) << "case " << c.n;
  }
}

TEST(Digest, DueTable) {
  struct Case {
    int n;
    int nowMinutes;
    const char* time;
    const char* last;
    bool due;
  };
  const char* today = "2025-03-10";
  const Case cases[] = {
      {1, 7 * 60 + 30, "08:00", "", false},             // started before the digest time
      {2, 8 * 60, "08:00", "", true},                   // the first poll at the digest time
      {3, 9 * 60, "08:00", "2025-03-10", false},        // handled earlier today
      {4, 10 * 60, "08:00", "2025-03-09", true},        // handled yesterday
      {5, 7 * 60 + 59, "8:00", "", false},              // malformed: 08:00 ...
      {6, 8 * 60, "8:00", "", true},                    // ... and due from 08:00 on
      {7, 0, "00:00", "", true},                        // midnight digest
      {8, 23 * 60 + 59, "25:00", "", false},            // past the end of the day
      {9, 21 * 60 + 14, "21:15", "2025-03-09", false},  // one minute early
      {10, 21 * 60 + 15, "21:15", "2025-3-10", true},   // a stored day of another form
  };
  for (const Case& c : cases)
    EXPECT_EQ(digestDue(c.nowMinutes, c.time, c.last, today), c.due) << "case " << c.n;
}

TEST(Digest, TextTable) {
  struct Case {
    int n;
    DigestCounts counts;
    const char* text;  // nullptr: nothing to report
  };
  const Case cases[] = {
      {1, {2, 1, 1}, "今日 2 项任务 · 1 个提醒 · 1 个纪念日"},
      {2, {3, 0, 1}, "今日 3 项任务 · 1 个纪念日"},
      {3, {0, 4, 0}, "今日 4 个提醒"},
      {4, {0, 0, 12}, "今日 12 个纪念日"},
      {5, {0, 2, 3}, "今日 2 个提醒 · 3 个纪念日"},
      {6, {0, 0, 0}, nullptr},
      {7, {-1, 0, 0}, nullptr},  // a count below 0 is no part
  };
  for (const Case& c : cases) {
    const auto text = digestText(c.counts);
    if (c.text == nullptr)
      EXPECT_FALSE(text.has_value()) << "case " << c.n << ": " << text.value_or("");
    else
      EXPECT_EQ(text.value_or("<none>"), c.text) << "case " << c.n;
  }
}

// Today 2025-03-10. Counted: a count-up from last week, a target of today (就是今天！) and a
// yearly-and-monthly anniversary a year on (two labels, counted once). Not counted: a yearly one
// on another day, a count-up not yet begun, a deleted count-up, a target that names no day.
TEST(Digest, AnniversariesWithLabelsTodayOverTheWholeList) {
  const std::string records = R"([
    {"id": "a", "target_date": "2025-03-03", "rules": ["countup"]},
    {"id": "b", "target_date": "2025-03-10", "rules": ["yearly"]},
    {"id": "c", "target_date": "2024-03-10", "rules": ["monthly", "yearly"]},
    {"id": "d", "target_date": "2024-03-11", "rules": ["yearly"]},
    {"id": "e", "target_date": "2025-03-11", "rules": ["countup"]},
    {"id": "f", "target_date": "2025-03-01", "rules": ["countup"], "deleted_at": 1741000000000},
    {"id": "g", "target_date": "2025-02-30", "rules": ["countup"]}
  ])";
  EXPECT_EQ(anniversariesWithLabelsJson(records, "2025-03-10"), 3u);
  // The day before, only the count-up from last week shows a label.
  EXPECT_EQ(anniversariesWithLabelsJson(records, "2025-03-09"), 1u);
  EXPECT_EQ(anniversariesWithLabelsJson("[]", "2025-03-10"), 0u);
}

TEST(Digest, AnniversaryListRefusals) {
  struct Case {
    int n;
    const char* json;
    const char* day;
  };
  const Case cases[] = {
      {1, R"({"id": "a"})", "2025-03-10"},       // no list
      {2, R"([{"id": "a"}, 3])", "2025-03-10"},  // an entry that is no record
      {3, "[", "2025-03-10"},                    // cut off
      {4, "[]", "2025-02-30"},                   // no real day
      {5, "[]", ""},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(anniversariesWithLabelsJson(c.json, c.day).has_value()) << "case " << c.n;
}

}  // namespace
}  // namespace tessaly::digest
