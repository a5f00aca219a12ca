#include "calendar/lunar.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "calendar/astronomy.h"

namespace tessaly::calendar {
namespace {

constexpr std::int64_t kDay2000 = 10957;  // daysFromCivil(2000, 1, 1), a 戊午 day (54)

int floorMod(std::int64_t a, int m) {
  const int r = static_cast<int>(a % m);
  return r < 0 ? r + m : r;
}

// A 岁 (the span from one month 11 to the next), the unit in which leap months are decided:
// sui(Y) runs from the month 11 holding the winter solstice of Y-1 up to, not including, the month
// 11 holding the winter solstice of Y.
struct Sui {
  std::vector<LunarMonth> months;  // 12 or 13
  std::int64_t end = 0;            // first day of the next month 11
  std::int64_t endLunation = 0;    // the lunation that begins it
};

constexpr double kUnixEpochJd = 2440587.5;  // 1970-01-01 00:00 UT
constexpr double kBeijingOffsetDays = 8.0 / 24.0;

// The memo tables behind lunarYearFacts. The astronomy is solved once per solar term and once per
// new moon, however many years ask for it: a year's facts need the terms of three years and the
// new moons of two 岁, which its neighbours share.
//
// A finished year is published through an atomic pointer, so the look-up of every later day takes
// no lock; everything else is used with `mutex_` held.
class Computer {
 public:
  const LunarYearFacts* facts(int year) {
    auto& slot = published_[static_cast<std::size_t>(year - kFirstLunarYear)];
    if (const auto* ready = slot.load(std::memory_order_acquire)) return ready;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto* ready = slot.load(std::memory_order_relaxed)) return ready;
    owned_.push_back(std::make_unique<LunarYearFacts>(build(year)));
    slot.store(owned_.back().get(), std::memory_order_release);
    return owned_.back().get();
  }

 private:
  // The terms of a year are solved one at a time, as asked for: the years on either side of the
  // one being built need only their major terms and the winter solstice.
  struct TermRow {
    std::array<std::int64_t, 24> days{};
    std::uint32_t known = 0;  // bit k: days[k] is solved
  };

  std::int64_t termDay(int year, int k) {
    auto& row = terms_[year];
    if (!(row.known & (1u << k))) {
      row.days[k] = astronomy::beijingDay(astronomy::solarTermMoment(year, k));
      row.known |= 1u << k;
    }
    return row.days[k];
  }

  std::int64_t newMoonDay(std::int64_t lunation) {
    auto it = newMoons_.find(lunation);
    if (it != newMoons_.end()) return it->second;
    const auto day = astronomy::beijingDay(astronomy::newMoonOfLunation(lunation));
    newMoons_.emplace(lunation, day);
    return day;
  }

  // The lunation that begins the month holding a given day: the one before the first new moon
  // whose day is later (astronomy::firstLunationAfter, searched over the remembered new moons;
  // new moon days only grow with the lunation number, so the start of the search does not
  // change where it ends).
  std::int64_t lunationHolding(std::int64_t day) {
    const double midnight = kUnixEpochJd + static_cast<double>(day + 1) - kBeijingOffsetDays;
    std::int64_t k = astronomy::lunationNear(midnight);
    while (newMoonDay(k - 1) > day) --k;
    while (newMoonDay(k) <= day) ++k;
    return k - 1;
  }

  const Sui& sui(int year) {
    auto it = suis_.find(year);
    if (it != suis_.end()) return it->second;
    return suis_.emplace(year, makeSui(year)).first->second;
  }

