/*
 * Tests the reminder schedule against tables in reminder_cases.json, covering polling, entry
 * lists, ledger reading, row texts, edit reactivation and a daylight saving change. Table times
 * are written as local text. `at` turns that text into millisecond instants through a LocalClock,
 * and `shown` turns instants back into the same text. `recordOf` fills each table reminder out to
 * a full record, so a table only needs to state what it changes. The poll test carries the
 * returned ledger and snapshot from each poll into the next and applies every advance patch to the
 * list, as a running app would.
 */
#include "countdowns/reminder_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calendar/date_math.h"
#include "testing/cases.h"

namespace tessaly::countdowns {
namespace {

using calendar::CivilDateTime;

// Every table time, and every time checked by `shown`, is read in this one fixed zone unless a
// test passes its own clock.
const LocalClock kChina = fixedOffsetClock(480);

// "YYYY-MM-DD HH:MM[:SS]" of the tables, in the clock's zone.
std::int64_t at(const std::string& text, const LocalClock& clock = kChina) {
  std::string full = text;
  // A 16-character table time such as "2025-03-29 08:30" gains ":00" and then ".000", giving the
  // full "2025-03-29 08:30:00.000" that parseDateTime reads.
  if (full.size() == 16) full += ":00";
  full += ".000";
  const auto civil = calendar::parseDateTime(full);
  EXPECT_TRUE(civil) << text;
  // On a bad text the test is marked failed but keeps running with instant 0, so the remaining
  // cases are still checked.
  return civil ? clock.fromLocal(*civil) : 0;
}

std::string shown(std::int64_t ms) {
  // Only the first 16 characters are kept, dropping seconds and milliseconds, so the result
  // compares directly with table text.
  return calendar::formatDateTime(kChina.toLocal(ms)).substr(0, 16);
}

// Fields a case omits get defaults: empty recurrence, null count, fired_count 0, not finished and
// no advance days. Owner and deletion fields are the same for every case.
Json recordOf(const Json& c) {
  Json r = {{"id", c["id"]},
            {"user_id", "u1"},
            {"content", c["content"]},
            {"trigger_at", at(c["trigger"].get<std::string>())},
            {"recurrence", c.value("recurrence", "")},
            {"count", c.contains("count") ? c["count"] : Json(nullptr)},
            {"fired_count", c.value("fired_count", 0)},
            {"finished", c.value("finished", false)},
            {"advance_days", c.value("advance_days", Json::array())},
            {"sub_account_id", nullptr},
            {"deleted_at", nullptr}};
  return r;
}

Json& recordWithId(Json& list, const std::string& id) {
  for (auto& r : list)
    if (r["id"] == id) return r;
  // An unknown id fails the test but still returns an element, so the caller can go on.
  ADD_FAILURE() << "no reminder " << id;
  return list[0];
}

// The ringer as the interface runs it: poll, apply the moves, poll again until nothing moves.
TEST(ReminderPollTable, EveryScenario) {
  for (const auto& c : testing::loadCases("reminder_cases.json")["poll"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Json list = Json::array();
    for (const auto& r : c["reminders"]) list.push_back(recordOf(Json::parse(r.dump())));
    Json ledger = Json::object();
    if (c.contains("ledger"))
      for (const auto& [key, when] : c["ledger"].items()) ledger[key] = at(when.get<std::string>());
    // The snapshot and the started flag outlive each step, as in a running app. A "restart" step
    // clears both, so its next poll counts as the first one.
    std::optional<Json> snapshot;
    bool started = false;
    for (const auto& step : c["steps"]) {
      const std::string nowText = step["now"].get<std::string>();
      SCOPED_TRACE(nowText);
      if (step.value("restart", false)) {
        snapshot.reset();
        started = false;
      }
      if (step.contains("edit"))
        for (const auto& [id, change] : step["edit"].items())
          recordWithId(list, id)["trigger_at"] = at(change["trigger"].get<std::string>());
      std::vector<std::string> rings;
      // Each round applies the advances to the list and then polls again. The loop stops at the
      // first round with no advances, and the cap of 100 rounds keeps a case that never settles
      // from running forever. Rings from every round are collected in order.
      for (int round = 0; round < 100; ++round) {
        const auto poll = pollReminders(list, ledger, snapshot, at(nowText), !started, kChina);
        // Only the first poll after a start or restart passes first = true.
        started = true;
        ledger = poll.ledger;
        snapshot = poll.snapshot;
        for (const auto& ring : poll.rings) rings.push_back(ring.body);
        for (const auto& a : poll.advances) recordWithId(list, a.id).update(a.patch);
        if (poll.advances.empty()) break;
      }
      EXPECT_EQ(rings, step["rings"].get<std::vector<std::string>>());
      if (step.contains("then")) {
        for (const auto& [id, want] : step["then"].items()) {
          const Json& r = recordWithId(list, id);
          if (want.contains("trigger")) {
            EXPECT_EQ(shown(r["trigger_at"].get<std::int64_t>()), want["trigger"]);
          }
          if (want.contains("fired_count")) {
            EXPECT_EQ(r["fired_count"], want["fired_count"]);
          }
          if (want.contains("finished")) {
            EXPECT_EQ(r["finished"], want["finished"]);
          }
        }
      }
      // Only the ledger's keys are checked, sorted, because the recorded instants are not stated
      // in the tables.
      if (step.contains("ledger")) {
        std::vector<std::string> keys;
        for (const auto& item : ledger.items()) keys.push_back(item.key());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, step["ledger"].get<std::vector<std::string>>());
      }
    }
  }
}

TEST(ReminderEntriesTable, EveryCase) {
  const auto& cases = testing::loadCases("reminder_cases.json");
  auto expectEntry = [](const ReminderEntry& e, const Json& want) {
    // An entry's id must equal entryHash of the key string the table names.
    EXPECT_EQ(e.id, entryHash(want["key"].get<std::string>())) << want["key"];
    EXPECT_EQ(shown(e.at), want["at"]);
    EXPECT_EQ(e.body, want["body"]);
  };
  for (const auto& c : cases["entries"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto entries =
        reminderEntriesOf(recordOf(Json::parse(c["reminder"].dump())), at(c["now"]), kChina);
    if (c.contains("want")) {
      ASSERT_EQ(entries.size(), c["want"].size());
      for (std::size_t i = 0; i < entries.size(); ++i) expectEntry(entries[i], c["want"][i]);
    } else {
      // Long series are checked by their size and their first and last entries only.
      ASSERT_EQ(entries.size(), c["count"].get<std::size_t>());
      expectEntry(entries.front(), c["first"]);
      expectEntry(entries.back(), c["last"]);
    }
  }
  for (const auto& c : cases["hash"])
    EXPECT_EQ(entryHash(c["text"].get<std::string>()), c["want"].get<std::int32_t>()) << c["text"];
}

TEST(ReminderLedgerTable, ReadingAndAdvanceDays) {
  const auto& cases = testing::loadCases("reminder_cases.json");
  for (const auto& c : cases["ledger"])
    EXPECT_EQ(readLedger(c["text"].get<std::string>()).dump(), c["want"].dump()) << c["text"];
  for (const auto& c : cases["advanceDays"])
    EXPECT_EQ(advanceDaysOf(Json::parse(c["value"].dump())), c["want"].get<std::vector<int>>())
        << c["value"];
}

TEST(ReminderRowTextsTable, EveryCase) {
  const auto& cases = testing::loadCases("reminder_cases.json")["rowTexts"];
  Json list = Json::array();
  for (const auto& c : cases) list.push_back(Json::parse(c["reminder"].dump()));
  // All cases go in as one list, and the rows are expected back one per reminder in the same
  // order.
  const auto rows = reminderRowTextsJson(list.dump());
  ASSERT_TRUE(rows);
  const Json got = Json::parse(*rows);
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(got[i]["repeat"], cases[i]["repeat"]) << i;
    EXPECT_EQ(got[i]["advance"], cases[i]["advance"]) << i;
  }
}

// A zone that moves its clocks an hour forward at 2025-03-30 01:00 UTC, as central Europe does.
LocalClock summerTimeClock() {
  const LocalClock winter = fixedOffsetClock(60);
  const LocalClock summer = fixedOffsetClock(120);
  // The moment of change is taken through a zero-offset clock, so "01:00" here is UTC.
  const std::int64_t change = at("2025-03-30 01:00", fixedOffsetClock(0));
  return {[=](std::int64_t ms) { return (ms < change ? winter : summer).toLocal(ms); },
          [=](const CivilDateTime& t) {
            // A local time is tried as winter time first and kept if it falls before the change.
            // Otherwise it is read as summer time. For example, 2025-03-30 08:30 as winter time is
            // 07:30 UTC, which is after the change, so the summer reading, 06:30 UTC, is used.
            const std::int64_t asWinter = winter.fromLocal(t);
            return asWinter < change ? asWinter : summer.fromLocal(t);
          }};
}

TEST(ReminderSchedule, AnEditReactivatesOnlyARepeatWithRoomForMoreRings) {
  struct Case {
    const char* rule;
    std::optional<double> count;
    double fired;
    bool wasFinished;
    bool want;
  };
  const Case cases[] = {
      {"daily", 5, 3, true, false},              // two more rings
      {"daily", std::nullopt, 9, true, false},   // no limit
      {"daily", 3, 3, true, true},               // used up
      {"daily", 2, 3, true, true},               // fewer than have rung
      {"daily", 3, 3, false, false},             // never finished: stays active
      {"", std::nullopt, 1, true, true},         // a one-off never comes back
      {"hourly", std::nullopt, 1, true, false},  // an unknown rule counts as repeating
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.fired));
    EXPECT_EQ(finishedAfterEdit(c.rule, c.count, c.fired, c.wasFinished), c.want);
  }
}

