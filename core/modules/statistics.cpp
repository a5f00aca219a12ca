/*
 * Works out the figures of a statistics page and writes them as JSON text: task completion heat
 * and rates, bars of created and completed tasks, upcoming anniversary milestones, and focus
 * minutes with their heat map and weekly trend. Inputs come as compact line texts (a date key,
 * then TAB and a completion flag or a minute list), JSON lists, and a list of day-start moments.
 * figuresJson reads them all and refuses the whole answer if any of them is malformed.
 * statisticsFigures counts everything into DayCounts windows keyed by day number, dropping days
 * outside each window, and the heat, rate and bar steps read those counts back. Writer prints the
 * result by hand in a fixed field order.
 */
#include "modules/statistics.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "calendar/date_key.h"
#include "store/record_fields.h"

namespace tessaly::statistics {

namespace {

using calendar::CivilDate;
using calendar::civilFromDays;
using calendar::daysFromCivil;

constexpr double kMaxMoment = 8.64e15;
constexpr int kMaxSessionMinutes = 10000;

// Monday of the week of a day number (1970-01-01, day 0, was a Thursday).
std::int64_t mondayOf(std::int64_t day) {
  // The double modulo keeps the result in 0..6 for negative days. Example: day -4, a Sunday, gives
  // (-1 + 7) % 7 = 6, so its Monday is day -10.
  const std::int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;
  return day - sinceMonday;
}

std::optional<std::int64_t> dayOfKey(std::string_view key) {
  const auto date = calendar::splitDateKey(key);
  if (!date) return std::nullopt;
  return daysFromCivil(*date);
}

// dayOfKey for a whole account's tasks, which fall on a few hundred months: the day number of
// each month's first day is worked out once.
class DayReader {
 public:
  std::optional<std::int64_t> operator()(std::string_view key) {
    const auto date = calendar::splitDateKey(key);
    if (!date) return std::nullopt;
    // Slot 0 is January 1970. The cache of 1200 slots covers 1970 through 2069, and other years
    // are computed each time.
    const int slot = (date->year - kFirstYear) * 12 + date->month - 1;
    if (slot < 0 || slot >= static_cast<int>(firstDays_.size())) return daysFromCivil(*date);
    std::int64_t& first = firstDays_[static_cast<std::size_t>(slot)];
    // Each month's first day is computed once, on first use. Example: 2025-03-12 reads the cached
    // day of 2025-03-01 and adds 11.
    if (first == kUnknown) first = daysFromCivil(date->year, date->month, 1);
    return first + date->day - 1;
  }

 private:
  static constexpr int kFirstYear = 1970;
  static constexpr std::int64_t kUnknown = INT64_MIN;
  std::vector<std::int64_t> firstDays_ = std::vector<std::int64_t>(100 * 12, kUnknown);
};

// Counts per day over a window of consecutive days; days outside it are dropped.
class DayCounts {
 public:
  DayCounts(std::int64_t first, std::int64_t last)
      : first_(first), counts_(static_cast<std::size_t>(last - first + 1), 0) {}
  void add(std::optional<std::int64_t> day, std::int64_t n) {
    // An absent day, or one outside the window, is ignored instead of failing, so tasks with
    // unreadable dates simply go uncounted.
    if (!day || *day < first_ || *day >= first_ + static_cast<std::int64_t>(counts_.size())) return;
    counts_[static_cast<std::size_t>(*day - first_)] += n;
  }
  std::int64_t at(std::int64_t day) const {
    if (day < first_ || day >= first_ + static_cast<std::int64_t>(counts_.size())) return 0;
    return counts_[static_cast<std::size_t>(day - first_)];
  }
  std::int64_t sum(std::int64_t from, std::int64_t to) const {
    std::int64_t n = 0;
    // Days outside the window add 0, so a range may reach past either end.
    for (std::int64_t d = from; d <= to; ++d) n += at(d);
    return n;
  }

