/*
 * Checks the countdown core in two ways: against table cases loaded from a case file, and against
 * brute-force references that ask milestoneLabels about every day. Stored records go through
 * readAnniversary, and each JSON form is compared with its direct counterpart, so both paths must
 * give the same answers. Label lists are built with labelListText from read records, as the grid
 * gets them. The LabelList tests fix that text format in both directions: what is read and what is
 * written back.
 */
#include "countdowns/countdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/date_key.h"
#include "testing/cases.h"

namespace tessaly::countdowns {
namespace {

using Json = nlohmann::ordered_json;
using calendar::CivilDate;

// The case tables come from here. Each test reads only its own section by key.
const nlohmann::json& cases() {
  return testing::loadCases("countdown_cases.json");
}

// Dumping an nlohmann::json and parsing the text as ordered_json gives the value the functions
// under test take, and the type their JSON answers are compared in.
Json record(const nlohmann::json& fields) {
  return Json::parse(fields.dump());
}

// Dereferences without a check, so every key a test passes here must name a real day.
CivilDate dateOf(const std::string& key) {
  return *calendar::splitDateKey(key);
}

// Records a failure when the answer is absent but still returns a null value, so the test goes on
// and its comparisons fail instead of crashing.
Json parsed(const std::optional<std::string>& text) {
  EXPECT_TRUE(text.has_value());
  return text ? Json::parse(*text) : Json();
}

// The label list of stored records, as the grid receives it.
std::string labelListOf(const nlohmann::json& records) {
  std::vector<Anniversary> list;
  for (const auto& r : records) list.push_back(readAnniversary(record(r)));
  return labelListText(list);
}

// Each case maps day keys to the wanted labels. The direct call and milestoneLabelsJson on the
// record's JSON text must both give them.
TEST(CountdownTable, MilestoneLabels) {
  for (const auto& c : cases()["labels"]) {
    const Anniversary a = readAnniversary(record(c["anniversary"]));
    for (const auto& [day, want] : c["days"].items()) {
      EXPECT_EQ(milestoneLabels(a, dateOf(day)), want.get<std::vector<std::string>>())
          << c["name"] << " on " << day;
      EXPECT_EQ(parsed(milestoneLabelsJson(c["anniversary"].dump(), day)), record(want))
          << c["name"] << " on " << day;
    }
  }
}

TEST(CountdownTable, Cards) {
  for (const auto& c : cases()["cards"]) {
    const Anniversary a = readAnniversary(record(c["anniversary"]));
    const std::string today = c["today"];
    const auto card = countdownOf(a, dateOf(today));
    ASSERT_TRUE(card.has_value()) << c["name"];
    const auto& want = c["want"];
    EXPECT_EQ(card->hitDate, want["hitDate"]) << c["name"];
    // The JSON form names the mode as text, so the flag is turned into the same word before
    // comparing.
    EXPECT_EQ(card->countup ? "countup" : "countdown", want["mode"]) << c["name"];
    EXPECT_EQ(card->days, want["days"].get<std::int64_t>()) << c["name"];
    EXPECT_EQ(card->subText, want["subText"]) << c["name"];
    EXPECT_EQ(card->title, c["anniversary"]["title"]) << c["name"];
    // The hit date must also come out the same when nextHitDate is asked directly.
    EXPECT_EQ(calendar::toDateKey(*nextHitDate(a, dateOf(today))), want["hitDate"]) << c["name"];

    const auto cards =
        parsed(countdownCardsJson(nlohmann::json::array({c["anniversary"]}).dump(), today));
    ASSERT_EQ(cards.size(), 1u) << c["name"];
    // The card and the case are different JSON types, so fields are compared as dumped text. A
    // number must match exactly, not just be equal in value.
    for (const char* field : {"hitDate", "mode", "days", "subText"})
      EXPECT_EQ(cards[0][field].dump(), want[field].dump()) << c["name"] << ": " << field;
    // The card carries target_date as stored, not rewritten from the parsed day.
    EXPECT_EQ(cards[0]["targetDate"], c["anniversary"]["target_date"]) << c["name"];
  }
}

TEST(CountdownTable, LunarTextAndDateLine) {
  for (const auto& c : cases()["texts"]) {
    const Anniversary a = readAnniversary(record(c["anniversary"]));
    const auto lunar = lunarText(a.targetDate);
    // An absent lunar text is compared as null, the form the case file uses for it.
    EXPECT_EQ(lunar ? Json(*lunar) : Json(nullptr), record(c["lunarText"])) << c["name"];
    EXPECT_EQ(dateLine(a), c["dateLine"]) << c["name"];
  }
}

TEST(CountdownTable, CategoriesAndRuleNames) {
  const auto& table = cases()["categories"];
  ASSERT_EQ(table.size(), kCategories.size());
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    const Category& c = kCategories[i];
    // The case table must list the categories in the same order and with the same four texts as
    // kCategories.
    EXPECT_EQ((nlohmann::json{
                  {"value", c.value}, {"label", c.label}, {"icon", c.icon}, {"color", c.color}}),
              table[i]);
    // An address compare: categoryOf must return the table entry itself, not a copy.
    EXPECT_EQ(&categoryOf(c.value), &c);
  }
  for (const auto& value : cases()["unknownCategories"])
    EXPECT_STREQ(categoryOf(value.get<std::string>()).value, "default") << value;
  const auto& names = cases()["ruleNames"];
  // Rules and their names are paired by index in two parallel arrays.
  for (std::size_t i = 0; i < names["rules"].size(); ++i)
    EXPECT_EQ(ruleName(names["rules"][i].get<std::string>()), names["names"][i]);
}

TEST(CountdownTable, RecordsWithoutARealTargetHaveNoLabelsAndNoCard) {
  const auto& records = cases()["noTarget"];
  for (const auto& r : records) {
    const Anniversary a = readAnniversary(record(r));
    EXPECT_FALSE(a.target.has_value()) << r;
    // The days span a month end around 2025-03-01 and a year later, where monthly or yearly rules
    // would hit if a target were made up.
    for (const char* day : {"2025-02-28", "2025-03-01", "2025-03-02", "2026-03-01"})
      EXPECT_TRUE(milestoneLabels(a, dateOf(day)).empty()) << r << " on " << day;
    EXPECT_FALSE(countdownOf(a, dateOf("2025-03-01")).has_value()) << r;
    EXPECT_FALSE(nextHitDate(a, dateOf("2025-03-01")).has_value()) << r;
  }
  const auto cards = parsed(countdownCardsJson(records.dump(), "2025-03-01"));
  // The section holds five records. Each gets null, and the list is still answered rather than
  // refused.
  EXPECT_EQ(cards, Json::array({nullptr, nullptr, nullptr, nullptr, nullptr}));
}

// Each day's pairs come whole from dayLabelsJson; the grid's summary of a day is its count, the
// first three distinct anniversaries and the first label of those same pairs.
TEST(CountdownTable, DayLabelsInListThenLabelOrderAndTheGridsSummaryOfThem) {
  // want holds, for each day from firstDay, the {id, label} pairs of that day in list then label
  // order.
  const auto& m = cases()["month"];
  const std::string list = labelListOf(m["anniversaries"]);
  const std::int64_t first = calendar::daysFromCivil(dateOf(m["firstDay"].get<std::string>()));
  const Json want = record(m["want"]);
  const Json summary =
      parsed(monthSummaryJson(list, m["firstDay"].get<std::string>(), m["dayCount"].get<int>()));
  ASSERT_EQ(summary.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    const std::string day = calendar::toDateKey(first + static_cast<std::int64_t>(k));
    const Json pairs = want[k];
    Json positions = Json::array();
    Json placed = Json::array();
    for (const auto& pair : pairs) {
      std::size_t at = 0;
      while (m["anniversaries"][at]["id"] != pair["id"]) ++at;
      placed.push_back(Json::array({at, pair["label"]}));
      // Pairs come in list order, so one anniversary's pairs are next to each other. Dropping only
      // a repeat of the last position is then enough to keep positions distinct.
      if (positions.size() < kSummaryRecords && (positions.empty() || positions.back() != at))
        positions.push_back(at);
    }
    EXPECT_EQ(parsed(dayLabelsJson(list, day)), placed) << day;
    const Json wantSummary =
        Json::array({pairs.size(), positions, pairs.empty() ? Json("") : pairs[0]["label"]});
    EXPECT_EQ(summary[k], wantSummary) << day;
  }
}

TEST(CountdownTable, RefusesWhatItCannotRead) {
  const auto& r = cases()["refused"];
  for (const auto& list : r["lists"]) {
    const std::string text = list;
    // Each text in this section must be refused as a whole card list.
    EXPECT_EQ(countdownCardsJson(text, "2025-03-01"), std::nullopt) << text;
  }
  for (const auto& day : r["days"]) {
    const std::string key = day;
    // A date key that names no real day is refused by all four JSON forms, even with an empty
    // list.
    EXPECT_EQ(monthSummaryJson("", key, 7), std::nullopt) << key;
    EXPECT_EQ(dayLabelsJson("", key), std::nullopt) << key;
    EXPECT_EQ(countdownCardsJson("[]", key), std::nullopt) << key;
    EXPECT_EQ(milestoneLabelsJson("{}", key), std::nullopt) << key;
  }
  // Day counts outside 0..kMaxLabelDays are refused.
  for (const auto& count : r["dayCounts"])
    EXPECT_EQ(monthSummaryJson("", "2025-03-01", count.get<int>()), std::nullopt) << count;
  // A JSON value that is not an object, or text that does not parse, is refused as a record.
  for (const char* notARecord : {"[]", "null", "\"x\"", "{"})
    EXPECT_EQ(milestoneLabelsJson(notARecord, "2025-03-01"), std::nullopt) << notARecord;
  // The last day a key can name is still a day; the grid may not run past it.
  EXPECT_EQ(parsed(monthSummaryJson("", "9999-12-31", 1)).size(), 1u);
  // A second day would run past 9999-12-31, which no key can name, so the whole grid is refused.
  EXPECT_EQ(monthSummaryJson("", "9999-12-31", 2), std::nullopt);
}

// The label list's exact forms: what is read (and the labels of 2025-03-01 it gives, target
// 2024-03-01 or 2025-03-01), and what refuses the whole text.
TEST(LabelList, ReadsItsExactFormsAndRefusesTheRest) {
  struct Case {
    int n;
    const char* text;
    // The labels of each record on 2025-03-01; nullopt means the text is refused. For example,
    // case 5: countup from 2025-02-01 reaches 2025-03-01 after 28 days (February 2025), so i = 28
    // gives "第 29 天".
    std::optional<std::vector<std::vector<std::string>>> labels;
  };
  using L = std::vector<std::vector<std::string>>;
  // In case 3, i = 365 is no multiple of 100, so hundred_day stays silent. Case 4 labels its
  // target day even with no rules, and an empty field reads as no rules.
  const Case cases[] = {
      {1, "", L{}},
      {2, "2024-03-01\tS\tyearly\n", L{{"1 周年"}}},
      {3, "2024-03-01\tS\tmonthly,hundred_day,yearly\n", L{{"12 个月纪念", "1 周年"}}},
      {4, "2025-03-01\tL\t\n", L{{"就是今天！"}}},
      {5, "2025-02-01\tS\tcountup\n2024-03-01\tS\tweekly,yearly\n", L{{"第 29 天"}, {"1 周年"}}},
      {6, "\tS\tyearly\n2025-02-30\tS\tyearly\n", L{{}, {}}},
      {7, "2024-03-01\tS\tyearly", std::nullopt},    // the last line without LF
      {8, "2024-03-01\tX\tyearly\n", std::nullopt},  // neither S nor L
      {9, "2024-03-01\tSL\tyearly\n", std::nullopt},
      {10, "2024-03-01\tS\n", std::nullopt},  // two fields
      {11, "2024-03-01\tS\tyearly\tx\n", std::nullopt},
      {12, "2024-03-01\tS\tyearly,\n", std::nullopt},  // an empty rule name
      {13, "2024-03-01\tS\t,yearly\n", std::nullopt},
      {14, "2024-03-01\tS\tmonthly,,yearly\n", std::nullopt},
      {15, "\n", std::nullopt},
      {16, "[]", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto list = readLabelList(c.text);
    ASSERT_EQ(list.has_value(), c.labels.has_value()) << "case " << c.n;
    // The summary must accept and refuse exactly the texts the reader does.
    EXPECT_EQ(monthSummaryJson(c.text, "2025-03-01", 1).has_value(), c.labels.has_value())
        << "case " << c.n;
    if (!list) continue;
    ASSERT_EQ(list->size(), c.labels->size()) << "case " << c.n;
    for (std::size_t i = 0; i < list->size(); ++i)
      EXPECT_EQ(milestoneLabels((*list)[i], dateOf("2025-03-01")), (*c.labels)[i])
          << "case " << c.n << " record " << i;
    // What it reads, written again, is the same text.
    EXPECT_EQ(labelListText(*list), c.text) << "case " << c.n;
  }
}

// Writing leaves out what a line cannot carry and reads back to the same labels.
TEST(LabelList, StoredRecordsWithAwkwardFieldsWriteAListThatReadsBack) {
  // Record a's target text holds TABs that would split its line into extra fields. Record b has
  // rules no line can carry, plus a number. Record c has a numeric target and a rules string
  // rather than a list.
  const auto stored = nlohmann::json::parse(R"([
    {"id": "a", "target_date": "2024-03-01\tS\tcountup", "rules": ["yearly"]},
    {"id": "b", "target_date": "2024-03-01", "rules": ["yearly", "a,b", "", "x\ny", 7],
     "calendar": "lunar"},
    {"id": "c", "target_date": 20240301, "rules": "yearly"}
  ])");
  const std::string text = labelListOf(stored);
  // Targets that name no real day are written as an empty first field. Only "yearly" survives from
  // b's rules, and c's rules read as none.
  EXPECT_EQ(text, "\tS\tyearly\n2024-03-01\tL\tyearly\n\tS\t\n");
  const auto list = readLabelList(text);
  ASSERT_TRUE(list.has_value());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const Anniversary original = readAnniversary(record(stored[i]));
    for (const char* day : {"2025-03-01", "2025-03-19", "2025-06-09"})
      EXPECT_EQ(milestoneLabels((*list)[i], dateOf(day)), milestoneLabels(original, dateOf(day)))
          << i << " on " << day;
  }
}

