// The WebAssembly boundary for smart input. The recognition crosses as JSON text; answers follow
// core/wasm/result.h.

#include <emscripten/bind.h>

#include <string>

#include "calendar/date_key.h"
#include "input/smart_input.h"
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

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_input) {
  using emscripten::function;
  function("parseSmartInput", &parseSmartInputAnswer);
  function("parseChineseNumber", &parseChineseNumberAnswer);
}
