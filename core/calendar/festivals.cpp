/*
 * Finds the named days of a date by scanning small constant tables. Gregorian festivals are
 * matched by date, by n-th weekday of the month and by last weekday of the month. Lunar festivals
 * are matched by lunar month and day, and commemoration days by Gregorian month and day. The fu
 * periods come from the start days and lengths in the year's lunarYearFacts. A day that matches
 * several festival entries gets all of them in table order, while memorialOf returns only the
 * first match.
 */
#include "calendar/festivals.h"

namespace tessaly::calendar {
namespace {

struct FixedDay {
  int month, day;
  const char* name;
};

constexpr FixedDay kSolarFestivals[] = {
    {1, 1, "元旦节"},        {2, 14, "情人节"},      {3, 8, "妇女节"},  {3, 12, "植树节"},
    {3, 15, "消费者权益日"}, {4, 1, "愚人节"},       {5, 1, "劳动节"},  {5, 4, "青年节"},
    {6, 1, "儿童节"},        {7, 1, "建党节"},       {8, 1, "建军节"},  {9, 10, "教师节"},
    {10, 1, "国庆节"},       {10, 31, "万圣节前夜"}, {11, 1, "万圣节"}, {12, 24, "平安夜"},
    {12, 25, "圣诞节"},
};

// The n-th given weekday (0 = Sunday) of a month; the n-th week of a day is its day number
// divided by 7, rounded up.
struct WeekdayFestival {
  int month, week, weekday;
  const char* name;
};

constexpr WeekdayFestival kWeekdayFestivals[] = {
    {5, 2, 0, "母亲节"},         {5, 3, 0, "全国助残日"},  {6, 3, 0, "父亲节"},
    {9, 3, 6, "全民国防教育日"}, {10, 1, 1, "世界住房日"}, {11, 4, 4, "感恩节"},
};

// The week field is not read for these entries: only month and weekday are matched, and "last" is
// decided in solarFestivals.
constexpr WeekdayFestival kLastWeekdayFestivals[] = {
    {3, 0, 1, "全国中小学生安全教育日"},
};

constexpr FixedDay kLunarFestivals[] = {
    {1, 1, "春节"},   {1, 15, "元宵节"}, {2, 2, "龙头节"}, {5, 5, "端午节"},
    {7, 7, "七夕节"}, {8, 15, "中秋节"}, {9, 9, "重阳节"}, {12, 8, "腊八节"},
};

constexpr FixedDay kMemorials[] = {
    {5, 12, "防灾减灾日"}, {7, 7, "七七事变"},    {9, 3, "抗战胜利纪念日"}, {9, 18, "九一八事变"},
    {9, 30, "烈士纪念日"}, {12, 4, "国家宪法日"}, {12, 13, "国家公祭日"},
};

}  // namespace

std::vector<std::string> solarFestivals(const CivilDate& date) {
  std::vector<std::string> result;
  if (!isValidCivil(date.year, date.month, date.day)) return result;
  for (const auto& f : kSolarFestivals) {
    if (f.month == date.month && f.day == date.day) result.emplace_back(f.name);
  }
  const int weekday = dayOfWeek(daysFromCivil(date));
  // (day + 6) / 7 rounds day / 7 up. Day 8 gives 2, day 14 gives 2 and day 15 gives 3. For
  // 2025-05-11, a Sunday, (11 + 6) / 7 = 2, which matches 母亲节's week 2.
  const int week = (date.day + 6) / 7;
  for (const auto& f : kWeekdayFestivals) {
    if (f.month == date.month && f.weekday == weekday && f.week == week)
      result.emplace_back(f.name);
  }
  // A weekday is the last of its kind in the month when the same weekday a week later falls past
  // the month's end. In a 31-day month, day 25 gives 32 > 31 and is last; day 24 gives 31 and is
  // not.
  const bool lastOfItsWeekday = date.day + 7 > daysInMonth(date.year, date.month);
  for (const auto& f : kLastWeekdayFestivals) {
    if (f.month == date.month && f.weekday == weekday && lastOfItsWeekday)
      result.emplace_back(f.name);
  }
  return result;
}

std::vector<std::string> lunarFestivals(const LunarDate& date, bool lastDayOfYear) {
  std::vector<std::string> result;
  // Only a positive month is matched. A leap month's number is not positive (a leap sixth month is
  // -6), so it never picks up a fixed festival.
  if (date.month > 0) {
    for (const auto& f : kLunarFestivals) {
      if (f.month == date.month && f.day == date.day) result.emplace_back(f.name);
    }
  }
  // 除夕 is appended after any fixed festival of the same day.
  if (lastDayOfYear) result.emplace_back("除夕");
  return result;
}

std::string memorialOf(int month, int day) {
  for (const auto& m : kMemorials) {
    if (m.month == month && m.day == day) return m.name;
  }
  return {};
}

std::string fuOf(const CivilDate& date) {
  if (!isValidCivil(date.year, date.month, date.day)) return {};
  const auto* facts = lunarYearFacts(date.year);
  if (!facts) return {};
  constexpr const char* kNames[] = {"初伏", "中伏", "末伏"};
  const std::int64_t day = daysFromCivil(date);
  for (int i = 0; i < 3; ++i) {
    // Each period is the half-open span from its start to start plus its length. For a 20-day 中伏
    // starting on day s, day s+19 is still 中伏 and day s+20 is not.
    if (day >= facts->fuStarts[i] && day < facts->fuStarts[i] + facts->fuDays[i]) return kNames[i];
  }
  return {};
}

}  // namespace tessaly::calendar
