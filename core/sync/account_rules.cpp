/*
 * Account field checks built on two shared helpers, trimming and code point counting. Every check
 * works on byte views of UTF-8 text and tests only ASCII classes, so a non-ASCII byte is never
 * space, letter or digit.
 */
#include "sync/account_rules.h"

namespace tessaly::sync {
namespace {

bool isSpace(unsigned char c) {
  // Space plus tab, line feed, vertical tab, form feed and carriage return.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// The result views the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool isValidEmail(std::string_view email) {
  email = trimmed(email);
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  for (const char c : email) {
    if (isSpace(static_cast<unsigned char>(c))) return false;
  }
  const std::string_view domain = email.substr(at + 1);
  // The first "@" splits the text, so any later "@" lands in the domain and fails here.
  if (domain.find('@') != std::string_view::npos) return false;
  // Some "." must have at least one character on each side within the domain.
  for (std::size_t dot = domain.find('.'); dot != std::string_view::npos;
       dot = domain.find('.', dot + 1)) {
    // The first dot with a character on each side settles it: "b.cn" passes, while ".cn" and "b."
    // fail.
    if (dot > 0 && dot + 1 < domain.size()) return true;
  }
  return false;
}

bool isValidPassword(std::string_view password) {
  const std::size_t length = characterCount(password);
  // The password is not trimmed, so surrounding spaces count toward the length.
  if (length < kPasswordMinLength || length > kPasswordMaxLength) return false;
  bool letter = false;
  bool digit = false;
  for (const char c : password) {
    letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    digit = digit || (c >= '0' && c <= '9');
  }
  return letter && digit;
}

bool isValidCode(std::string_view code) {
  code = trimmed(code);
  // Counts bytes, but only ASCII digits pass the loop below, so bytes and characters agree.
  if (code.size() != 6) return false;
  for (const char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

DeviceNameProblem deviceNameProblem(std::string_view name) {
  name = trimmed(name);
  if (name.empty()) return DeviceNameProblem::Empty;
  if (characterCount(name) > kDeviceNameMaxLength) return DeviceNameProblem::TooLong;
  return DeviceNameProblem::None;
}

}  // namespace tessaly::sync