 private:
  std::int64_t first_;
  std::vector<std::int64_t> counts_;
};

// The squares of a heat map; the days after today are drawn with nothing in them.
std::vector<HeatDay> heatOf(const DayCounts& counts, std::int64_t firstMonday, int weeks,
                            std::int64_t today) {
  std::vector<HeatDay> days;
  days.reserve(static_cast<std::size_t>(weeks) * 7);
  for (std::int64_t d = firstMonday; d < firstMonday + weeks * 7; ++d) {
    // Days after today show 0 even when tasks fall due on them.
    const std::int64_t n = d > today ? 0 : counts.at(d);
    days.push_back({d, n, heatLevel(n)});
  }
  return days;
}

int roundedPercent(std::int64_t done, std::int64_t total) {
  // done / total * 100, halves rounded up, in whole numbers.
  return static_cast<int>((done * 200 + total) / (2 * total));
}

Rate rateOf(const DayCounts& done, const DayCounts& total, std::int64_t from, std::int64_t to) {
  Rate r;
  r.done = done.sum(from, to);
  r.total = total.sum(from, to);
  // With no tasks in the range the percent stays absent rather than dividing by zero.
  if (r.total > 0) r.percent = roundedPercent(r.done, r.total);
  return r;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A whole number of only digits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  // At most 17 digits, so the value always fits in 64 bits and from_chars cannot overflow.
  if (text.empty() || text.size() > 17) return std::nullopt;
  for (const char c : text)
    if (!isDigit(c)) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Splits `text` into LF-terminated lines, each split at TAB into exactly `fields` parts; false
// as soon as a line breaks that form.
template <class OnLine>
bool eachLine(std::string_view text, std::size_t fields, OnLine onLine) {
  // The part buffer is reused from line to line, so onLine must copy anything it keeps.
  std::vector<std::string_view> parts(fields);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The last line also needs its LF; empty text gives no lines and succeeds.
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    for (std::size_t i = 0; i < fields; ++i) {
      const std::size_t tab = line.find('\t');
      if (i + 1 < fields) {
        if (tab == std::string_view::npos) return false;
        parts[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
      } else {
        if (tab != std::string_view::npos) return false;
        parts[i] = line;
      }
    }
    if (!onLine(parts)) return false;
  }
  return true;
}

}  // namespace

// Levels: 0 for none, 1 for one, 2 for two or three, 3 for four or five, 4 for six or more.
int heatLevel(std::int64_t count) {
  if (count <= 0) return 0;
  if (count == 1) return 1;
  if (count <= 3) return 2;
  if (count <= 5) return 3;
  return 4;
}

std::string shortDate(const CivilDate& date) {
  // Month and day are not zero-padded.
  return std::to_string(date.month) + "月" + std::to_string(date.day) + "日";
}

std::vector<Upcoming> upcomingAnniversaries(const std::vector<UpcomingSource>& anniversaries,
                                            const CivilDate& today) {
  struct Entry {
    std::int64_t day;
    std::size_t source;
    std::string label;
  };
  std::vector<Entry> entries;
  // The window starts tomorrow, so today's milestones never appear.
  const std::int64_t first = daysFromCivil(today) + 1;
  for (std::int64_t d = first; d <= first + kUpcomingDays - 1; ++d) {
    // Days come in order and sorting keeps them apart, so once a whole day has brought the list
    // to the number shown, no later day can enter it.
    if (entries.size() >= kUpcomingShown) break;
    const CivilDate date = civilFromDays(d);
    const std::size_t dayStart = entries.size();
    // All of the day's milestones are gathered even past the cap; the final loop trims them.
    for (std::size_t i = 0; i < anniversaries.size(); ++i)
      for (auto& label : countdowns::milestoneLabels(anniversaries[i].anniversary, date))
        entries.push_back({d, i, std::move(label)});
    // Only this day's entries are sorted, by title. Equal titles keep the source order, then the
    // order of the labels.
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(dayStart), entries.end(),
                     [&](const Entry& a, const Entry& b) {
                       return anniversaries[a.source].anniversary.title <
                              anniversaries[b.source].anniversary.title;
                     });
  }
  std::vector<Upcoming> shown;
  for (auto& e : entries) {
    if (shown.size() == kUpcomingShown) break;
    const auto& source = anniversaries[e.source];
    shown.push_back({e.day, source.anniversary.title, std::move(e.label), source.color});
  }
  return shown;
}

Figures statisticsFigures(const Inputs& inputs) {
  Figures f;
  const std::int64_t today = daysFromCivil(inputs.today);
  const std::int64_t monday = mondayOf(today);
  const std::int64_t sunday = monday + 6;
  const std::int64_t yearFirst = monday - (kYearWeeks - 1) * 7;
  const std::int64_t focusFirst = monday - (kFocusWeeks - 1) * 7;
  const std::int64_t barFirst = today - (kBarDays - 1);

  // Every range of task figures lies inside the year heat map's weeks: last month begins at
  // most 61 days back, the bars 29.
  DayCounts dueTotal(yearFirst, sunday);
  DayCounts dueDone(yearFirst, sunday);
  DayCounts created(barFirst, today);
  const auto& starts = inputs.dayStarts;
  const bool binCreated = starts.size() == kDayStarts;
  for (const TaskFact& t : inputs.tasks) {
    dueTotal.add(t.day, 1);
    if (t.completed) dueDone.add(t.day, 1);
    // Binning runs only with a full list of day starts, and only for moments in [first start, last
    // start).
    if (binCreated && t.createdAt && *t.createdAt >= starts.front() &&
        *t.createdAt < starts.back()) {
      // upper_bound finds the first start after the moment, so the start just before it marks the
      // day. Example: a moment between starts[2] and starts[3] yields index 3 and lands on bar day
      // barFirst + 2.
      const auto next = std::upper_bound(starts.begin(), starts.end(), *t.createdAt);
      created.add(barFirst + (next - starts.begin()) - 1, 1);
    }
  }

  f.yearHeat = heatOf(dueDone, yearFirst, kYearWeeks, today);

  const CivilDate monthFirst{inputs.today.year, inputs.today.month, 1};
  const std::int64_t monthStart = daysFromCivil(monthFirst);
  // In January last month is December of the year before.
  const CivilDate lastMonthFirst = inputs.today.month == 1
                                       ? CivilDate{inputs.today.year - 1, 12, 1}
                                       : CivilDate{inputs.today.year, inputs.today.month - 1, 1};
  f.week = rateOf(dueDone, dueTotal, monday, today);
  f.month = rateOf(dueDone, dueTotal, monthStart, today);
  f.lastMonth = rateOf(dueDone, dueTotal, daysFromCivil(lastMonthFirst), monthStart - 1);
  if (f.month.percent && f.lastMonth.percent)
    f.arrow = MonthArrow{f.month.done * f.lastMonth.total >= f.lastMonth.done * f.month.total,
                         *f.lastMonth.percent};

  f.bars.reserve(kBarDays);
  for (std::int64_t d = barFirst; d <= today; ++d) {
    const BarDay bar{d, created.at(d), dueDone.at(d)};
    // The scale is the largest created or completed count of any bar.
    f.barScale = std::max({f.barScale, bar.created, bar.completed});
    f.bars.push_back(bar);
  }

  f.upcoming = upcomingAnniversaries(inputs.anniversaries, inputs.today);

  DayCounts minutes(focusFirst, sunday);
  DayCounts sessions(focusFirst, sunday);
  for (const FocusFact& r : inputs.focus) {
    std::int64_t sum = 0;
    // A record's minutes add to the day's total, and each entry counts as one session.
    for (int m : r.minutes) sum += m;
    minutes.add(r.day, sum);
    sessions.add(r.day, static_cast<std::int64_t>(r.minutes.size()));
  }
  f.todayMinutes = minutes.at(today);
  f.todaySessions = sessions.at(today);
  f.weekMinutes = minutes.sum(monday, sunday);
  f.focusHeat = heatOf(minutes, focusFirst, kFocusWeeks, today);
  // Weeks are listed oldest first, the last being this week.
  for (int w = kTrendWeeks - 1; w >= 0; --w) {
    const std::int64_t from = monday - w * 7;
    const FocusWeek week{from, minutes.sum(from, from + 6), sessions.sum(from, from + 6)};
    f.trendScale = std::max(f.trendScale, week.minutes);
    f.trend.push_back(week);
  }
  return f;
}

YearCompletions yearCompletions(const std::vector<TaskFact>& tasks, int year) {
  const std::int64_t first = daysFromCivil(year, 1, 1);
  const std::int64_t last = daysFromCivil(year, 12, 31);
  DayCounts done(first, last);
  for (const TaskFact& t : tasks)
    if (t.completed) done.add(t.day, 1);
  YearCompletions y;
  y.months.assign(12, 0);
  y.days.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int64_t d = first; d <= last; ++d) {
    const std::int64_t n = done.at(d);
    y.days.push_back({d, n, heatLevel(n)});
    // Each day's count also goes into its month's total and the year's total.
    y.months[static_cast<std::size_t>(civilFromDays(d).month - 1)] += n;
    y.total += n;
  }
  return y;
}

