/*
 * Makes random tokens and six-digit codes, hashes text with libsodium's SHA-256 and compares
 * secrets.
 */
#include "accounts/secrets.h"

#include <sodium.h>

namespace tessaly::service {

std::string newToken(Random& random) {
  return random.token(32);
}

std::string newCode(Random& random) {
  std::string code = std::to_string(random.uniform(1'000'000));
  // Left-pads with zeros to six characters: 42 becomes "000042".
  return std::string(6 - code.size(), '0') + code;
}

std::string sha256Hex(std::string_view text) {
  ensureSodium();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // Two hex characters per digest byte, plus the terminator that sodium_bin2hex writes.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool equalSecrets(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tessaly::service
