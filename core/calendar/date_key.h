// Date keys ("YYYY-MM-DD") and month keys ("YYYY-MM"): the texts that name a local calendar day or
// month everywhere in the system. They compare as texts in date order, which the local database's
// range queries rely on, so the year is always four digits and month and day always two.
//
// Accepted input forms of parseDateKey, checked by position:
//   "2025-01-05"  -> {2025, 1, 5}
//   "2025-02-30"  -> {2025, 3, 2}   numbers out of range roll over, like a JavaScript Date built
//                                   from the three numbers; isValidDateKey rejects such keys
//   "2025-1-5", "2025/01/05", "20250105", " 2025-01-05" -> absent (wrong form)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/civil.h"

namespace tessaly::calendar {

// "YYYY-MM-DD" of a civil date; years outside 0..9999 are clamped into that range.
std::string toDateKey(const CivilDate& date);
std::string toDateKey(std::int64_t days);

// "YYYY-MM", the first seven characters of the date key.
std::string toMonthKey(const CivilDate& date);

// The key of a real day from its three numbers, month 1..12: {2025, 1, 5} -> "2025-01-05".
// Absent when they name no day ({2025, 2, 30}, month 13, day 0: nothing rolls over here) or the
// year is outside 0..9999, which four digits cannot hold.
std::optional<std::string> dateKeyOf(int year, int month, int day);

// The three numbers of a key that names a real day: "2025-01-05" -> {2025, 1, 5}. Absent for
// every other text, also "2025-02-30", which parseDateKey would roll over.
std::optional<CivilDate> splitDateKey(std::string_view key);

// The day a key names, built from its three numbers (see the forms above).
std::optional<CivilDate> parseDateKey(std::string_view key);

// True for a key of the right form that names a real date ("2024-02-29" yes, "2025-02-29" no).
bool isValidDateKey(std::string_view key);

// Calendar days from b to a: positive when a is later. Absent when either key is malformed.
std::optional<std::int64_t> dayDiff(std::string_view a, std::string_view b);

// The key `n` days after `key` (n may be negative). Absent when the key is malformed.
std::optional<std::string> addDays(std::string_view key, std::int64_t n);

}  // namespace tessaly::calendar