std::optional<std::vector<TaskFact>> readTaskList(std::string_view text,
                                                  std::span<const double> created) {
  std::vector<TaskFact> tasks;
  // A line of a date key is 13 bytes; the moments, when given, count the lines exactly.
  tasks.reserve(created.empty() ? text.size() / 13 : created.size());
  DayReader dayOf;
  const char* at = text.data();
  const char* const end = at + text.size();
  // One pass over the text: the date up to its TAB, then exactly a flag and LF.
  while (at < end) {
    const char* tab = at;
    while (tab < end && *tab != '\t') {
      // An LF before any TAB ends a line with no flag.
      if (*tab == '\n') return std::nullopt;
      ++tab;
    }
    // After the TAB must come exactly a 0 or 1 and an LF.
    if (end - tab < 3 || (tab[1] != '0' && tab[1] != '1') || tab[2] != '\n') return std::nullopt;
    // An unreadable date still yields a task, with no day; the DayCounts windows then drop it.
    tasks.push_back({dayOf(std::string_view(at, static_cast<std::size_t>(tab - at))), tab[1] == '1',
                     std::nullopt});
    at = tab + 3;
  }
  if (!created.empty()) {
    // The moments must match the tasks one for one, or the whole list is refused.
    if (created.size() != tasks.size()) return std::nullopt;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const double ms = created[i];
      // Only whole, finite moments within kMaxMoment are kept; any other leaves the task out of
      // the created bars.
      if (std::isfinite(ms) && std::trunc(ms) == ms && std::fabs(ms) <= kMaxMoment)
        tasks[i].createdAt = static_cast<std::int64_t>(ms);
    }
  }
  return tasks;
}

