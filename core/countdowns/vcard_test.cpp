/*
 * Tests the vCard birthday reader with tables of inputs and expected results. Each case feeds
 * readBirthdays or readBirthdaysJson with one of three kinds of text: a sample file, a text from
 * the JSON case file, or a line built into a minimal card. answer folds success and refusal into
 * one JSON value, so a single equality check covers either outcome. Inline tables fix the accepted
 * date forms, the FN-then-N name fallback, and the blanking of names whose bytes are not UTF-8.
 */
#include "countdowns/vcard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testing/cases.h"

namespace tessaly::countdowns {
namespace {

using Json = nlohmann::json;

// Each test reads its own section of this case file: "files", "refused", "texts" or "tooLarge".
const Json& cases() {
  return testing::loadCases("vcard/cases.json");
}

std::string sample(const std::string& file) {
  // Binary mode keeps CR LF pairs and every byte as stored, so the reader sees exactly the file's
  // octets.
  std::ifstream in(std::string(test_paths::kTestdataDir) + "/vcard/" + file, std::ios::binary);
  // A missing file fails the test but still returns an empty string, so the loop goes on to the
  // next case.
  EXPECT_TRUE(in.good()) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The contacts as the JSON form gives them, or the refusal.
Json answer(std::string_view text) {
  std::string error;
  const auto json = readBirthdaysJson(text, error);
  // A refusal becomes {"error": text} and a success keeps only the contacts array, so either
  // outcome compares against one JSON value.
  if (!json) return Json{{"error", error}};
  return Json::parse(*json)["contacts"];
}

TEST(VCardTable, SampleFiles) {
  for (const auto& c : cases()["files"])
    EXPECT_EQ(answer(sample(c["file"])), c["contacts"]) << c["file"] << ": " << c["about"];
}

TEST(VCardTable, RefusedFiles) {
  for (const auto& c : cases()["refused"]) {
    // Refused files are checked through the struct form, which must carry the error text and no
    // contacts at all.
    const VCardRead read = readBirthdays(sample(c["file"]));
    EXPECT_EQ(read.error, c["error"]) << c["file"];
    EXPECT_TRUE(read.contacts.empty()) << c["file"];
  }
}

TEST(VCardTable, Texts) {
  for (const auto& c : cases()["texts"]) {
    const std::string text = c["text"];
    // A text case holds either an "error" or a "contacts" entry, and the expected value takes the
    // same shape answer gives.
    const Json want = c.contains("error") ? Json{{"error", c["error"]}} : c["contacts"];
    EXPECT_EQ(answer(text), want) << text;
  }
}

TEST(VCardTable, RefusesAFileOverTheLimit) {
  const auto& c = cases()["tooLarge"];
  const std::size_t bytes = c["bytes"];
  // The case file's size must stay exactly one byte over kMaxVCardBytes, or this test would no
  // longer sit on the limit.
  ASSERT_EQ(bytes, kMaxVCardBytes + 1);
  std::string text = "BEGIN:VCARD\r\nFN:甲\r\nBDAY:19900101\r\nEND:VCARD\r\n";
  const std::string contact = text;
  while (text.size() + contact.size() <= kMaxVCardBytes) text += contact;
  // The text grows by whole contacts while it stays within the limit, so this read must succeed on
  // every card.
  const VCardRead atTheLimit = readBirthdays(text);
  EXPECT_EQ(atTheLimit.error, "");
  // The count shows that a text just under the limit is read as contacts, not refused.
  EXPECT_GT(atTheLimit.contacts.size(), 100000u);
  // Padding with line feeds to one byte over the limit adds no card, so the refusal can only come
  // from the size.
  text.resize(bytes, '\n');
  EXPECT_EQ(answer(text), (Json{{"error", c["error"]}}));
}

TEST(VCardBirthday, DateForms) {
  struct Case {
    const char* line;
    std::optional<VCardBirthday> want;
  };
  // Both basic and extended dates are read. Date-times keep their date part. "--MMDD" and an
  // X-APPLE-OMIT-YEAR equal to the year give no year, while a different year is kept. Refused:
  // 1900-02-29 (not a leap year), impossible days, unpadded or slashed forms, a bare year,
  // VALUE=TEXT, other calendar scales and base64.
  const Case table[] = {
      {"BDAY:19900315", VCardBirthday{1990, 3, 15}},
      {"BDAY:1990-03-15", VCardBirthday{1990, 3, 15}},
      {"BDAY: 1990-03-15 ", VCardBirthday{1990, 3, 15}},
      {"BDAY:1990-03-15T00:00:00Z", VCardBirthday{1990, 3, 15}},
      {"BDAY:19900315T000000", VCardBirthday{1990, 3, 15}},
      {"BDAY:--0315", VCardBirthday{std::nullopt, 3, 15}},
      {"BDAY:--03-15", VCardBirthday{std::nullopt, 3, 15}},
      {"BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-15", VCardBirthday{std::nullopt, 3, 15}},
      {"BDAY;X-APPLE-OMIT-YEAR=1604:1990-03-15", VCardBirthday{1990, 3, 15}},
      {"BDAY:2000-02-29", VCardBirthday{2000, 2, 29}},
      {"BDAY:--0229", VCardBirthday{std::nullopt, 2, 29}},
      {"BDAY;ENCODING=QUOTED-PRINTABLE:=31990-03-15", VCardBirthday{1990, 3, 15}},
      {"BDAY:1900-02-29", std::nullopt},
      {"BDAY:19900230", std::nullopt},
      {"BDAY:1990-13-01", std::nullopt},
      {"BDAY:1990-00-10", std::nullopt},
      {"BDAY:1990-3-15", std::nullopt},
      {"BDAY:1990/03/15", std::nullopt},
      {"BDAY:---15", std::nullopt},
      {"BDAY:1990", std::nullopt},
      {"BDAY:", std::nullopt},
      {"BDAY:--0230", std::nullopt},
      {"BDAY:-1990315", std::nullopt},
      {"BDAY;VALUE=TEXT:1990-03-15", std::nullopt},
      {"BDAY;CALSCALE=chinese:1990-03-15", std::nullopt},
      {"BDAY;ENCODING=b:MTk5MDAzMTU=", std::nullopt},
  };
  for (const auto& c : table) {
    // Each date line sits in a card that also has a name, so exactly one contact returns whether
    // or not its date is read.
    const auto read = readBirthdays(std::string("BEGIN:VCARD\nFN:甲\n") + c.line + "\nEND:VCARD\n");
    ASSERT_EQ(read.contacts.size(), 1u) << c.line;
    EXPECT_EQ(read.contacts[0].birthday, c.want) << c.line;
    // An unreadable date still yields the contact, with no birthday and the fixed reason text.
    EXPECT_EQ(read.contacts[0].reason, c.want ? "" : "生日日期无法识别") << c.line;
  }
}

TEST(VCardName, FromFnElseN) {
  struct Case {
    const char* lines;
    const char* want;
  };
  // A non-blank FN wins, and a later FN replaces an empty one. N gives family then given name with
  // no space, or "given family" when the given name is Latin. Escaped semicolons, group prefixes,
  // quoted parameters, "\n" (read as a space) and quoted-printable soft breaks are all handled; an
  // invalid "=ZZ" stays literal.
  const Case table[] = {
      {"FN:张三\nN:李;四;;;", "张三"},
      {"FN: \nN:李;四;;;", "李四"},
      {"FN:\nFN:第二个\n", "第二个"},
      {"N:李;;;;", "李"},
      {"N:;四;;;", "四"},
      {"N:Smith;John;Q;Dr.;", "John Smith"},
      {"N:Smith;小明;;;", "Smith小明"},
      {"N:司马\\;;懿;;;", "司马;懿"},
      {"item2.FN;TYPE=\"a;b:c\":带参数", "带参数"},
      {"FN:第一行\\n第二行", "第一行 第二行"},
      {"FN;CHARSET=utf-8;ENCODING=QUOTED-PRINTABLE:=E7=94=B2=\n=E4=B9=99", "甲乙"},
      {"FN;ENCODING=QUOTED-PRINTABLE:a=3Db=\n", "a=b"},
      {"FN;ENCODING=QUOTED-PRINTABLE:50=25 =ZZ", "50% =ZZ"},
  };
  for (const auto& c : table) {
    // BDAY:--0101 makes every card's date readable, so the name is the only thing under test.
    const auto read =
        readBirthdays(std::string("BEGIN:VCARD\n") + c.lines + "\nBDAY:--0101\nEND:VCARD\n");
    ASSERT_EQ(read.contacts.size(), 1u) << c.lines;
    EXPECT_EQ(read.contacts[0].name, c.want) << c.lines;
  }
}

// Truncated, overlong and surrogate sequences, each alone in a name.
TEST(VCardName, BytesThatAreNotUtf8NeverPassThrough) {
  for (const char* bad : {"\xC3", "\xE4\xB8", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xFF", "\x80", "=C3", "=ED=A0=80"}) {
    const std::string value = bad;
    // A value starting with '=' is quoted-printable, so the line gets the ENCODING parameter and
    // the bad bytes appear only after decoding.
    const bool qp = value[0] == '=';
    const std::string text = "BEGIN:VCARD\nFN" +
                             std::string(qp ? ";ENCODING=QUOTED-PRINTABLE" : "") + ":名" + value +
                             "\nBDAY:--0101\nEND:VCARD\n";
    const auto read = readBirthdays(text);
    ASSERT_EQ(read.contacts.size(), 1u);
    // The contact is kept with an empty name and its reason, rather than passing invalid bytes on.
    EXPECT_EQ(read.contacts[0].name, "") << value;
    EXPECT_EQ(read.contacts[0].reason, "文字编码无效") << value;
  }
}

}  // namespace
}  // namespace tessaly::countdowns
