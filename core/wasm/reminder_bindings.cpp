// The WebAssembly boundary for reminder schedules. Records, ledgers and results cross as JSON
// text; answers follow core/wasm/result.h.
// The page's time zone comes in as two functions over the core's date-time text
// ("YYYY-MM-DD HH:MM:SS.mmm"): epoch milliseconds to the local time JavaScript's Date shows, and
// back, so repeats land where the page's own clock would put them.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <limits>
#include <string>

#include "calendar/date_math.h"
#include "countdowns/reminder_schedule.h"
#include "store/record_fields.h"
#include "wasm/result.h"

namespace {

using emscripten::val;
using namespace tessaly;
using wasm::error;
using wasm::okJson;
using wasm::okJsonOr;

countdowns::LocalClock clockOf(val toLocal, val fromLocal) {
  countdowns::LocalClock clock;
  clock.toLocal = [toLocal](std::int64_t ms) {
    const auto t = calendar::parseDateTime(toLocal(static_cast<double>(ms)).as<std::string>());
    return t.value_or(calendar::CivilDateTime{});
  };
  clock.fromLocal = [fromLocal](const calendar::CivilDateTime& t) {
    const double ms = fromLocal(calendar::formatDateTime(t)).as<double>();
    // A moment the page cannot show is past every limit, so the schedule treats it as none.
    if (!std::isfinite(ms)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(ms);
  };
  return clock;
}

std::string poll(const std::string& input, val toLocal, val fromLocal) {
  return okJsonOr(countdowns::pollRemindersJson(input, clockOf(toLocal, fromLocal)),
                  "not a poll of a reminder list at a moment");
}

std::string entries(const std::string& reminders, double now, val toLocal, val fromLocal) {
  const auto moment = store::epochMs(countdowns::Json(now));
  if (!moment) return error("now is not a moment");
  return okJsonOr(countdowns::reminderEntriesJson(reminders, *moment, clockOf(toLocal, fromLocal)),
                  "not a list");
}

std::string advanceDays(const std::string& valueJson) {
  const auto value = countdowns::Json::parse(valueJson, nullptr, /*allow_exceptions=*/false);
  return okJson(countdowns::Json(countdowns::advanceDaysOf(value)).dump());
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_reminders) {
  emscripten::function("reminderPoll", &poll);
  emscripten::function("reminderEntries", &entries);
  emscripten::function(
      "readReminderLedger",
      +[](const std::string& text) { return okJson(wasm::dumped(countdowns::readLedger(text))); });
  emscripten::function("reminderAdvanceDays", &advanceDays);
  emscripten::function(
      "reminderFinishedAfterEdit",
      +[](const std::string& rule, double count, bool hasCount, double fired, bool wasFinished) {
        return countdowns::finishedAfterEdit(
            rule, hasCount ? std::optional<double>(count) : std::nullopt, fired, wasFinished);
      });
  emscripten::function(
      "reminderRowTexts", +[](const std::string& reminders) {
        return okJsonOr(countdowns::reminderRowTextsJson(reminders), "not a list of records");
      });
}