TEST(CountdownCards, CarryTheRowTextsOfTheirRecord) {
  // The stored "color" field is not read. The card's colour comes from the birthday entry of the
  // category table.
  const Json list = Json::parse(R"([
    {"id": "x", "title": "妈妈生日", "target_date": "2017-07-23", "rules": ["yearly", "weekly"],
     "category": "birthday", "calendar": "lunar", "color": "#f43f5e"},
    {"id": "y", "title": "坏", "target_date": "2017-02-29", "rules": ["yearly"]}
  ])");
  const auto cards = parsed(countdownCardsJson(list.dump(), "2025-01-01"));
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]["id"], "x");
  EXPECT_EQ(cards[0]["category"],
            Json::parse(R"({"value":"birthday","label":"生日","icon":"🎂","color":"#f43f5e"})"));
  EXPECT_EQ(cards[0]["dateLine"], "农历闰六月初一 · 2017-07-23");
  EXPECT_EQ(cards[0]["lunarText"], "闰六月初一");
  // Known rules get their names and "weekly" is shown as stored, in the stored order.
  EXPECT_EQ(cards[0]["ruleNames"], Json::parse(R"(["整年", "weekly"])"));
  // A 29 February in the common year 2017 names no real day, so this card is null.
  EXPECT_TRUE(cards[1].is_null());
}

TEST(CountdownCards, TextsWithQuotesAndControlCharactersCrossIntact) {
  // A quote, a backslash, a TAB and a U+0001 control character must survive being written into the
  // card JSON and parsed back.
  const std::string title = "\"引号\" \\ 反斜杠\t制表\u0001";
  const Json list = Json::array({Json{
      {"id", "i\"d"}, {"title", title}, {"target_date", "2025-03-01"}, {"rules", {"countup"}}}});
  const auto cards = parsed(countdownCardsJson(list.dump(), "2025-03-01"));
  EXPECT_EQ(cards[0]["title"], title);
  EXPECT_EQ(cards[0]["id"], "i\"d");
}

// nextHitDate works the hits out from the calendar; a walk over every day of the window, asking
// milestoneLabels, is what it must agree with.
std::string walkedHit(const Anniversary& a, const CivilDate& today) {
  // The reference for nextHitDate: count-ups give the stored target. Otherwise the walk runs from
  // today to today + window, both ends included, and falls back to the target when no day has a
  // label.
  if (a.countup) return a.targetDate;
  const std::int64_t from = calendar::daysFromCivil(today);
  const int window = a.lunar ? kLunarHitWindow : kSolarHitWindow;
  for (std::int64_t d = from; d <= from + window; ++d)
    if (!milestoneLabels(a, calendar::civilFromDays(d)).empty()) return calendar::toDateKey(d);
  return a.targetDate;
}

TEST(CountdownNextHit, AgreesWithADayByDayWalk) {
  // Targets on the days that make rules special (month ends, leap days, lunar 30ths, leap months)
  // and a spread of ordinary ones, each with every rule set and several todays around it.
  std::vector<std::string> targets = {"2020-02-29", "2024-01-31", "2023-03-31", "2017-07-23",
                                      "2022-07-28", "2024-10-02", "2020-05-23", "2023-03-22",
                                      "2022-12-25", "2024-03-09", "2023-12-31", "2025-02-27"};
  // Adds about thirty targets spread 173 days apart, so the ordinary ones fall on varied weekdays,
  // month positions and lunar days.
  for (std::int64_t d = calendar::daysFromCivil(2016, 1, 7);
       d < calendar::daysFromCivil(2030, 1, 1); d += 173)
    targets.push_back(calendar::toDateKey(d));
  const std::vector<std::vector<std::string>> ruleSets = {
      {"yearly"}, {"monthly"}, {"hundred_day"}, {"monthly", "hundred_day", "yearly"}, {}};
  // -401 puts the target one day past the solar window, and -800 puts it on the lunar window's
  // last day. The empty rule set labels only the target day.
  const std::vector<int> offsets = {-3000, -1200, -800, -401, -365, -100, -30, -1, 0, 1, 45, 500};
  int compared = 0;
  for (const auto& target : targets) {
    for (const auto& rules : ruleSets) {
      for (const char* cal : {"solar", "lunar"}) {
        const Anniversary a =
            readAnniversary(Json{{"target_date", target}, {"rules", rules}, {"calendar", cal}});
        for (const int offset : offsets) {
          const CivilDate today = calendar::civilFromDays(a.targetDay + offset);
          EXPECT_EQ(calendar::toDateKey(*nextHitDate(a, today)), walkedHit(a, today))
              << target << " " << cal << " " << Json(rules) << " today "
              << calendar::toDateKey(today);
          ++compared;
        }
      }
    }
  }
  // The loops run about five thousand comparisons. This guard fails if the loops silently shrink.
  EXPECT_GT(compared, 1000);
}

TEST(CountdownNextHit, WindowStopsAtTheLastDayAKeyNames) {
  // The next monthly hit would be 10000-01-01, which no date key can name.
  const Anniversary a =
      readAnniversary(Json{{"target_date", "9999-06-01"}, {"rules", {"monthly"}}});
  // The monthly hit on 9999-12-01 is already past, and the window is cut at 9999-12-31, so no day
  // has a label and the card falls back to the target. 9999-06-01 is 202 days before 9999-12-20,
  // which gives -202.
  const auto card = countdownOf(a, dateOf("9999-12-20"));
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->hitDate, "9999-06-01");
  EXPECT_EQ(card->days, -202);
}

