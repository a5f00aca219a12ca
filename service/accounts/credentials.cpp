/*
 * Implements the service's text checks and its Argon2id password hashing. The text helpers walk
 * UTF-8 one code point at a time through nextCodePoint, so trimming, UTF-16 length and cutting all
 * count characters rather than bytes. Hashing, verifying and the rehash check pass straight to
 * libsodium's crypto_pwhash string functions, with ensureSodium called before hashing or
 * verifying.
 */
#include "accounts/credentials.h"

#include <sodium.h>

#include <stdexcept>

#include "shell/random.h"

namespace tessaly::service {
namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the number of continuation bytes: 3 from 0xf0 up, 2 from 0xe0, 1 from
  // 0xc0, otherwise 0. Its payload bits are masked off, e.g. 0xe8 gives extra 2 and payload 0x08.
  int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
  char32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0f : extra == 1 ? b & 0x1f : b;
  ++i;
  while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
  return cp;
}

// The characters JavaScript's \s and trim() treat as white space.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000 || c == 0xfeff;
}

}  // namespace

std::string trimText(std::string_view text) {
  // start and end are byte offsets. end moves past each non-space character, so trailing spaces
  // are never included.
  std::size_t start = 0, end = 0, i = 0;
  bool seen = false;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = nextCodePoint(text, i);
    if (isSpace(c)) continue;
    if (!seen) start = at;
    seen = true;
    end = i;
  }
  // When the text holds no non-space character, e.g. "   ", the result is empty.
  return seen ? std::string(text.substr(start, end - start)) : std::string();
}

std::size_t utf16Length(std::string_view text) {
  std::size_t n = 0;
  // Code points from U+10000 up take a surrogate pair in UTF-16, so an emoji counts 2 and a CJK
  // character 1.
  for (std::size_t i = 0; i < text.size();) n += nextCodePoint(text, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string cutToCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // i always stops on a code point boundary, so the prefix never splits a multibyte character; a
  // count of 0 gives an empty string.
  for (std::size_t used = 0; i < text.size() && used < count; ++used) nextCodePoint(text, i);
  return std::string(text.substr(0, i));
}

bool hasControlCharacter(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Works on bytes: every byte of a multibyte UTF-8 sequence is 0x80 or above, so only ASCII
    // controls and DEL match.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool isUsableEmail(std::string_view email) {
  // The 254 limit counts bytes, not characters.
  return sync::isValidEmail(email) && email.size() <= kEmailMaxBytes &&
         !hasControlCharacter(email) && email.find_first_of("<>") == std::string_view::npos;
}

std::string emailKey(std::string_view email) {
  std::string key(email);
  // Only ASCII letters are folded, so a non-ASCII address keeps its exact bytes as the key.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimal() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::string hashPassword(std::string_view password, const PasswordCost& cost) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  // libsodium writes a NUL-terminated string into out, which the return converts. A non-zero
  // result is reported as running out of memory.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.opsLimit, cost.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool verifyPassword(const std::string& encodedHash, std::string_view password) {
  ensureSodium();
  return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

bool passwordNeedsRehash(const std::string& encodedHash, const PasswordCost& cost) {
  // Any non-zero result from libsodium counts as needing a rehash, whether the parameters differ
  // or the hash cannot be read.
  return crypto_pwhash_str_needs_rehash(encodedHash.c_str(), cost.opsLimit, cost.memLimit) != 0;
}

}  // namespace tessaly::service
