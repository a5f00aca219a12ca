// The rules for what people type into the account forms, checked here as well as in the
// interface (the interface's checks are a convenience; these are the ones that hold), and the
// password hashing.
//
// Lengths count UTF-16 code units, as the interface's text fields do, so a limit means the same
// on both sides: "设备名" is 3, an emoji is 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::service {

inline constexpr std::size_t kPasswordMinLength = 8;
inline constexpr std::size_t kPasswordMaxLength = 128;
inline constexpr std::size_t kDeviceNameMaxLength = 32;
inline constexpr std::size_t kEmailMaxBytes = 254;

// Without leading and trailing white space (ASCII and Unicode spaces, as JavaScript's trim).
std::string trimText(std::string_view text);

// Length in UTF-16 code units of valid UTF-8.
std::size_t utf16Length(std::string_view text);

// Any C0 control character or DEL.
bool hasControlCharacter(std::string_view text);

// One or more characters that are neither white space nor "@", "@", one or more such, ".", one or
// more such; in addition at most 254 bytes and no control characters or angle brackets, which
// would break the address out of a mail header.
bool isValidEmail(std::string_view trimmedEmail);

// What makes two addresses the same account: the address with ASCII letters in lower case.
std::string emailKey(std::string_view trimmedEmail);

// At least 8 characters with at least one Latin letter and one digit (the upper limit is
// checked on its own, with its own message).
bool meetsPasswordRule(std::string_view password);

// Argon2id cost: the memory and passes each hash takes.
struct PasswordCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
  // libsodium's interactive level (2 passes, 64 MiB): the service's default.
  static PasswordCost interactive();
  // The smallest cost, for tests only.
  static PasswordCost minimal();
};

// An encoded Argon2id hash ("$argon2id$…") with its own salt and parameters.
std::string hashPassword(std::string_view password, const PasswordCost& cost);
bool verifyPassword(const std::string& encodedHash, std::string_view password);
// True when the hash was made with other parameters than `cost` (it is then renewed at sign-in).
bool passwordNeedsRehash(const std::string& encodedHash, const PasswordCost& cost);

}  // namespace tessaly::service
