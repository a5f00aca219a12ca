// Birthdays from a contacts file (.vcf): the name and the birthday of every contact, for the
// birthday import, which turns each usable one into a yearly countdown day and a reminder.
//
// Read: vCard 2.1 (leniently), 3.0 and 4.0, any number of contacts per file, lines ending in CRLF,
// LF or CR, a UTF-8 byte order mark, folded lines (a line starting with a blank or a tab continues
// the one before, less that one character), groups ("item1.BDAY"), parameters with quoted values,
// the escapes \\ \; \, \n in values, and 2.1's QUOTED-PRINTABLE values with their soft line breaks.
//
// The name is the first FN that is not blank; else N's family and given name, joined the Chinese
// way ("张" + "三" = "张三"; two Latin names are written given first with a blank: "John Smith").
// The birthday is the first BDAY:
//   19900315, 1990-03-15, 1990-03-15T00:00:00Z, 19900315T000000 -> 1990-03-15
//   --0315, --03-15 (4.0, no year)                               -> 15 March, year absent
//   1604-03-15 with X-APPLE-OMIT-YEAR=1604 (Apple's year-less)    -> 15 March, year absent
//   19900230, VALUE=text ("circa 1800"), 1990-03, CALSCALE other than gregorian -> not a birthday
//
// Every contact is answered, in file order; one that cannot be imported says why in `reason`:
//   "无生日信息"            no BDAY
//   "生日日期无法识别"      a BDAY that is no real date with month and day
//   "无姓名"                no FN or N with any text
//   "不支持的字符编码"      the name is written in a charset other than UTF-8 (2.1's CHARSET) or
//                           an encoding other than QUOTED-PRINTABLE
//   "文字编码无效"          the name's bytes are not UTF-8 (or hold U+FFFD, the mark a reader
//                           leaves where it could not decode): never shown as garbled text
// A file that is not a contacts file at all gives `error` and no contacts: over kMaxVCardBytes, no
// BEGIN:VCARD line, or a contact that is not closed by END:VCARD (a cut-off file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::countdowns {

inline constexpr std::size_t kMaxVCardBytes = 5 * 1024 * 1024;

struct VCardBirthday {
  std::optional<int> year;  // absent for a birthday written without one
  int month = 0;            // 1..12
  int day = 0;              // 1..31, a real day of that month (29 February without a year)

  friend bool operator==(const VCardBirthday&, const VCardBirthday&) = default;
};

struct VCardContact {
  std::string name;                       // trimmed, one line; empty when there is none
  std::optional<VCardBirthday> birthday;  // absent when the contact has no readable one
  std::string reason;                     // empty when name and birthday are both usable
};

struct VCardRead {
  std::vector<VCardContact> contacts;
  std::string error;  // empty unless the whole file is refused; then there are no contacts
};

VCardRead readBirthdays(std::string_view text);

// The same as JSON: {"contacts": [{"name", "month", "day", "year", "reason"}, …]} with null for
// what a contact lacks (reason null when it can be imported); absent when the file is refused,
// with the reason in `error`.
std::optional<std::string> readBirthdaysJson(std::string_view text, std::string& error);

}  // namespace tessaly::countdowns
