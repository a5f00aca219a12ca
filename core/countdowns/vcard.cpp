#include "countdowns/vcard.h"

#include <algorithm>

#include "calendar/civil.h"

namespace tessaly::countdowns {
namespace {

constexpr const char* kNoBirthday = "无生日信息";
constexpr const char* kBadBirthday = "生日日期无法识别";
constexpr const char* kNoName = "无姓名";
constexpr const char* kUnsupportedCharset = "不支持的字符编码";
constexpr const char* kBadText = "文字编码无效";

constexpr const char* kTooLarge = "文件超过 5 MB，无法读取";
constexpr const char* kNotVCard = "这不是通讯录文件（vCard）：没有找到 BEGIN:VCARD";

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) without U+FFFD:
// a decoder leaves that mark where it met bytes it could not read, so a name holding it is
// already garbled.
bool cleanUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    std::size_t len = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFD)
      return false;
    i += len;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "=E5=BC=A0" -> the bytes E5 BC A0. An "=" not followed by two hexadecimal digits stays.
std::string quotedPrintable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size()) {
      const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The components of a value split at unescaped `separator` (none: the whole value), each with
// its escapes resolved: \\ \; \, \: and \n or \N (a line break). Any other backslash stays.
std::vector<std::string> unescapedParts(std::string_view s, char separator) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (next == '\\' || next == ';' || next == ',' || next == ':') {
        parts.back().push_back(next);
        ++i;
        continue;
      }
      if (next == 'n' || next == 'N') {
        parts.back().push_back('\n');
        ++i;
        continue;
      }
    }
    if (separator && c == separator) {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(c);
  }
  return parts;
}

// One line of a name: control characters (line breaks included) become blanks, ends trimmed.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return std::string(trimmed(out));
}

struct Param {
  std::string key;  // upper case; for a bare 2.1 parameter ("QUOTED-PRINTABLE") the key is empty
  std::string value;
};

struct Property {
  std::string name;  // upper case, without its group
  std::vector<Param> params;
  std::string_view value;

  // The value of a parameter, or of a bare one naming `key`'s value in 2.1.
  std::optional<std::string_view> param(std::string_view key) const {
    for (const auto& p : params)
      if (p.key == key) return std::string_view(p.value);
    return std::nullopt;
  }
  bool bare(std::string_view word) const {
    for (const auto& p : params)
      if (p.key.empty() && equalsNoCase(p.value, word)) return true;
    return false;
  }
  bool quotedPrintable() const {
    const auto enc = param("ENCODING");
    return (enc && equalsNoCase(*enc, "QUOTED-PRINTABLE")) || bare("QUOTED-PRINTABLE");
  }
};

// NAME *(";" PARAM) ":" VALUE, with an optional "group." before NAME; absent without a colon.
std::optional<Property> propertyOf(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
  if (i == line.size()) return std::nullopt;
  Property p;
  std::string_view name = trimmed(line.substr(0, i));
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  for (const char c : name) p.name.push_back(upper(c));
  while (i < line.size() && line[i] == ';') {
    ++i;
    std::string text;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && (c == ';' || c == ':')) break;
      text.push_back(c);
    }
    Param param;
    if (const auto eq = text.find('='); eq != std::string::npos) {
      for (const char c : trimmed(std::string_view(text).substr(0, eq)))
        param.key.push_back(upper(c));
      param.value = std::string(trimmed(std::string_view(text).substr(eq + 1)));
    } else {
      param.value = std::string(trimmed(text));
    }
    p.params.push_back(std::move(param));
  }
  if (i >= line.size() || line[i] != ':') return std::nullopt;
  p.value = line.substr(i + 1);
  return p;
}

