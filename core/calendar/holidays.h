// The statutory days off and make-up working days that the State Council publishes each year.
// They follow no rule and are kept as data: only the years in the table have marks.
//
//   holidayMark("2025-10-08") -> {"rest", "国庆节·中秋"}
//   holidayMark("2025-10-11") -> {"work", "补班"}
//   holidayMark("2024-10-01") -> absent (2024 is not in the table)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::calendar {

struct HolidayMark {
  std::string kind;  // "rest" or "work"
  std::string name;  // the holiday's name, or "补班" for a working day

  friend bool operator==(const HolidayMark&, const HolidayMark&) = default;
};

// The mark of a date key; absent for a day without one, a year not in the table or a malformed
// key.
std::optional<HolidayMark> holidayMark(std::string_view dateKey);

}  // namespace tessaly::calendar