std::optional<std::vector<FocusFact>> readFocusList(std::string_view text) {
  std::vector<FocusFact> records;
  const bool read = eachLine(text, 2, [&records](const std::vector<std::string_view>& p) {
    FocusFact r;
    r.day = dayOfKey(p[0]);
    std::string_view list = p[1];
    // An empty list after the TAB gives a record with no sessions.
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const auto m = wholeNumber(list.substr(0, comma));
      // An empty piece, a non-digit or more than kMaxSessionMinutes refuses the whole text.
      if (!m || *m > kMaxSessionMinutes) return false;
      r.minutes.push_back(static_cast<int>(*m));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
      if (list.empty()) return false;  // a trailing comma
    }
    records.push_back(std::move(r));
    return true;
  });
  if (!read) return std::nullopt;
  return records;
}

std::optional<std::vector<UpcomingSource>> readAnniversaryList(std::string_view json) {
  const auto list = store::Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<UpcomingSource> sources;
  sources.reserve(list.size());
  for (const auto& record : list) {
    if (!record.is_object()) return std::nullopt;
    // Records with a non-null `deleted_at` are skipped and do not fail the list.
    if (!store::field(record, "deleted_at").is_null()) continue;
    std::string color = store::text(store::field(record, "color"));
    if (color.empty()) color = kDefaultAnniversaryColor;
    sources.push_back({countdowns::readAnniversary(record), std::move(color)});
  }
  return sources;
}