// The logical lines of a file: physical lines split at CRLF, LF or CR, folded lines joined, and
// the soft line breaks of quoted-printable values ("=" at the end) joined too.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool next(std::string& line) {
    if (at_ >= text_.size()) return false;
    line.assign(physical());
    unfold(line);
    // A soft break is known only once the parameters say quoted-printable.
    if (line.empty() || line.back() != '=' || at_ >= text_.size()) return true;
    const auto p = propertyOf(line);
    if (!p || !p->quotedPrintable()) return true;
    while (!line.empty() && line.back() == '=' && at_ < text_.size()) {
      line.pop_back();
      line.append(physical());
      unfold(line);
    }
    return true;
  }

 private:
  // The next physical line without its line end.
  std::string_view physical() {
    const std::size_t start = at_;
    const std::size_t end = std::min(text_.find_first_of("\r\n", start), text_.size());
    at_ = end;
    if (at_ < text_.size() && text_[at_] == '\r') ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    return text_.substr(start, end - start);
  }

  void unfold(std::string& line) {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
      line.append(physical().substr(1));
  }

  std::string_view text_;
  std::size_t at_ = 0;  // start of the next physical line
};

bool allDigits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

int number(std::string_view digits) {
  int n = 0;
  for (const char c : digits) n = n * 10 + (c - '0');
  return n;
}

std::optional<VCardBirthday> birthdayOf(const Property& p) {
  if (const auto type = p.param("VALUE"); type && equalsNoCase(*type, "text")) return std::nullopt;
  if (const auto scale = p.param("CALSCALE"); scale && !equalsNoCase(*scale, "gregorian"))
    return std::nullopt;
  if (p.param("ENCODING") && !p.quotedPrintable()) return std::nullopt;
  std::string raw = p.quotedPrintable() ? quotedPrintable(p.value) : std::string(p.value);
  std::string_view v = trimmed(raw);
  v = v.substr(0, v.find_first_of("Tt"));  // a time of day says nothing about the day here

  std::optional<int> year;
  std::string_view month, day;
  if (v.size() == 8 && allDigits(v)) {
    year = number(v.substr(0, 4));
    month = v.substr(4, 2);
    day = v.substr(6, 2);
  } else if (v.size() == 10 && v[4] == '-' && v[7] == '-' && allDigits(v.substr(0, 4))) {
    year = number(v.substr(0, 4));
    month = v.substr(5, 2);
    day = v.substr(8, 2);
  } else if (v.size() == 6 && v.substr(0, 2) == "--") {
    month = v.substr(2, 2);
    day = v.substr(4, 2);
  } else if (v.size() == 7 && v.substr(0, 2) == "--" && v[4] == '-') {
    month = v.substr(2, 2);
    day = v.substr(5, 2);
  } else {
    return std::nullopt;
  }
  if (!allDigits(month) || !allDigits(day)) return std::nullopt;
  // Year 0 and Apple's marked placeholder year stand for a birthday whose year is unknown.
  if (year == 0) year.reset();
  if (const auto omit = p.param("X-APPLE-OMIT-YEAR");
      year && omit && allDigits(*omit) && omit->size() == 4 && number(*omit) == *year)
    year.reset();
  VCardBirthday b{year, number(month), number(day)};
  if (!calendar::isValidCivil(year.value_or(2000), b.month, b.day)) return std::nullopt;
  return b;
}

struct NameText {
  std::vector<std::string> parts;  // decoded, unescaped
  const char* problem = nullptr;   // why the property's text cannot be used
};

NameText nameText(const Property& p, char separator) {
  NameText out;
  const auto charset = p.param("CHARSET");
  if (charset && !equalsNoCase(*charset, "UTF-8") && !equalsNoCase(*charset, "UTF8") &&
      !equalsNoCase(*charset, "US-ASCII")) {
    out.problem = kUnsupportedCharset;
    return out;
  }
  const auto encoding = p.param("ENCODING");
  if (encoding && !p.quotedPrintable() && !equalsNoCase(*encoding, "8BIT") &&
      !equalsNoCase(*encoding, "7BIT")) {
    out.problem = kUnsupportedCharset;
    return out;
  }
  if (p.bare("BASE64")) {
    out.problem = kUnsupportedCharset;
    return out;
  }
  const std::string decoded = p.quotedPrintable() ? quotedPrintable(p.value) : std::string(p.value);
  if (!cleanUtf8(decoded)) {
    out.problem = kBadText;
    return out;
  }
  for (auto& part : unescapedParts(decoded, separator)) out.parts.push_back(oneLine(part));
  return out;
}