TEST(ReminderSchedule, RepeatsKeepTheLocalTimeOfDayAcrossADaylightSavingChange) {
  const LocalClock clock = summerTimeClock();
  const std::int64_t before = at("2025-03-29 08:30", clock);
  const auto next = nextTrigger(before, "daily", clock);
  ASSERT_TRUE(next);
  // The repeat keeps 08:30 local time, and the day of the change is an hour short, so the gap is
  // 23 hours rather than 24.
  EXPECT_EQ(*next - before, 23 * 3'600'000LL);
  EXPECT_EQ(calendar::formatDateTime(clock.toLocal(*next)), "2025-03-30 08:30:00.000");
}

TEST(ReminderSchedule, JsonFormsRefuseWhatTheyCannotRead) {
  for (const char* bad : {"", "[]", "{}", R"({"reminders":[],"now":"x"})", R"({"now":1})"})
    EXPECT_EQ(pollRemindersJson(bad, kChina), std::nullopt) << bad;
  for (const char* bad : {"", "{}", "nope"}) {
    EXPECT_EQ(reminderEntriesJson(bad, 0, kChina), std::nullopt) << bad;
    EXPECT_EQ(reminderRowTextsJson(bad), std::nullopt) << bad;
  }
  // An empty list is readable input, so it gives an empty result rather than a refusal.
  EXPECT_EQ(reminderEntriesJson("[]", 0, kChina), R"({"entries":[]})");

  // Records that cannot ring are passed over, not trusted: no id, no moment, deleted, not a record.
  const auto out = pollRemindersJson(
      R"({"reminders":[{"content":"x","trigger_at":1},{"id":"a","trigger_at":"1"},
          {"id":"b","trigger_at":1e300},{"id":"c","trigger_at":1,"deleted_at":5},7,
          {"id":"d","content":"到了","trigger_at":1}],
          "ledger":{"old":1},"snapshot":null,"now":100,"first":true})",
      kChina);
  ASSERT_TRUE(out);
  const Json poll = Json::parse(*out);
  EXPECT_EQ(poll["rings"].dump(), R"([{"id":"d","body":"到了"}])");
  // The ledger key "old" comes back as "old:0", and d's ring is recorded at the poll's now, 100.
  EXPECT_EQ(poll["ledger"].dump(), R"({"old:0":1,"d:0":100})");
  EXPECT_TRUE(poll["ledgerChanged"].get<bool>());
  EXPECT_EQ(poll["advances"].dump(), "[]");
}

TEST(ReminderSchedule, AMoveFarOutsideTheCalendarFinishesTheReminder) {
  // The last moment a clock shows: the next day cannot be shown, so the series ends.
  const Json list = {{{"id", "a"},
                      {"content", "x"},
                      {"trigger_at", 8'640'000'000'000'000LL},
                      {"recurrence", "daily"}}};
  const auto poll =
      pollReminders(list, Json::object(), std::nullopt, 8'640'000'000'000'000LL, true, kChina);
  ASSERT_EQ(poll.advances.size(), 1u);
  // The advance patch counts the ring and finishes the reminder, because there is no next day to
  // move the trigger to.
  EXPECT_EQ(poll.advances[0].patch.dump(), R"({"fired_count":1,"finished":true})");
}

}  // namespace
}  // namespace tessaly::countdowns
