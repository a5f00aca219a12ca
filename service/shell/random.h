// The service's source of randomness: ids, tokens, codes and captcha positions all come from a
// Random, so a test can make them predictable. The default draws from libsodium's CSPRNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tessaly::service {

class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(std::span<unsigned char> out) = 0;

  // A number from 0 to upper - 1 without modulo bias; upper must be at least 1.
  std::uint32_t uniform(std::uint32_t upper);
  // A random version-4 UUID in lower-case text.
  std::string uuid();
  // `bytes` random bytes as URL-safe base64 without padding.
  std::string token(std::size_t bytes);
};

// The operating system's cryptographic generator, through libsodium, read in blocks per thread.
// Thread-safe.
class SodiumRandom final : public Random {
 public:
  SodiumRandom();
  void fill(std::span<unsigned char> out) override;
};

// Initialises libsodium once; throws std::runtime_error when it cannot start.
void ensureSodium();

}  // namespace tessaly::service
