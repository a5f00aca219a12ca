#include "modules/search_text.h"

#include <algorithm>
#include <cstdint>

#include "accounts/secrets.h"

namespace tessaly::service {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at `i` (advanced past it), or nothing for a malformed sequence (advanced by one
// byte).
bool decode(std::string_view s, std::size_t& i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  }
  std::size_t length = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + length > s.size()) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  out = cp;
  i += length;
  return true;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;  // Latin-1 letters, not the multiplication sign
  // Latin Extended-A: capital and small letters alternate, capitals on even code points except
  // in the two runs where they sit on odd ones.
  if (c >= 0x100 && c <= 0x137) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c == 0x178) return 0xFF;
  // Pinyin letters with the third tone and ü (Ǎ ǎ … Ǜ ǜ): capitals on odd code points.
  if (c >= 0x1CD && c <= 0x1DC) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 80;                // Cyrillic Ѐ … Џ
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic А … Я
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;              // full-width Ａ … Ｚ
  return c;
}

std::vector<char32_t> codePoints(std::string_view folded) {
  std::vector<char32_t> out;
  out.reserve(folded.size());
  for (std::size_t i = 0; i < folded.size();) {
    char32_t cp = kReplacement;
    if (!decode(folded, i, cp)) cp = kReplacement;
    out.push_back(cp);
  }
  return out;
}

void appendHex(char32_t cp, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[cp & 0xF];
    cp >>= 4;
  } while (cp);
  while (n) out += buf[--n];
}

std::string unigram(char32_t a) {
  std::string t = "u";
  appendHex(a, t);
  return t;
}

std::string bigram(char32_t a, char32_t b) {
  std::string t = "b";
  appendHex(a, t);
  t += 'x';
  appendHex(b, t);
  return t;
}

std::vector<std::string> sortedUnique(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!decode(text, i, cp)) return false;
  }
  return true;
}

std::string foldForSearch(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!decode(utf8, i, cp) || cp == 0) cp = kReplacement;
    encode(lower(cp), out);
  }
  return out;
}

std::vector<std::string> textTerms(std::string_view folded) {
  const std::vector<char32_t> cps = codePoints(folded);
  std::vector<std::string> terms;
  terms.reserve(cps.size() * 2);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    terms.push_back(unigram(cps[i]));
    if (i + 1 < cps.size()) terms.push_back(bigram(cps[i], cps[i + 1]));
  }
  return sortedUnique(std::move(terms));
}

std::vector<std::string> queryTerms(std::string_view folded) {
  const std::vector<char32_t> cps = codePoints(folded);
  if (cps.size() == 1) return {unigram(cps[0])};
  std::vector<std::string> terms;
  for (std::size_t i = 0; i + 1 < cps.size(); ++i) terms.push_back(bigram(cps[i], cps[i + 1]));
  return sortedUnique(std::move(terms));
}

std::string listTerm(std::string_view scope, std::string_view kind) {
  std::string key(scope);
  key += '\n';
  key += kind;
  // 80 bits of a hash: two lists sharing a token would only cost extra candidates, which the
  // scope and kind check of every lookup drops.
  return "s" + sha256Hex(key).substr(0, 20);
}

}  // namespace tessaly::service
