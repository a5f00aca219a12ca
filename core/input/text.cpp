/*
 * Byte-level helpers for typed UTF-8 text. spaceAt decides what one white-space character is, and
 * spaceEndingAt, trimSpaces and collapseSpaces all build on it, so every caller agrees on what a
 * blank is. cutToCharacters and isValidUtf8 work from lead and continuation bytes, while
 * characterLength reads only the lead byte. None of them keeps state between calls.
 */
#include "input/text.h"

namespace tessaly::input {

std::size_t spaceAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto c = static_cast<unsigned char>(text[pos]);
  // Blank plus the controls tab, line feed, vertical tab, form feed and carriage return (0x09 to
  // 0x0D) are one byte each.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Every multi-byte space below starts with a lead byte of C2 or higher, so smaller bytes, stray
  // continuation bytes among them, are never white space.
  if (c < 0xC2) return 0;
  const std::string_view rest = text.substr(pos);
  static constexpr std::string_view kWide[] = {"\u00a0", "\u1680", "\u2028", "\u2029",
                                               "\u202f", "\u205f", "\u3000", "\ufeff"};
  for (const auto s : kWide)
    if (rest.starts_with(s)) return s.size();
  // U+2000 … U+200A are E2 80 80 … E2 80 8A.
  if (rest.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80) {
    const auto last = static_cast<unsigned char>(rest[2]);
    if (last >= 0x80 && last <= 0x8A) return 3;
  }
  return 0;
}

std::size_t spaceEndingAt(std::string_view text, std::size_t end) {
  // Lengths 1 to 3 cover every space spaceAt knows. The length must match exactly, so the space
  // has to end precisely at end.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (spaceAt(text, end - len) == len) return len;
  return 0;
}

std::string_view trimSpaces(std::string_view text) {
  while (const std::size_t len = spaceAt(text, 0)) text.remove_prefix(len);
  while (const std::size_t len = spaceEndingAt(text, text.size())) text.remove_suffix(len);
  return text;
}

std::string collapseSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;  // a run of white space waits to be written before the next character
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::size_t len = spaceAt(text, pos)) {
      // A blank is only marked as pending once something has been written, so leading white space
      // vanishes. Trailing white space vanishes too, because the blank is written only before a
      // following character.
      blank = !out.empty();
      pos += len;
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(text[pos++]);
  }
  return out;
}

std::string_view cutToCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80 && seen++ == count)
      return text.substr(0, pos);
  }
  return text;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      continue;
    }
    std::size_t len = 0;
    // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and code points
    // above U+10FFFF (F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text makes the whole text invalid.
    if (text.size() - pos < len) return false;
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    if (second < low || second > high) return false;
    for (std::size_t i = 2; i < len; ++i)
      if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return false;
    pos += len;
  }
  return true;
}

std::size_t characterLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto c = static_cast<unsigned char>(text[pos]);
  // The length comes from the lead byte alone, which is why the text must be valid. The clamp
  // keeps the result inside the text.
  const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return len < text.size() - pos ? len : text.size() - pos;
}

}  // namespace tessaly::input
