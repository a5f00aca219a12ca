// The WebAssembly boundary for smart input. The recognition crosses as JSON text; nothing throws
// across it: a today that is not a real date key gives an empty text and a text that names no
// number gives NaN, which web/src/core/smartInput.ts turns into null.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include "calendar/date_key.h"
#include "input/smart_input.h"

namespace {

using namespace tessaly;

std::string parseSmartInputJson(const std::string& text, const std::string& todayKey) {
  if (!calendar::isValidDateKey(todayKey)) return {};
  return input::smartInputJson(input::parseSmartInput(text, *calendar::parseDateKey(todayKey)));
}

double parseChineseNumberOrNaN(const std::string& text) {
  const auto n = input::parseChineseNumber(text);
  return n ? static_cast<double>(*n) : std::nan("");
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_input) {
  using emscripten::function;
  function("parseSmartInput", &parseSmartInputJson);
  function("parseChineseNumber", &parseChineseNumberOrNaN);
}
