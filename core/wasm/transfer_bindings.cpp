// The WebAssembly boundary for import and export: the backup text and the task table of the
// records the interface read from its database, the export file name, and the items of a file
// the user picked for an import (or why it is refused, in Chinese, to show as it is). Records
// cross whole as JSON text. Answers follow core/wasm/result.h.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <string>
#include <utility>

#include "calendar/date_key.h"
#include "calendar/date_math.h"
#include "store/record_fields.h"
#include "transfer/backup.h"
#include "transfer/import_file.h"
#include "transfer/task_csv.h"
#include "wasm/result.h"

namespace {

using emscripten::val;
using namespace tessaly;
using transfer::Json;
using wasm::error;
using wasm::ok;

// The members cross as one JSON text and the backup is written from it as it is read: a document
// of twenty thousand records costs several times more to build and dump in WebAssembly.
std::string writeBackup(const std::string& membersJson, double exportedAt) {
  const auto moment = store::epochMs(Json(exportedAt));
  if (!moment) return error("the export time is not a moment");
  const auto text = transfer::writeBackupText(membersJson, *moment);
  if (!text) return error("not an object of record lists");
  // {"ok": text} without a copy of the text inside a document.
  std::string answer;
  answer.reserve(text->size() + text->size() / 8 + 16);
  answer += "{\"ok\":";
  transfer::appendJsonString(answer, *text);
  answer += '}';
  return answer;
}

std::string writeTaskCsv(const std::string& tasksJson) {
  const Json tasks = Json::parse(tasksJson, nullptr, /*allow_exceptions=*/false);
  if (!tasks.is_array()) return error("not a task list");
  return ok(transfer::writeTaskCsv(tasks));
}

std::string exportFileName(const std::string& localDateTime, const std::string& extension) {
  const auto local = calendar::parseDateTime(localDateTime);
  if (!local) return error("not a local date and time");
  return ok(transfer::exportFileName(*local, extension));
}

std::string readImport(const std::string& text, const std::string& today, val toLocal) {
  if (!calendar::isValidDateKey(today)) return error("today is not a date key");
  countdowns::LocalClock clock;
  clock.toLocal = [toLocal](std::int64_t ms) {
    const auto t = calendar::parseDateTime(toLocal(static_cast<double>(ms)).as<std::string>());
    return t.value_or(calendar::CivilDateTime{});
  };
  std::string why;
  const auto json = transfer::importFileJson(text, today, clock, why);
  return json ? wasm::okJson(*json) : error(why);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_transfer) {
  using emscripten::function;
  function("transferWriteBackup", &writeBackup);
  function("transferWriteTaskCsv", &writeTaskCsv);
  function("transferExportFileName", &exportFileName);
  function("transferReadImport", &readImport);
}