  Sui makeSui(int year) {
    const std::int64_t solstice0 = termDay(year - 1, 23);
    const std::int64_t first = lunationHolding(solstice0);
    const std::int64_t last = lunationHolding(termDay(year, 23));  // the next month 11
    const int count = static_cast<int>(last - first);              // 12 or 13

    // The major terms from this winter solstice up to the next one, exclusive.
    std::array<std::int64_t, 12> majors{};
    majors[0] = solstice0;
    for (int j = 1; j < 12; ++j) majors[j] = termDay(year, 2 * j - 1);

    std::vector<std::int64_t> starts;
    for (std::int64_t k = first; k <= last; ++k) starts.push_back(newMoonDay(k));

    int leapIndex = -1;
    if (count == 13) {
      for (int i = 0; i < count && leapIndex < 0; ++i) {
        bool hasMajor = false;
        for (auto m : majors) hasMajor = hasMajor || (m >= starts[i] && m < starts[i + 1]);
        if (!hasMajor) leapIndex = i;
      }
    }

    Sui result;
    int number = 11;
    bool newYearSeen = false;
    for (int i = 0; i < count; ++i) {
      LunarMonth m;
      m.start = starts[i];
      m.days = static_cast<int>(starts[i + 1] - starts[i]);
      if (i > 0) {
        if (i == leapIndex) {
          m.leap = true;
        } else {
          number = number % 12 + 1;
        }
      }
      m.number = number;
      if (number == 1 && !m.leap) newYearSeen = true;
      m.year = newYearSeen ? year : year - 1;
      result.months.push_back(m);
    }
    result.end = starts[count];
    result.endLunation = last;
    return result;
  }

  LunarYearFacts build(int year) {
    LunarYearFacts f;
    f.year = year;
    for (int k = 0; k < 24; ++k) f.termDays[k] = termDay(year, k);
    const std::int64_t jan1 = daysFromCivil(year, 1, 1);
    const std::int64_t dec31 = daysFromCivil(year, 12, 31);
    const Sui& current = sui(year);
    for (const auto& m : current.months) {
      if (m.start + m.days > jan1) f.months.push_back(m);
    }
    // The next 岁 begins this year with its month 11, which holds the winter solstice. Most years
    // that is its only month here, and a first month is never a leap month and still belongs to
    // the ending lunar year: the next 岁 is worked out (its terms and new moons) only when its
    // second month begins before 1 January too.
    const std::int64_t second = newMoonDay(current.endLunation + 1);
    if (second > dec31) {
      LunarMonth eleven;
      eleven.start = current.end;
      eleven.days = static_cast<int>(second - current.end);
      eleven.year = year;
      eleven.number = 11;
      f.months.push_back(eleven);
    } else {
      for (const auto& m : sui(year + 1).months) {
        if (m.start <= dec31) f.months.push_back(m);
      }
    }

    // 初伏 begins on the third 庚 day (stem 6) counted from the summer solstice, the solstice
    // itself counting; 中伏 follows ten days later and lasts ten days, or twenty when 立秋 comes
    // after the twentieth day of the season; 末伏 lasts ten days.
    const std::int64_t solstice = f.termDays[11];
    const std::int64_t autumn = f.termDays[14];
    const std::int64_t firstGeng = solstice + floorMod(6 - sexagenaryDay(solstice) % 10, 10);
    const std::int64_t chu = firstGeng + 20;
    const int zhongDays = autumn > chu + 19 ? 20 : 10;
    f.fuStarts = {chu, chu + 10, chu + 10 + zhongDays};
    f.fuDays = {10, zhongDays, 10};
    return f;
  }

