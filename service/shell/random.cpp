#include "shell/random.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tessaly::service {

void ensureSodium() {
  // sodium_init is itself safe to call from several threads and more than once.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::uint32_t Random::uniform(std::uint32_t upper) {
  if (upper <= 1) return 0;
  // Reject the top part of the range that would make some results more likely than others.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % upper;
  for (;;) {
    unsigned char b[4];
    fill(b);
    const std::uint32_t v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                            std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    if (v < limit) return v % upper;
  }
}

std::string Random::uuid() {
  unsigned char b[16];
  fill(b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // variant 10xx
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

std::string Random::token(std::size_t bytes) {
  ensureSodium();
  std::vector<unsigned char> raw(bytes);
  fill(raw);
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(bytes, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), variant);
  out.resize(out.find('\0'));
  sodium_memzero(raw.data(), raw.size());
  return out;
}

SodiumRandom::SodiumRandom() {
  ensureSodium();
}

namespace {

// Each thread draws from the operating system in blocks, so that a request needing a few ids and
// tokens costs one system call now and then rather than one per value. Bytes are wiped from the
// block as they are handed out.
struct RandomBlock {
  unsigned char bytes[4096];
  std::size_t used = sizeof bytes;
};

}  // namespace

void SodiumRandom::fill(std::span<unsigned char> out) {
  thread_local RandomBlock block;
  std::size_t done = 0;
  while (done < out.size()) {
    if (block.used == sizeof block.bytes) {
      randombytes_buf(block.bytes, sizeof block.bytes);
      block.used = 0;
    }
    const std::size_t n = std::min(out.size() - done, sizeof block.bytes - block.used);
    std::memcpy(out.data() + done, block.bytes + block.used, n);
    sodium_memzero(block.bytes + block.used, n);
    block.used += n;
    done += n;
  }
}

}  // namespace tessaly::service
