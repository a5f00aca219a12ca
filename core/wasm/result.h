// How every binding of core/wasm answers the interface. A binding returns a plain bool, number or
// text only when every input has a true answer of that type (isValidEmail: any text is or is not
// an address; recurrenceLabel: "" is the label of a rule without one). Every other binding answers
// JSON text in one of two shapes:
//   {"ok": value}      the answer; null when the question has none (no next occurrence, no
//                      holiday mark), which is an answer, not a failure
//   {"error": "why"}   the input could not be read (a malformed key, a list that is no list)
// No sentinel values (NaN, -1, "") and nothing thrown: an exception cannot cross the boundary, the
// wasm build aborts instead. web/src/core/result.ts reads both shapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaly::wasm {

// Texts of records may hold bytes that are not UTF-8; they cross with U+FFFD in their place.
template <class J>
std::string dumped(const J& j) {
  return j.dump(-1, ' ', false, J::error_handler_t::replace);
}

// An answer that is already JSON text, crossing as it is.
inline std::string okJson(std::string_view jsonText) {
  return "{\"ok\":" + std::string(jsonText) + "}";
}

inline std::string ok(const nlohmann::json& value) {
  return dumped(nlohmann::json{{"ok", value}});
}

// For records, whose fields keep their order.
inline std::string okOrdered(const nlohmann::ordered_json& value) {
  return okJson(dumped(value));
}

inline std::string error(std::string_view why) {
  return dumped(nlohmann::json{{"error", why}});
}

// okJson of the text, or the error when there is none.
inline std::string okJsonOr(const std::optional<std::string>& jsonText, std::string_view why) {
  return jsonText ? okJson(*jsonText) : error(why);
}

}  // namespace tessaly::wasm
