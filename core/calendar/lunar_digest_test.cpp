// Every answer of the Chinese calendar over its whole range, folded into digests: any change to how
// the months, terms or day facts are computed that alters one answer anywhere changes a digest.
// The expected values were taken from the straightforward implementation that computed the
// astronomy again for each year; a faster way of computing must reproduce them exactly.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "calendar/astronomy.h"
#include "calendar/day_info.h"
#include "calendar/lunar.h"

namespace tessaly::calendar {
namespace {

// FNV-1a, 64 bits, over a canonical text of each answer; fields end with '|', answers with '\n'
// so that no two different sequences of answers make the same text.
class Digest {
 public:
  Digest& add(std::string_view text) {
    for (const char c : text) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
    return mark('|');
  }
  Digest& add(std::int64_t n) { return add(std::to_string(n)); }
  Digest& end() { return mark('\n'); }
  std::uint64_t value() const { return hash_; }

 private:
  Digest& mark(char c) {
    hash_ ^= static_cast<unsigned char>(c);
    hash_ *= 0x100000001b3ULL;
    return *this;
  }
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::string hex(std::uint64_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%016" PRIx64, v);
  return buffer;
}

// An instant to the whole second of Beijing time: the moments are found to about a millisecond,
// so the last bits of the floating-point result are no answer of the calendar.
std::int64_t beijingSecond(astronomy::Jde jde) {
  return std::llround(astronomy::beijingDays(jde) * 86400.0);
}

constexpr int kDigestFirst = 1900;
constexpr int kDigestLast = 2100;

// The months, term days and fu periods of every year the calendar answers.
TEST(LunarDigest, YearFactsOfTheWholeRange) {
  Digest d;
  for (int y = kFirstLunarYear; y <= kLastLunarYear; ++y) {
    const auto* f = lunarYearFacts(y);
    ASSERT_NE(f, nullptr) << y;
    d.add(f->year);
    for (const auto& m : f->months)
      d.add(m.start).add(m.days).add(m.year).add(m.number).add(m.leap ? 1 : 0);
    for (const auto t : f->termDays) d.add(t);
    for (int i = 0; i < 3; ++i) d.add(f->fuStarts[i]).add(f->fuDays[i]);
    d.end();
  }
  EXPECT_EQ(lunarYearFacts(kFirstLunarYear - 1), nullptr);
  EXPECT_EQ(lunarYearFacts(kLastLunarYear + 1), nullptr);
  EXPECT_EQ(hex(d.value()), "55be3b42d38ebf85");
}

// The moments of the solar terms and of the new moons, as astronomy.h gives them.
TEST(LunarDigest, TermAndNewMoonMoments) {
  Digest terms;
  for (int y = kDigestFirst; y <= kDigestLast; ++y) {
    for (int k = 0; k < 24; ++k) terms.add(beijingSecond(astronomy::solarTermMoment(y, k)));
    terms.end();
  }
  EXPECT_EQ(hex(terms.value()), "0b31f74dcaeab4f6");

  Digest moons;
  const std::int64_t first = astronomy::firstLunationAfter(daysFromCivil(kDigestFirst, 1, 1) - 1);
  const std::int64_t last = astronomy::firstLunationAfter(daysFromCivil(kDigestLast, 12, 31));
  for (std::int64_t k = first; k <= last; ++k)
    moons.add(k).add(beijingSecond(astronomy::newMoonOfLunation(k))).end();
  EXPECT_EQ(hex(moons.value()), "0cc4acc1ff3ae45d");
}

// Every day's DayInfo, lunar date, grid label and lunar text, sexagenary month and term.
TEST(LunarDigest, EveryDayOfTheRange) {
  Digest d;
  for (std::int64_t day = daysFromCivil(kDigestFirst, 1, 1);
       day <= daysFromCivil(kDigestLast, 12, 31); ++day) {
    const CivilDate date = civilFromDays(day);
    const auto info = dayInfo(date);
    const auto lunar = lunarDate(date);
    ASSERT_TRUE(info && lunar) << day;
    const auto label = dayLabel(*info, {.fuFirstDayOnly = true, .date = date});
    d.add(day)
        .add(dayInfoToJson(*info))
        .add(lunar->year)
        .add(lunar->month)
        .add(lunar->day)
        .add(lunarMonthDayText(date).value_or("-"))
        .add(label.text)
        .add(label.kind)
        .add(lunarDayText(*info))
        .add(sexagenaryMonth(date).value_or(-1))
        .add(solarTermOfDay(date))
        .end();
  }
  EXPECT_EQ(hex(d.value()), "95503340f6491ef4");
}

}  // namespace
}  // namespace tessaly::calendar
