/*
 * Tests the holiday table's text format and how a table is installed. The first test reads
 * numbered texts. Each valid one is written back with holidayTableText, read again, and compared
 * member by member; each invalid one must be refused at its expected line. The second test reads
 * the built-in text and checks the years it covers. The third installs tables in a fixed order,
 * checks that only a valid, strictly newer version replaces the table in use, and ends with
 * restoreBuiltInHolidayTable so the built-in table is in use again.
 */
#include "calendar/holidays.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar/date_key.h"

namespace tessaly::calendar {
namespace {

// Gives null for an error, so a test can assert on the pointer and still print the error's
// message.
const HolidayTable* tableOf(const std::variant<HolidayTable, HolidayTableError>& read) {
  return std::get_if<HolidayTable>(&read);
}

// The format line and a version line: body lines after this head are numbered from 3, so in case 8
// the year line is 3 and the bad rest line is 4.
const std::string kHead = "tessaly-holidays 1\nversion 99999999\n";

// Numbered cases: each text either reads (and writes back to a text that reads the same) or is
// refused with the line that is wrong.
TEST(HolidayTableText, ReadsValidAndRefusesInvalidForms) {
  struct Case {
    int n;
    std::string text;
    int badLine;  // 0: valid
  };
  const Case cases[] = {
      {1, kHead + "year 2030\nrest 2030-01-01 2030-01-03 元旦\nwork 2030-01-05\n", 0},
      {2, "tessaly-holidays 1\r\nversion 3\r\nyear 2030\r\nwork 2030-01-05\r\n", 0},
      {3, kHead + "year 2030\nyear 2031\n", 0},
      {4, kHead + "year 2030\nrest 2030-12-31 2031-01-01 元旦\n", 0},
      {5, kHead, 0},
      {6, "tessaly-holidays 2\nversion 3\n", 1},
      {7, "version 3\n", 1},
      {8, kHead + "year 2030\nrest 2030-01-03 2030-01-01 元旦\n", 4},
      {9, kHead + "year 2030\nrest 2030-01-01 2030-02-01 长假\n", 4},
      {10, kHead + "year 2030\nrest 2031-01-01 2031-01-01 元旦\n", 4},
      {11, kHead + "year 2030\nrest 2030-02-30 2030-03-01 春节\n", 4},
      {12, kHead + "year 2030\nrest 2030-01-01 2030-01-01\n", 4},
      {13, kHead + "year 2030\nrest 2030-01-01 2030-01-01 元 旦\n", 4},
      {14, kHead + "year 2030\nrest 2030-01-01 2030-01-02 元旦\nwork 2030-01-02\n", 5},
      {15, kHead + "year 2030\nrest 2030-01-01 2030-01-02 元旦\nrest 2030-01-02 2030-01-02 元旦\n",
       5},
      {16, kHead + "year 2030\nwork 2030-01-05 extra\n", 4},
      {17, kHead + "year 2031\nyear 2030\n", 4},
      {18, kHead + "work 2030-01-05\n", 3},
      {19, kHead + "year 2030\nholiday 2030-01-01\n", 4},
      {20, "tessaly-holidays 1\nversion 0\n", 2},
      {21, "tessaly-holidays 1\nversion 3\nversion 4\n", 3},
      {22, "tessaly-holidays 1\nyear 2030\n", 0},
      {23, "", 0},
      {24, kHead + "year 2030\nrest  2030-01-01 2030-01-01 元旦\n", 4},
      {25, kHead + "year 2030\nrest 2030-01-01 2030-01-01 " + std::string(121, 'x') + "\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const auto read = readHolidayTable(c.text);
    if (c.n == 22 || c.n == 23) {  // no version line, or no text at all: the whole text is wrong
      ASSERT_TRUE(std::holds_alternative<HolidayTableError>(read));
      EXPECT_EQ(std::get<HolidayTableError>(read).line, 0);
      continue;
    }
    // Members are compared rather than texts, so the written form may differ from the input, for
    // example case 2's CRLF line ends.
    if (c.badLine == 0) {
      const HolidayTable* table = tableOf(read);
      ASSERT_NE(table, nullptr) << std::get<HolidayTableError>(read).message;
      const auto again = readHolidayTable(holidayTableText(*table));
      ASSERT_NE(tableOf(again), nullptr);
      EXPECT_EQ(tableOf(again)->rest, table->rest);
      EXPECT_EQ(tableOf(again)->work, table->work);
      EXPECT_EQ(tableOf(again)->years, table->years);
      EXPECT_EQ(tableOf(again)->version, table->version);
    } else {
      ASSERT_TRUE(std::holds_alternative<HolidayTableError>(read));
      EXPECT_EQ(std::get<HolidayTableError>(read).line, c.badLine);
    }
  }
}

TEST(HolidayTableText, BuiltInTableReadsAndCoversTheYearsOfTheData) {
  const auto read = readHolidayTable(builtInHolidayTableText());
  const HolidayTable* table = tableOf(read);
  ASSERT_NE(table, nullptr) << std::get<HolidayTableError>(read).message;
  // years is ordered, so begin is the earliest year and rbegin the latest.
  EXPECT_EQ(*table->years.begin(), 2004);
  EXPECT_GE(*table->years.rbegin(), 2026);
  // Every covered year has its New Year's Day off and at least one make-up working day.
  for (int year : table->years) {
    SCOPED_TRACE(year);
    EXPECT_TRUE(table->rest.contains(daysFromCivil(year, 1, 1)));
    // Passes when any make-up working day falls on or after 1 January of that year, whether in
    // that year or a later one.
    EXPECT_NE(table->work.lower_bound(daysFromCivil(year, 1, 1)), table->work.end());
  }
}

TEST(HolidayTableInstall, OnlyANewerValidTableReplacesTheOneInUse) {
  // Read before any install, so newer (version builtIn + 1) is strictly newer, while older has an
  // equal version and must count as not newer.
  const std::int64_t builtIn = currentHolidayTable()->version;
  // A schedule for a year the build does not know.
  const std::string newer = "tessaly-holidays 1\nversion " + std::to_string(builtIn + 1) +
                            "\nyear 2098\nrest 2098-10-01 2098-10-07 国庆节\nwork 2098-10-11\n";
  const std::string older = "tessaly-holidays 1\nversion " + std::to_string(builtIn) +
                            "\nyear 2097\nrest 2097-10-01 2097-10-07 国庆节\n";

  // With 2098 unknown, days fall back to the Monday-to-Friday rule.
  ASSERT_FALSE(holidayYearKnown(2098));
  EXPECT_TRUE(isWorkingDay({2098, 10, 1}));    // a Wednesday, counted Monday to Friday
  EXPECT_FALSE(isWorkingDay({2098, 10, 11}));  // a Saturday

  // A refused text leaves the table in use and its version unchanged.
  EXPECT_TRUE(std::holds_alternative<HolidayTableError>(installHolidayTable("garbage")));
  EXPECT_EQ(currentHolidayTable()->version, builtIn);
  EXPECT_EQ(std::get<HolidayInstall>(installHolidayTable(older)), HolidayInstall::NotNewer);
  EXPECT_FALSE(holidayYearKnown(2097));

  EXPECT_EQ(std::get<HolidayInstall>(installHolidayTable(newer)), HolidayInstall::Installed);
  EXPECT_TRUE(holidayYearKnown(2098));
  EXPECT_EQ(holidayMark("2098-10-01"), (HolidayMark{"rest", "国庆节"}));
  EXPECT_FALSE(isWorkingDay({2098, 10, 1}));
  EXPECT_TRUE(isWorkingDay({2098, 10, 11}));
  // The same table again is not newer.
  EXPECT_EQ(std::get<HolidayInstall>(installHolidayTable(newer)), HolidayInstall::NotNewer);

  // Resets process-wide state, so the 2098 entries installed above are gone after this call.
  restoreBuiltInHolidayTable();
  EXPECT_FALSE(holidayYearKnown(2098));
  EXPECT_EQ(currentHolidayTable()->version, builtIn);
}

}  // namespace
}  // namespace tessaly::calendar
