#include "calendar/lunar.h"

#include <map>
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
};

// The memo tables behind lunarYearFacts. Every member is used with `mutex` held.
class Computer {
 public:
  const LunarYearFacts* facts(int year) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = facts_[year];
    if (!slot) slot = std::make_unique<LunarYearFacts>(build(year));
    return slot.get();
  }

 private:
  const std::array<std::int64_t, 24>& termDays(int year) {
    auto it = terms_.find(year);
    if (it != terms_.end()) return it->second;
    std::array<std::int64_t, 24> days{};
    for (int k = 0; k < 24; ++k)
      days[k] = astronomy::beijingDay(astronomy::solarTermMoment(year, k));
    return terms_.emplace(year, days).first->second;
  }

  std::int64_t newMoonDay(std::int64_t lunation) {
    auto it = newMoons_.find(lunation);
    if (it != newMoons_.end()) return it->second;
    const auto day = astronomy::beijingDay(astronomy::newMoonOfLunation(lunation));
    newMoons_.emplace(lunation, day);
    return day;
  }

  // The lunation that begins the month holding a given day.
  std::int64_t lunationHolding(std::int64_t day) { return astronomy::firstLunationAfter(day) - 1; }

  Sui sui(int year) {
    const std::int64_t solstice0 = termDays(year - 1)[23];
    const auto& terms = termDays(year);
    const std::int64_t first = lunationHolding(solstice0);
    const std::int64_t last = lunationHolding(terms[23]);  // the next month 11
    const int count = static_cast<int>(last - first);      // 12 or 13

    // The major terms from this winter solstice up to the next one, exclusive.
    std::array<std::int64_t, 12> majors{};
    majors[0] = solstice0;
    for (int j = 1; j < 12; ++j) majors[j] = terms[2 * j - 1];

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
    return result;
  }

  LunarYearFacts build(int year) {
    LunarYearFacts f;
    f.year = year;
    f.termDays = termDays(year);
    const std::int64_t jan1 = daysFromCivil(year, 1, 1);
    const std::int64_t dec31 = daysFromCivil(year, 12, 31);
    for (int y : {year, year + 1}) {
      for (const auto& m : sui(y).months) {
        if (m.start <= dec31 && m.start + m.days > jan1) f.months.push_back(m);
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

  std::mutex mutex_;
  std::map<int, std::unique_ptr<LunarYearFacts>> facts_;
  std::unordered_map<int, std::array<std::int64_t, 24>> terms_;
  std::unordered_map<std::int64_t, std::int64_t> newMoons_;
};

Computer& computer() {
  static Computer instance;
  return instance;
}

const LunarYearFacts* factsOf(const CivilDate& date) {
  if (!isValidCivil(date.year, date.month, date.day)) return nullptr;
  return lunarYearFacts(date.year);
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

std::string lunarMonthName(int month) {
  const int n = month < 0 ? -month : month;
  if (n < 1 || n > 12) return {};
  return std::string(month < 0 ? "闰" : "") + kMonthNames[n - 1];
}

std::string lunarDayName(int day) {
  if (day < 1 || day > 30) return {};
  if (day <= 10) return std::string("初") + kDigits[day - 1];
  if (day < 20) return std::string("十") + kDigits[day - 11];
  if (day == 20) return "二十";
  if (day < 30) return std::string("廿") + kDigits[day - 21];
  return "三十";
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
  if (!facts) return -1;
  const std::int64_t day = daysFromCivil(date);
  for (int k = 0; k < 24; ++k) {
    if (facts->termDays[k] == day) return k;
  }
  return -1;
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
  const std::int64_t day = daysFromCivil(date);
  // The month of a 节 year (from 立春 to the next) that begins at the even term k: 寅 month at
  // 立春 (k = 2) is its first, 子 month at 大雪 (k = 22) its 11th and 丑 month at the next 小寒 its
  // 12th. The 寅 month of 1900 was 戊寅 (14), and every year adds twelve months.
  int jieYear = date.year;
  int offset = 0;
  int last = -1;
  for (int k = 0; k < 24; k += 2) {
    if (facts->termDays[k] <= day) last = k;
  }
  if (last < 0) {  // before 小寒: the 子 month that began at 大雪 of the year before
    jieYear = date.year - 1;
    offset = 10;
  } else if (last == 0) {  // between 小寒 and 立春: the 丑 month
    jieYear = date.year - 1;
    offset = 11;
  } else {
    offset = (last - 2) / 2;
  }
  return floorMod(14 + 12 * (static_cast<std::int64_t>(jieYear) - 1900) + offset, 60);
}

std::string sexagenaryName(int n) {
  if (n < 0 || n >= 60) return {};
  return std::string(kStems[n % 10]) + kBranches[n % 12];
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