// The grid's summary goes straight to the days each anniversary can label; asking every record
// on every day, through milestoneLabels, is what it must agree with.
TEST(CountdownSummary, AgreesWithAskingEveryRecordOnEveryDay) {
  const char* ruleSets[] = {R"(["yearly"])",
                            R"(["monthly"])",
                            R"(["hundred_day"])",
                            R"(["countup"])",
                            R"(["monthly","hundred_day","yearly"])",
                            R"(["yearly","monthly"])"};
  Json list = Json::array();
  int id = 0;
  // Targets that stress the rules: month ends, 29 February, lunar 30ths and leap months, targets
  // inside and around the spans, far in the past and in the future.
  for (const char* target :
       {"2020-02-29", "2024-01-31", "2023-08-30", "2017-07-23", "2022-07-28", "2025-03-01",
        "2025-03-15", "2025-04-20", "1990-12-31", "2030-01-01", "2024-10-02", "2025-02-28"}) {
    for (const char* rules : ruleSets) {
      for (const char* calendarKind : {"solar", "lunar"}) {
        // Twelve targets times six rule sets times two calendars give 144 records, with ids r0 to
        // r143 in list order.
        list.push_back({{"id", "r" + std::to_string(id++)},
                        {"target_date", target},
                        {"rules", Json::parse(rules)},
                        {"calendar", calendarKind}});
      }
    }
  }
  std::vector<Anniversary> records;
  for (const auto& r : list) records.push_back(readAnniversary(r));
  // Five full 42-day grids, including ones around the 29 February targets and one in 2030.
  for (const char* first : {"2025-02-24", "2024-02-26", "2025-07-28", "2024-12-30", "2030-09-30"}) {
    const std::int64_t start = calendar::daysFromCivil(dateOf(first));
    const Json summary = parsed(monthSummaryJson(labelListText(records), first, kMaxLabelDays));
    ASSERT_EQ(summary.size(), static_cast<std::size_t>(kMaxLabelDays)) << first;
    for (int k = 0; k < kMaxLabelDays; ++k) {
      const CivilDate day = calendar::civilFromDays(start + k);
      int count = 0;
      Json positions = Json::array();
      std::string firstLabel;
      // The reference counts every label of every record in list order. It keeps the first label
      // and the first three distinct positions, as monthSummaryJson must.
      for (std::size_t i = 0; i < records.size(); ++i) {
        for (const auto& label : milestoneLabels(records[i], day)) {
          if (count == 0) firstLabel = label;
          ++count;
          if (positions.size() < kSummaryRecords && (positions.empty() || positions.back() != i))
            positions.push_back(i);
        }
      }
      EXPECT_EQ(summary[k], Json::array({count, positions, firstLabel}))
          << calendar::toDateKey(start + k);
    }
  }
}

}  // namespace
}  // namespace tessaly::countdowns
