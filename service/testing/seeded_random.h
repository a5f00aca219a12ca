// A predictable Random for tests that need the same pictures or ids on every run.
#pragma once

#include <cstdint>

#include "shell/random.h"

namespace tessaly::service::testing {

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed | 1) {}
  void fill(std::span<unsigned char> out) override {
    for (auto& b : out) {
      // xorshift64*
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      b = static_cast<unsigned char>((state_ * 0x2545F4914F6CDD1DULL) >> 56);
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace tessaly::service::testing