  std::array<std::atomic<const LunarYearFacts*>, kLastLunarYear - kFirstLunarYear + 1> published_{};
  std::mutex mutex_;
  std::vector<std::unique_ptr<LunarYearFacts>> owned_;
  std::unordered_map<int, TermRow> terms_;
  std::unordered_map<std::int64_t, std::int64_t> newMoons_;
  std::unordered_map<int, Sui> suis_;
};

// The tables in use. Replaced only by forgetLunarTablesForBenchmark, which keeps the old ones, so
// that facts handed out before stay valid.
std::atomic<Computer*> current{nullptr};

Computer& computer() {
  static Computer* const first = [] {
    auto* made = new Computer;  // never freed: facts live as long as the process
    current.store(made, std::memory_order_release);
    return made;
  }();
  (void)first;
  return *current.load(std::memory_order_acquire);
}

const LunarYearFacts* factsOf(const CivilDate& date) {
  if (!isValidCivil(date.year, date.month, date.day)) return nullptr;
  return lunarYearFacts(date.year);
}

int termOfDayIn(const LunarYearFacts& facts, std::int64_t day) {
  for (int k = 0; k < 24; ++k) {
    if (facts.termDays[k] == day) return k;
  }
  return -1;
}

int monthSexagenaryIn(const LunarYearFacts& facts, int year, std::int64_t day) {
  // The month of a 节 year (from 立春 to the next) that begins at the even term k: 寅 month at
  // 立春 (k = 2) is its first, 子 month at 大雪 (k = 22) its 11th and 丑 month at the next 小寒 its
  // 12th. The 寅 month of 1900 was 戊寅 (14), and every year adds twelve months.
  int jieYear = year;
  int offset = 0;
  int last = -1;
  for (int k = 0; k < 24; k += 2) {
    if (facts.termDays[k] <= day) last = k;
  }
  if (last < 0) {  // before 小寒: the 子 month that began at 大雪 of the year before
    jieYear = year - 1;
    offset = 10;
  } else if (last == 0) {  // between 小寒 and 立春: the 丑 month
    jieYear = year - 1;
    offset = 11;
  } else {
    offset = (last - 2) / 2;
  }
  return floorMod(14 + 12 * (static_cast<std::int64_t>(jieYear) - 1900) + offset, 60);
}

constexpr const char* kStems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr const char* kBranches[] = {"子", "丑", "寅", "卯", "辰", "巳",
                                     "午", "未", "申", "酉", "戌", "亥"};
constexpr const char* kAnimals[] = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                    "马", "羊", "猴", "鸡", "狗", "猪"};
constexpr const char* kTerms[] = {"小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨",
                                  "立夏", "小满", "芒种", "夏至", "小暑", "大暑", "立秋", "处暑",
                                  "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
constexpr const char* kMonthNames[] = {"正", "二", "三", "四", "五", "六",
                                       "七", "八", "九", "十", "冬", "腊"};
constexpr const char* kDigits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

}  // namespace

const LunarYearFacts* lunarYearFacts(int year) {
  if (year < kFirstLunarYear || year > kLastLunarYear) return nullptr;
  return computer().facts(year);
}

void forgetLunarTablesForBenchmark() {
  computer();
  current.store(new Computer, std::memory_order_release);
}

std::optional<LunarMonth> lunarMonthOf(const CivilDate& date) {
  const auto* facts = factsOf(date);
  if (!facts) return std::nullopt;
  const std::int64_t day = daysFromCivil(date);
  for (const auto& m : facts->months) {
    if (day >= m.start && day < m.start + m.days) return m;
  }
  return std::nullopt;  // unreachable: the months cover the whole year
}

std::optional<LunarDate> lunarDate(const CivilDate& date) {
  const auto m = lunarMonthOf(date);
  if (!m) return std::nullopt;
  return LunarDate{m->year, m->leap ? -m->number : m->number,
                   static_cast<int>(daysFromCivil(date) - m->start) + 1};
}

// The names are made once: a calendar view asks for thousands of them, and a copy of a short
// string is cheaper than building it again.
std::string lunarMonthName(int month) {
  static const auto kNames = [] {
    std::array<std::string, 25> names;  // index 12 + month, -12..12; 12 itself unused
    for (int n = 1; n <= 12; ++n) {
      names[static_cast<std::size_t>(12 + n)] = kMonthNames[n - 1];
      names[static_cast<std::size_t>(12 - n)] = std::string("闰") + kMonthNames[n - 1];
    }
    return names;
  }();
  if (month < -12 || month == 0 || month > 12) return {};
  return kNames[static_cast<std::size_t>(12 + month)];
}