namespace {

// The answers are written by hand rather than built as JSON values: the page's figures hold some
// nine hundred small rows, which a JSON tree in the wasm build takes longer to build and print
// than the figures take to compute. Only texts from records (titles, labels, colours) need
// escaping; every other text here is digits, date keys and fixed words.
class Writer {
 public:
  Writer& raw(std::string_view text) {
    out_ += text;
    return *this;
  }
  Writer& number(std::int64_t n) {
    char buffer[24];
    // 24 bytes hold any 64-bit number with its sign.
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, n);
    out_.append(buffer, done.ptr);
    return *this;
  }
  // A text known to need no escaping.
  Writer& plain(std::string_view text) {
    out_ += '"';
    out_ += text;
    out_ += '"';
    return *this;
  }
  Writer& text(const std::string& text) {
    // Dumps with escaping. Invalid UTF-8 is replaced with U+FFFD rather than thrown, and non-ASCII
    // is kept as is.
    out_ += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return *this;
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

void writeRate(Writer& w, const Rate& r) {
  w.raw("{\"done\":").number(r.done).raw(",\"total\":").number(r.total).raw(",\"percent\":");
  if (r.percent)
    w.number(*r.percent);
  else
    w.raw("null");
  w.raw("}");
}

void writeUpcoming(Writer& w, const std::vector<Upcoming>& upcoming) {
  w.raw("[");
  for (std::size_t i = 0; i < upcoming.size(); ++i) {
    const Upcoming& u = upcoming[i];
    const CivilDate date = civilFromDays(u.day);
    if (i > 0) w.raw(",");
    w.raw("{\"date\":").plain(calendar::toDateKey(date));
    w.raw(",\"short\":").plain(shortDate(date));
    w.raw(",\"title\":").text(u.title);
    w.raw(",\"label\":").text(u.label);
    w.raw(",\"color\":").text(u.color).raw("}");
  }
  w.raw("]");
}

// [[date, count, level, "3月5日 · <what> n <unit>"], …]
void writeHeat(Writer& w, const std::vector<HeatDay>& days, std::string_view what,
               std::string_view unit) {
  w.raw("[");
  for (std::size_t i = 0; i < days.size(); ++i) {
    const HeatDay& h = days[i];
    const CivilDate date = civilFromDays(h.day);
    if (i > 0) w.raw(",");
    w.raw("[").plain(calendar::toDateKey(date)).raw(",").number(h.count).raw(",");
    // The label is written raw: it holds only the short date, the fixed words and the number.
    w.number(h.level).raw(",\"").raw(shortDate(date)).raw(what).number(h.count).raw(unit);
    w.raw("\"]");
  }
  w.raw("]");
}

std::optional<std::vector<std::int64_t>> readDayStarts(std::string_view json) {
  const auto list = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array() || list.size() != kDayStarts) return std::nullopt;
  std::vector<std::int64_t> starts;
  for (const auto& v : list) {
    const auto ms = store::epochMs(v);
    // The starts must be strictly increasing, so each moment falls into at most one day.
    if (!ms || (!starts.empty() && *ms <= starts.back())) return std::nullopt;
    starts.push_back(*ms);
  }
  return starts;
}

}  // namespace

