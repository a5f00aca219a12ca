// How the core reads fields of stored records, the way the interface reads them
// (web/src/store/normalise.ts). Records may come from older versions or other programs, so a
// field's type is never taken for granted: every reader answers every JSON value, and a value of
// the wrong type reads as no value, never as an error.
//
//   value          text     number   epochMs            truthy
//   "abc"          "abc"    -        -                  true
//   ""             ""       -        -                  false
//   "12"           "12"     -        -                  true
//   12             ""       12       12                 true
//   1.5            ""       1.5      -   (not whole)    true
//   0              ""       0        0                  false
//   -86400000      ""       -8.64e7  -86400000          true
//   9e15           ""       9e15     -   (past a Date)  true
//   true / false   ""       -        -                  true / false
//   null           ""       -        -                  false
//   {} / []        ""       -        -                  true
//   missing        ""       -        -                  false
//
// ("-": absent.) Numbers are never read from texts and texts never from numbers: the interface
// checks `typeof`, so "12" is no count and 12 is no name or id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaly::store {

using Json = nlohmann::ordered_json;

// The moments a JavaScript Date can hold, in milliseconds either side of 1970-01-01 UTC. A moment
// beyond them has no local time on any clock of the interface.
inline constexpr double kMaxEpochMs = 8.64e15;

// The value of a record's field; null when the field is missing or the record is no object.
const Json& field(const Json& record, const char* name);

// A text field: the text, or "" for any other value.
std::string text(const Json& value);

// A number field: a finite number, or absent for any other value.
std::optional<double> number(const Json& value);

// A moment in epoch milliseconds: a whole number within ±kMaxEpochMs, or absent (fractions,
// texts, moments no Date can hold).
std::optional<std::int64_t> epochMs(const Json& value);

// A flag as JavaScript's truthiness sees it: false, 0, NaN, the empty text and null are unset,
// every other value is set.
bool truthy(const Json& value);

}  // namespace tessaly::store
