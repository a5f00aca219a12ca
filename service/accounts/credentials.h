// What the service adds to the account rules, and the password hashing.
//
// The rules themselves (address, password, code, device name, and the lengths, which count
// characters: "设备名" is 3, an emoji is 1) are the core's (core/sync/account_rules.h), the same
// ones the forms apply, so a form never sends what the service refuses. What is here is only what
// the service needs beyond them: Unicode-aware trimming, and what keeps an address usable in a
// mail header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sync/account_rules.h"

namespace tessaly::service {

inline constexpr std::size_t kEmailMaxBytes = 254;

// Without leading and trailing white space (ASCII and Unicode spaces, as JavaScript's trim).
std::string trimText(std::string_view text);

// Length in UTF-16 code units of valid UTF-8, for the fields whose interface counts that way
// (period names of the timetable).
std::size_t utf16Length(std::string_view text);

// The longest prefix of valid UTF-8 text with at most `count` characters (code points).
std::string cutToCharacters(std::string_view text, std::size_t count);

// Any C0 control character or DEL.
bool hasControlCharacter(std::string_view text);

// The core's address rule (sync::isValidEmail), and in addition at most 254 bytes and no control
// characters or angle brackets, which would break the address out of a mail header.
bool isUsableEmail(std::string_view trimmedEmail);

// What makes two addresses the same account: the address with ASCII letters in lower case.
std::string emailKey(std::string_view trimmedEmail);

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
