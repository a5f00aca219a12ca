// The WebAssembly boundary for smart input and hash tags. The results cross as JSON text; answers
// follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include "calendar/date_key.h"
#include "input/smart_input.h"
#include "tasks/task_order.h"
#include "wasm/result.h"

namespace {

using namespace tessaly;
using wasm::error;
using wasm::ok;
using wasm::okJson;

std::string parseSmartInputAnswer(const std::string& text, const std::string& todayKey) {
  if (!calendar::isValidDateKey(todayKey)) return error("today is not a date key");
  return okJson(
      input::smartInputJson(input::parseSmartInput(text, *calendar::parseDateKey(todayKey))));
}

// null for a text that names no number.
std::string parseChineseNumberAnswer(const std::string& text) {
  const auto n = input::parseChineseNumber(text);
  return n ? ok(*n) : ok(nullptr);
}

// JavaScript hands over any number; only a whole one from 0 to the tag limit is room for tags.
std::string takeHashTagsAnswer(const std::string& text, double room) {
  if (!std::isfinite(room) || std::trunc(room) != room || room < 0 ||
      room > static_cast<double>(tasks::kMaxTags))
    return error("room must be a whole number from 0 to 5");
  const auto tags = input::takeHashTags(text, static_cast<int>(room));
  return tags ? okJson(input::hashTagsJson(*tags)) : error("text is not UTF-8");
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_input) {
  using emscripten::function;
  function("parseSmartInput", &parseSmartInputAnswer);
  function("parseChineseNumber", &parseChineseNumberAnswer);
  function("takeHashTags", &takeHashTagsAnswer);
}
