// How the core reads fields of stored records the way the interface reads them. Records may come
// from older versions or other programs, so a field's type is never taken for granted.
//
//   truthy(true) == truthy(1) == truthy("yes") == truthy({}) == true
//   truthy(false) == truthy(0) == truthy("") == truthy(null) == false
#pragma once

#include <nlohmann/json.hpp>

namespace tessaly::store {

// A flag as JavaScript's truthiness sees it: false, 0, NaN, the empty text and null are unset,
// every other value is set.
bool truthy(const nlohmann::ordered_json& value);

}  // namespace tessaly::store
