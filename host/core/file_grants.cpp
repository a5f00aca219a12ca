/*
 * Implements the padded standard base64 declared beside FileGrants. Encoding packs every three
 * bytes into a 24-bit number and emits four six-bit indexes into kAlphabet. Decoding reverses this
 * through a 256-entry table built at compile time from the same alphabet. It refuses any text that
 * would not re-encode to exactly itself.
 */
#include "core/file_grants.h"

#include <array>
#include <cstdint>

namespace tessaly::host {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, '=' included, maps to -1, so the decoder rejects it with one
// lookup.
constexpr std::array<std::int8_t, 256> decodeTable() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Four characters per started group of three bytes: 5 bytes give (7/3)*4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                            static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    for (const int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One byte left gives two characters and "==", two bytes left give three characters and "=". For
  // example, "M" (0x4D) gives n = 0x4D0000, indexes 19 and 16, so "TQ==".
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += left == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  static constexpr auto kTable = decodeTable();
  // Canonical text always has a length that is a multiple of 4, so any other length is refused
  // before decoding.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t n = 0;
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      if (c == '=') {
        // Only the last one or two characters of the last group may be padding.
        if (!last || j < 2) return std::nullopt;
        ++padding;
        // A pad still shifts n, so the real bytes stay in the top positions read below.
        n <<= 6;
        continue;
      }
      // A data character after a pad, as in "TQ=A", is refused.
      if (padding > 0) return std::nullopt;
      const std::int8_t value = kTable[static_cast<unsigned char>(c)];
      if (value < 0) return std::nullopt;
      n = n << 6 | static_cast<std::uint32_t>(value);
    }
    // Bits below the last whole byte must be zero, so each byte string has one spelling.
    if ((padding == 1 && (n & 0xff) != 0) || (padding == 2 && (n & 0xffff) != 0)) {
      // For example, "TR==" gives n = 0x4D1000. The low 16 bits are not zero, so it is refused,
      // while "TQ==" decodes to "M".
      return std::nullopt;
    }
    // No pad keeps three bytes, one pad keeps two, two pads keep one.
    out += static_cast<char>((n >> 16) & 0xff);
    if (padding < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (padding < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

}  // namespace tessaly::host