std::string lunarDayName(int day) {
  static const auto kNames = [] {
    std::array<std::string, 31> names;  // by day; 0 unused
    for (int d = 1; d <= 30; ++d) {
      if (d <= 10)
        names[d] = std::string("初") + kDigits[d - 1];
      else if (d < 20)
        names[d] = std::string("十") + kDigits[d - 11];
      else if (d == 20)
        names[d] = "二十";
      else if (d < 30)
        names[d] = std::string("廿") + kDigits[d - 21];
      else
        names[d] = "三十";
    }
    return names;
  }();
  if (day < 1 || day > 30) return {};
  return kNames[static_cast<std::size_t>(day)];
}

std::optional<std::string> lunarMonthDayText(const CivilDate& date) {
  const auto d = lunarDate(date);
  if (!d) return std::nullopt;
  return lunarMonthName(d->month) + "月" + lunarDayName(d->day);
}

const char* solarTermName(int term) {
  return term >= 0 && term < 24 ? kTerms[term] : "";
}

int solarTermOfDay(const CivilDate& date) {
  const auto* facts = factsOf(date);
  return facts ? termOfDayIn(*facts, daysFromCivil(date)) : -1;
}

int sexagenaryOfLunarYear(int lunarYear) {
  return floorMod(static_cast<std::int64_t>(lunarYear) - 4, 60);  // 4 CE was a 甲子 year
}

int sexagenaryDay(std::int64_t dayNumber) {
  return floorMod(dayNumber - kDay2000 + 54, 60);
}

std::optional<int> sexagenaryMonth(const CivilDate& date) {
  const auto* facts = factsOf(date);
  if (!facts) return std::nullopt;
  return monthSexagenaryIn(*facts, date.year, daysFromCivil(date));
}

std::optional<LunarDayFacts> lunarDayFacts(const CivilDate& date) {
  const auto* facts = factsOf(date);
  if (!facts) return std::nullopt;
  const std::int64_t day = daysFromCivil(date);
  const auto& months = facts->months;
  std::size_t i = 0;
  while (i < months.size() && day >= months[i].start + months[i].days) ++i;
  if (i == months.size() || day < months[i].start) return std::nullopt;  // unreachable
  const LunarMonth& m = months[i];

  LunarDayFacts out;
  out.date = {m.year, m.leap ? -m.number : m.number, static_cast<int>(day - m.start) + 1};
  if (day + 1 == m.start + m.days) {
    if (i + 1 < months.size()) {
      out.lastDayOfYear = months[i + 1].number == 1 && !months[i + 1].leap;
    } else {  // the next month begins in the next Gregorian year
      const auto next = lunarDate(civilFromDays(day + 1));
      out.lastDayOfYear = next && next->month == 1 && next->day == 1;
    }
  }
  out.solarTerm = termOfDayIn(*facts, day);
  out.monthSexagenary = monthSexagenaryIn(*facts, date.year, day);
  for (int f = 0; f < 3 && out.fu < 0; ++f) {
    if (day >= facts->fuStarts[f] && day < facts->fuStarts[f] + facts->fuDays[f]) out.fu = f;
  }
  return out;
}

std::string sexagenaryName(int n) {
  static const auto kNames = [] {
    std::array<std::string, 60> names;
    for (int i = 0; i < 60; ++i) names[i] = std::string(kStems[i % 10]) + kBranches[i % 12];
    return names;
  }();
  if (n < 0 || n >= 60) return {};
  return kNames[static_cast<std::size_t>(n)];
}

const char* stemName(int stem) {
  return stem >= 0 && stem < 10 ? kStems[stem] : "";
}

const char* branchName(int branch) {
  return branch >= 0 && branch < 12 ? kBranches[branch] : "";
}

const char* zodiacAnimal(int branch) {
  return branch >= 0 && branch < 12 ? kAnimals[branch] : "";
}

}  // namespace tessaly::calendar
