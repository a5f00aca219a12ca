// The rules account forms and the account service both apply, so a form never sends what the
// service refuses and the service never trusts the form. Lengths count characters (Unicode code
// points), not bytes: "设备名最多 32 字" means 32 Chinese characters.
//
//   isValidEmail(" a@b.cn ")        true   (trimmed first)
//   isValidPassword("abcdefgh")     false  (no digit)
//   isValidPassword("abcd1234")     true
//   isValidCode(" 012345")          true
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::sync {

inline constexpr std::size_t kPasswordMinLength = 8;
inline constexpr std::size_t kPasswordMaxLength = 128;
inline constexpr std::size_t kDeviceNameMaxLength = 32;

// Leading and trailing ASCII white space removed.
std::string_view trimmed(std::string_view text);

// Code points of a UTF-8 text; a malformed byte counts as one.
std::size_t characterCount(std::string_view utf8);

// After trimming: one or more characters that are neither white space nor "@", "@", one or more
// such characters, ".", one or more such characters (the last "." splits the domain).
bool isValidEmail(std::string_view email);

// At least 8 and at most 128 characters, with at least one Latin letter and one digit.
bool isValidPassword(std::string_view password);

// Exactly six ASCII digits after trimming.
bool isValidCode(std::string_view code);

// Why a device name is refused: empty after trimming, or longer than 32 characters.
enum class DeviceNameProblem { None, Empty, TooLong };
DeviceNameProblem deviceNameProblem(std::string_view name);

}  // namespace tessaly::sync