std::optional<std::string> figuresJson(std::string_view taskList, std::span<const double> created,
                                       std::string_view focusList,
                                       std::string_view anniversariesJson, std::string_view today,
                                       std::string_view dayStartsJson) {
  Inputs in;
  const auto date = calendar::splitDateKey(today);
  auto tasks = readTaskList(taskList, created);
  auto focus = readFocusList(focusList);
  auto anniversaries = readAnniversaryList(anniversariesJson);
  auto starts = readDayStarts(dayStartsJson);
  // Every input is read before any is checked, and any failure refuses the whole answer.
  if (!date || !tasks || !focus || !anniversaries || !starts) return std::nullopt;
  in.today = *date;
  in.tasks = std::move(*tasks);
  in.focus = std::move(*focus);
  in.anniversaries = std::move(*anniversaries);
  in.dayStarts = std::move(*starts);
  const Figures f = statisticsFigures(in);

  Writer w;
  w.raw("{\"yearHeat\":");
  writeHeat(w, f.yearHeat, " · 完成 ", " 项");
  w.raw(",\"week\":");
  writeRate(w, f.week);
  w.raw(",\"month\":");
  writeRate(w, f.month);
  w.raw(",\"lastMonth\":");
  writeRate(w, f.lastMonth);
  w.raw(",\"arrow\":");
  if (f.arrow) {
    w.raw("{\"up\":").raw(f.arrow->up ? "true" : "false").raw(",\"percent\":");
    w.number(f.arrow->lastPercent).raw("}");
  } else {
    w.raw("null");
  }

  w.raw(",\"bars\":{\"scale\":").number(f.barScale);
  // The label of the first bar, the oldest day of the bars.
  w.raw(",\"firstLabel\":").plain(shortDate(civilFromDays(f.bars.front().day)));
  w.raw(",\"days\":[");
  for (std::size_t i = 0; i < f.bars.size(); ++i) {
    const BarDay& b = f.bars[i];
    const CivilDate d = civilFromDays(b.day);
    if (i > 0) w.raw(",");
    w.raw("[").plain(calendar::toDateKey(d)).raw(",").number(b.created).raw(",");
    w.number(b.completed).raw(",\"").raw(shortDate(d)).raw(" · 创建 ").number(b.created);
    w.raw(" / 完成 ").number(b.completed).raw("\"]");
  }
  w.raw("]},\"upcoming\":");
  writeUpcoming(w, f.upcoming);

  w.raw(",\"focus\":{\"todayMinutes\":").number(f.todayMinutes);
  w.raw(",\"todaySessions\":").number(f.todaySessions);
  w.raw(",\"weekMinutes\":").number(f.weekMinutes);
  w.raw(",\"heat\":");
  writeHeat(w, f.focusHeat, " · 专注 ", " 分钟");
  w.raw(",\"trend\":{\"scale\":").number(f.trendScale);
  // The label of the oldest trend week.
  w.raw(",\"firstLabel\":").plain(shortDate(civilFromDays(f.trend.front().monday)));
  w.raw(",\"weeks\":[");
  for (std::size_t i = 0; i < f.trend.size(); ++i) {
    const FocusWeek& week = f.trend[i];
    const std::string monday = calendar::toDateKey(week.monday);
    if (i > 0) w.raw(",");
    w.raw("[").plain(monday).raw(",").number(week.minutes).raw(",").number(week.sessions);
    w.raw(",\"").raw(monday).raw(" 起 · 专注 ").number(week.minutes).raw(" 分钟 / ");
    w.number(week.sessions).raw(" 番茄\"]");
  }
  w.raw("]}}}");
  return w.take();
}

std::optional<std::string> upcomingJson(std::string_view anniversariesJson,
                                        std::string_view today) {
  const auto date = calendar::splitDateKey(today);
  const auto anniversaries = readAnniversaryList(anniversariesJson);
  if (!date || !anniversaries) return std::nullopt;
  Writer w;
  writeUpcoming(w, upcomingAnniversaries(*anniversaries, *date));
  return w.take();
}

std::optional<std::string> yearCompletionsJson(std::string_view taskList, int year) {
  // Years outside 1..9999 are refused.
  if (year < 1 || year > 9999) return std::nullopt;
  // No moments are given here, so created times are neither read nor checked.
  const auto tasks = readTaskList(taskList);
  if (!tasks) return std::nullopt;
  const YearCompletions y = yearCompletions(*tasks, year);
  Writer w;
  w.raw("{\"days\":{");
  for (std::size_t i = 0; i < y.days.size(); ++i) {
    if (i > 0) w.raw(",");
    // Days are written as an object keyed by date key, each holding [count, level].
    w.plain(calendar::toDateKey(y.days[i].day)).raw(":[").number(y.days[i].count).raw(",");
    w.number(y.days[i].level).raw("]");
  }
  w.raw("},\"months\":[");
  for (std::size_t m = 0; m < y.months.size(); ++m) {
    if (m > 0) w.raw(",");
    w.number(y.months[m]);
  }
  w.raw("],\"total\":").number(y.total).raw("}");
  return w.take();
}

}  // namespace tessaly::statistics
