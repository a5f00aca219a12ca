/*
 * Readers that answer any JSON value with a text, a finite number, a whole epoch millisecond or a
 * JavaScript-style flag, giving an empty or absent result for a wrong type.
 */
#include "store/record_fields.h"

#include <cmath>

namespace tessaly::store {

const Json& field(const Json& record, const char* name) {
  // A static null lets field hand back a reference that stays valid for missing fields.
  static const Json kNull;
  if (!record.is_object()) return kNull;
  const auto it = record.find(name);
  return it == record.end() ? kNull : *it;
}

std::string text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::optional<double> number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

std::optional<std::int64_t> epochMs(const Json& value) {
  const auto d = number(value);
  if (!d || std::trunc(*d) != *d || std::fabs(*d) > kMaxEpochMs) return std::nullopt;
  // Below 2^53, so the double holds the stored integer exactly.
  return static_cast<std::int64_t>(*d);
}

bool truthy(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    const double d = value.get<double>();
    // NaN needs its own test because NaN != 0 is true; -0 equals 0 and reads as unset.
    return d != 0 && !std::isnan(d);
  }
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.is_null();
}

}  // namespace tessaly::store