bool ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Family name then given name, as Chinese names are written; two Latin names the Western way.
std::string nameFromN(const std::vector<std::string>& parts) {
  const std::string family = parts.empty() ? "" : parts[0];
  const std::string given = parts.size() > 1 ? parts[1] : "";
  if (family.empty() || given.empty()) return family + given;
  if (ascii(family) && ascii(given)) return given + " " + family;
  return family + given;
}

// What one contact has gathered while its lines are read.
struct ContactState {
  std::string fn;
  std::string n;
  const char* nameProblem = nullptr;
  bool hasBirthday = false;  // a BDAY line was seen
  std::optional<VCardBirthday> birthday;

  void take(const Property& p) {
    if (p.name == "FN" && fn.empty()) {
      const auto t = nameText(p, 0);
      if (t.problem) {
        nameProblem = t.problem;
      } else {
        fn = t.parts.front();
      }
    } else if (p.name == "N" && n.empty()) {
      const auto t = nameText(p, ';');
      if (t.problem) {
        nameProblem = t.problem;
      } else {
        n = nameFromN(t.parts);
      }
    } else if (p.name == "BDAY" && !hasBirthday) {
      hasBirthday = true;
      birthday = birthdayOf(p);
    }
  }

  VCardContact finish() const {
    VCardContact c;
    c.name = fn.empty() ? n : fn;
    c.birthday = birthday;
    if (c.name.empty() && nameProblem)
      c.reason = nameProblem;
    else if (!hasBirthday)
      c.reason = kNoBirthday;
    else if (!birthday)
      c.reason = kBadBirthday;
    else if (c.name.empty())
      c.reason = kNoName;
    return c;
  }
};

}  // namespace

VCardRead readBirthdays(std::string_view text) {
  VCardRead out;
  if (text.size() > kMaxVCardBytes) {
    out.error = kTooLarge;
    return out;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  LineReader reader(text);
  std::string line;
  int depth = 0;  // 1 inside a contact; more inside a contact embedded in one (2.1's AGENT)
  bool begun = false;
  ContactState contact;
  while (reader.next(line)) {
    const auto p = propertyOf(line);
    if (!p) continue;
    const bool vcard = equalsNoCase(trimmed(p->value), "VCARD");
    if (p->name == "BEGIN" && vcard) {
      if (depth++ == 0) contact = ContactState{};
      begun = true;
    } else if (p->name == "END" && vcard) {
      if (depth == 0) continue;
      if (--depth == 0) out.contacts.push_back(contact.finish());
    } else if (depth == 1) {
      contact.take(*p);
    }
  }
  if (!begun) {
    out.error = kNotVCard;
  } else if (depth > 0) {
    out.error =
        "文件不完整：第 " + std::to_string(out.contacts.size() + 1) + " 个联系人缺少 END:VCARD";
  }
  if (!out.error.empty()) out.contacts.clear();
  return out;
}

std::optional<std::string> readBirthdaysJson(std::string_view text, std::string& error) {
  const VCardRead read = readBirthdays(text);
  if (!read.error.empty()) {
    error = read.error;
    return std::nullopt;
  }
  // Written out directly: a file at the size limit holds a hundred thousand contacts, and a tree
  // of JSON values for them would cost several times the reading. Names are clean UTF-8 without
  // control characters, so only quotes and backslashes need escaping.
  std::string out = "{\"contacts\":[";
  const auto put = [&out](std::string_view s) {
    out.push_back('"');
    for (const char c : s) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  };
  const auto number = [&out](const std::optional<int>& n) {
    out += n ? std::to_string(*n) : "null";
  };
  for (std::size_t i = 0; i < read.contacts.size(); ++i) {
    const auto& c = read.contacts[i];
    const auto& b = c.birthday;
    out += i == 0 ? "{\"name\":" : ",{\"name\":";
    put(c.name);
    out += ",\"month\":";
    number(b ? std::optional(b->month) : std::nullopt);
    out += ",\"day\":";
    number(b ? std::optional(b->day) : std::nullopt);
    out += ",\"year\":";
    number(b ? b->year : std::nullopt);
    out += ",\"reason\":";
    if (c.reason.empty())
      out += "null";
    else
      put(c.reason);
    out.push_back('}');
  }
  out += "]}";
  return out;
}

}  // namespace tessaly::countdowns
