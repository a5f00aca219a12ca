/*
 * Works out the milestone labels of anniversaries and the countdowns to their next milestone, for
 * the calendar grid, for a single day and for the card list. Records are read either from JSON or
 * from a compact tab-separated label list into Anniversary values, whose target day number and
 * lunar date are settled once. hitsOn is the one place that decides which labels fall on a day.
 * The per-day functions call it on each record, and monthSummaryJson calls it only on the
 * candidate days that a Span lookup gives. nextHitDay instead computes each rule's first hit
 * directly within a window. The string entry points keep the last list read per thread and write
 * their JSON by hand with putText.
 */
#include "countdowns/countdown.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "calendar/date_key.h"
#include "store/record_fields.h"

namespace tessaly::countdowns {
namespace {

using Json = nlohmann::ordered_json;
using calendar::CivilDate;
using calendar::civilFromDays;
using calendar::daysFromCivil;
using calendar::LunarDate;

constexpr const char* kToday = "就是今天！";
// The last day a date key can name; a window reaching past it stops there.
constexpr std::int64_t kLastKeyDay = daysFromCivil(9999, 12, 31);

std::string dump(const Json& j) {
  // Invalid UTF-8 in a label is replaced rather than raising an error.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The answers for a whole list are written out directly: a grid of 500 countdown days holds
// thousands of labels, and a tree of JSON values for them would cost several times the rules.
// Texts are UTF-8 already (read by the JSON parser, or the core's own), so only quotes,
// backslashes and control characters need escaping.
void putText(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t plain = 0;  // start of the run of characters that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Bytes from 0x20 up, including every UTF-8 lead and continuation byte, are copied in runs;
    // only a quote, a backslash or a byte below 0x20 ends a run.
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[(c >> 4) & 0xF]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s, plain, s.size() - plain);
  out.push_back('"');
}

void putField(std::string& out, const char* name, std::string_view value) {
  out.push_back('"');
  out += name;
  out += "\":";
  putText(out, value);
}

// Unrecognised rule texts map to kOther, which produces no label; ruleName still shows such a rule
// by its own text.
Rule ruleOf(std::string_view rule) {
  if (rule == "monthly") return Rule::kMonthly;
  if (rule == "hundred_day") return Rule::kHundredDay;
  if (rule == "yearly") return Rule::kYearly;
  if (rule == "countup") return Rule::kCountup;
  return Rule::kOther;
}

bool needsLunarDays(const Anniversary& a) {
  // Only a lunar yearly rule compares lunar dates, and a count-up never reaches the rules, so only
  // these anniversaries need each day's lunar date.
  return a.lunar && !a.countup && a.lunarTarget &&
         std::find(a.kinds.begin(), a.kinds.end(), Rule::kYearly) != a.kinds.end();
}

// One day as the rules see it. The lunar date is converted once per day and shared by every
// anniversary asked about that day.
struct Day {
  CivilDate date;
  // Day number of `date`, the value that all the day arithmetic here uses.
  std::int64_t number = 0;
  std::optional<LunarDate> lunar;
};

Day dayOf(const CivilDate& date, bool withLunar) {
  Day d{date, daysFromCivil(date), std::nullopt};
  if (withLunar) d.lunar = calendar::lunarDate(date);
  return d;
}

bool solarYearlyHit(const CivilDate& target, const CivilDate& day) {
  // In a year without 29 February, the anniversary of a 29 February falls on the 28th.
  if (target.month == 2 && target.day == 29 && !calendar::isLeapYear(day.year))
    return day.month == 2 && day.day == 28;
  return day.month == target.month && day.day == target.day;
}

// A label before its text is written: the grid counts most labels and writes only one per day.
enum class HitKind { kDayNumber, kTargetDay, kMonths, kYears };
struct Hit {
  HitKind kind;
  std::int64_t n;
};

std::string hitText(const Hit& h) {
  switch (h.kind) {
    case HitKind::kDayNumber:
      return "第 " + std::to_string(h.n) + " 天";
    case HitKind::kTargetDay:
      return kToday;
    case HitKind::kMonths:
      return std::to_string(h.n) + " 个月纪念";
    case HitKind::kYears:
      return std::to_string(h.n) + " 周年";
  }
  return {};
}

// Calls `hit` for each label of the anniversary on the day, in rule order.
template <class OnHit>
void hitsOn(const Anniversary& a, const Day& day, OnHit&& hit) {
  // A record whose target date did not parse gets no labels.
  if (!a.target) return;
  const CivilDate& t = *a.target;
  const std::int64_t i = day.number - a.targetDay;
  if (a.countup) {
    // When counting up, the target day is day 1: the third day after it reads 第 4 天. Days before
    // the target get nothing.
    if (i >= 0) hit(Hit{HitKind::kDayNumber, i + 1});
    return;
  }
  // The target day itself gets only 就是今天！ and none of the rule labels.
  if (i == 0) {
    hit(Hit{HitKind::kTargetDay, 0});
    return;
  }
  const CivilDate& d = day.date;
  for (const Rule rule : a.kinds) {
    switch (rule) {
      case Rule::kMonthly: {
        // Monthly labels are given only to solar anniversaries.
        if (a.lunar) break;
        const int m = (d.year - t.year) * 12 + (d.month - t.month);
        // A month shorter than the target's day uses its last day instead: for a target of
        // 2025-01-31, the day 2025-02-28 gives m = 1 and reads 1 个月纪念. m > 0 leaves out the
        // target's own month and the months before it.
        if (m > 0 && d.day == std::min(t.day, calendar::daysInMonth(d.year, d.month)))
          hit(Hit{HitKind::kMonths, m});
        break;
      }
      case Rule::kHundredDay:
        if (i > 0 && i % 100 == 0) hit(Hit{HitKind::kDayNumber, i});
        break;
      case Rule::kYearly: {
        if (a.lunar) {
          if (!a.lunarTarget || !day.lunar) break;
          const int y = day.lunar->year - a.lunarTarget->year;
          // Lunar month numbers carry the leap sign, so a target in a leap month matches only that
          // leap month. A target on day 30 gets no label in a year whose month has only 29 days.
          if (y > 0 && day.lunar->month == a.lunarTarget->month &&
              day.lunar->day == a.lunarTarget->day)
            hit(Hit{HitKind::kYears, y});
        } else {
          const int y = d.year - t.year;
          if (y > 0 && solarYearlyHit(t, d)) hit(Hit{HitKind::kYears, y});
        }
        break;
      }
      case Rule::kCountup:
      case Rule::kOther:
        break;
    }
  }
}

void labelsOn(const Anniversary& a, const Day& day, std::vector<std::string>& out) {
  hitsOn(a, day, [&](const Hit& h) { out.push_back(hitText(h)); });
}

// First hits of each rule on or after `from` and not after `to`, worked out from the calendar
// instead of trying every day: a page of many anniversaries would otherwise try 801 days each.
// The test checks them against a day-by-day walk of milestoneLabels.

std::optional<std::int64_t> firstMonthlyHit(const CivilDate& t, std::int64_t from,
                                            std::int64_t to) {
  // Walks the months from the month of `from` onwards. The candidate in each month is the target's
  // day, clamped to the month's length, and the walk stops once a candidate passes `to`; the
  // candidates increase, so the loop ends. Worked example: target 2024-01-31 and from 2024-02-10
  // give 2024-02-29, one month after the target.
  const CivilDate f = civilFromDays(from);
  for (int k = 0;; ++k) {
    const int y = f.year + (f.month - 1 + k) / 12;
    const int m = (f.month - 1 + k) % 12 + 1;
    const std::int64_t hit = daysFromCivil(y, m, std::min(t.day, calendar::daysInMonth(y, m)));
    if (hit > to) return std::nullopt;
    if ((y - t.year) * 12 + (m - t.month) > 0 && hit >= from) return hit;
  }
}

std::optional<std::int64_t> firstSolarYearlyHit(const CivilDate& t, std::int64_t from,
                                                std::int64_t to) {
  // The search never starts before the year after the target, because the target day itself is
  // handled by the caller.
  for (int y = std::max(civilFromDays(from).year, t.year + 1);; ++y) {
    const bool leapDayMissing = t.month == 2 && t.day == 29 && !calendar::isLeapYear(y);
    const std::int64_t hit = daysFromCivil(y, t.month, leapDayMissing ? 28 : t.day);
    if (hit > to) return std::nullopt;
    if (hit >= from) return hit;
  }
}

std::optional<std::int64_t> firstHundredDayHit(std::int64_t target, std::int64_t from,
                                               std::int64_t to) {
  const std::int64_t after = from - target;
  // Worked examples: from 250 days after the target gives k = 3, the 300th day, and from exactly
  // 300 days after also gives 300. Any start up to 100 days after the target, or before it, gives
  // the 100th day.
  const std::int64_t k = after <= 100 ? 1 : (after + 99) / 100;
  const std::int64_t hit = target + 100 * k;
  return hit <= to ? std::optional(hit) : std::nullopt;
}

// Walks the lunar months lying over the window, the way the calendar keeps them per Gregorian
// year (a month across New Year appears in both years and is looked at once).
std::optional<std::int64_t> firstLunarYearlyHit(const LunarDate& t, std::int64_t from,
                                                std::int64_t to) {
  // A negative lunar month number marks a leap month.
  const int number = t.month < 0 ? -t.month : t.month;
  const bool leap = t.month < 0;
  std::int64_t lastStart = std::numeric_limits<std::int64_t>::min();
  for (int year = civilFromDays(from).year; year <= civilFromDays(to).year; ++year) {
    const auto* facts = calendar::lunarYearFacts(year);
    // A Gregorian year without lunar facts is skipped, and the walk goes on with the next year.
    if (!facts) continue;
    for (const auto& m : facts->months) {
      // Skips a month already seen in the previous Gregorian year's list, so a month that runs
      // over New Year is looked at once.
      if (m.start <= lastStart) continue;
      lastStart = m.start;
      if (m.start + m.days <= from) continue;
      if (m.start > to) return std::nullopt;
      // A month shorter than the target's day is passed over, as in hitsOn, and only lunar years
      // after the target's year count.
      if (m.number != number || m.leap != leap || m.days < t.day || m.year <= t.year) continue;
      const std::int64_t hit = m.start + t.day - 1;
      if (hit > to) return std::nullopt;
      if (hit >= from) return hit;
    }
  }
  return std::nullopt;
}

std::int64_t nextHitDay(const Anniversary& a, std::int64_t today) {
  // A count-up always reports its target day.
  if (a.countup) return a.targetDay;
  // kLunarHitWindow and kSolarHitWindow set the window's length, and the window is cut at the last
  // day a date key can name.
  const std::int64_t to =
      std::min(today + (a.lunar ? kLunarHitWindow : kSolarHitWindow), kLastKeyDay);
  std::optional<std::int64_t> best;
  const auto take = [&best](std::optional<std::int64_t> hit) {
    if (hit && (!best || *hit < *best)) best = hit;
  };
  // The target day counts only while it lies within the window, and the earliest hit of any rule
  // wins.
  if (a.targetDay >= today && a.targetDay <= to) take(a.targetDay);
  for (const Rule rule : a.kinds) {
    switch (rule) {
      case Rule::kMonthly:
        if (!a.lunar) take(firstMonthlyHit(*a.target, today, to));
        break;
      case Rule::kHundredDay:
        take(firstHundredDayHit(a.targetDay, today, to));
        break;
      case Rule::kYearly:
        if (!a.lunar)
          take(firstSolarYearlyHit(*a.target, today, to));
        else if (a.lunarTarget)
          take(firstLunarYearlyHit(*a.lunarTarget, today, to));
        break;
      case Rule::kCountup:
      case Rule::kOther:
        break;
    }
  }
  // With no hit in the window, the target day itself is returned, even when it has passed.
  return best.value_or(a.targetDay);
}

std::optional<CivilDate> realDay(std::string_view key) {
  return calendar::splitDateKey(key);
}

// The target's day number and lunar date, once the stored fields are read.
void settleTarget(Anniversary& a) {
  // Only a lunar anniversary gets a lunarTarget, and targetDay keeps its default when the date
  // does not parse.
  a.target = realDay(a.targetDate);
  if (a.target) {
    a.targetDay = daysFromCivil(*a.target);
    if (a.lunar) a.lunarTarget = calendar::lunarDate(*a.target);
  }
}

// The records of a JSON list, or absent when it is not a list of objects.
std::optional<std::vector<Anniversary>> readJsonList(std::string_view json) {
  // A parse error gives a discarded value rather than an exception, and that value then fails the
  // array test.
  const auto list = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<Anniversary> out;
  out.reserve(list.size());
  for (const auto& record : list) {
    // One entry that is not an object rejects the whole list.
    if (!record.is_object()) return std::nullopt;
    out.push_back(readAnniversary(record));
  }
  return out;
}

// Paging the calendar asks for the labels of the same list month after month, and the page for
// the cards of the same list at every render: the last list read in each form is kept (per
// thread) until a different text arrives. A cache only: the answer never depends on it.
using ListReader = std::optional<std::vector<Anniversary>> (*)(std::string_view);

template <ListReader read>
std::shared_ptr<const std::vector<Anniversary>> cachedList(std::string_view text) {
  // These are thread_local inside a template, so each reader function has its own pair: the JSON
  // list and the label list never evict each other.
  thread_local std::string lastText;
  thread_local std::shared_ptr<const std::vector<Anniversary>> lastList;
  if (lastList && text == lastText) return lastList;
  auto list = read(text);
  // A failed read leaves the previous cache in place and returns null.
  if (!list) return nullptr;
  lastText.assign(text);
  // Because the list is handed out as a shared_ptr, a caller keeps its list even after a later
  // call replaces the cached one.
  lastList = std::make_shared<const std::vector<Anniversary>>(std::move(*list));
  return lastList;
}

}  // namespace

const Category& categoryOf(std::string_view value) {
  // An unknown or missing category falls back to the first entry of kCategories.
  for (const auto& c : kCategories)
    if (value == c.value) return c;
  return kCategories[0];
}

std::string ruleName(std::string_view rule) {
  switch (ruleOf(rule)) {
    case Rule::kMonthly:
      return "整月";
    case Rule::kHundredDay:
      return "百天";
    case Rule::kYearly:
      return "整年";
    case Rule::kCountup:
      return "第 N 天";
    case Rule::kOther:
      break;
  }
  return std::string(rule);
}

Anniversary readAnniversary(const Json& record) {
  Anniversary a;
  a.id = store::text(store::field(record, "id"));
  a.title = store::text(store::field(record, "title"));
  a.targetDate = store::text(store::field(record, "target_date"));
  a.lunar = store::text(store::field(record, "calendar")) == "lunar";
  a.category = &categoryOf(store::text(store::field(record, "category")));
  // Rules that are not strings are skipped. A single countup rule turns the whole anniversary into
  // a count-up, and its other rules then give no labels.
  if (const auto& rules = store::field(record, "rules"); rules.is_array()) {
    for (const auto& rule : rules) {
      if (!rule.is_string()) continue;
      a.rules.push_back(rule.get<std::string>());
      a.kinds.push_back(ruleOf(a.rules.back()));
      if (a.kinds.back() == Rule::kCountup) a.countup = true;
    }
  }
  settleTarget(a);
  return a;
}

// Reads lines made of a date key, a tab, S or L, a tab, comma-separated rules and a newline, the
// form that labelListText writes. Every line must end with a newline, so empty text gives an empty
// list and a missing final newline fails the whole text.
std::optional<std::vector<Anniversary>> readLabelList(std::string_view text) {
  std::vector<Anniversary> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return std::nullopt;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    // Requires exactly one character between the two tabs, so a kind field of "SL" fails.
    if (tab2 == std::string_view::npos || tab2 != tab1 + 2) return std::nullopt;
    const char kind = line[tab1 + 1];
    if (kind != 'S' && kind != 'L') return std::nullopt;
    std::string_view rules = line.substr(tab2 + 1);
    // An empty rules part is allowed and gives an anniversary with no rules.
    if (rules.find('\t') != std::string_view::npos) return std::nullopt;
    Anniversary a;
    a.targetDate = line.substr(0, tab1);
    a.lunar = kind == 'L';
    while (!rules.empty()) {
      const std::size_t comma = rules.find(',');
      const std::string_view rule = rules.substr(0, comma);
      // Empty rules fail, as in ",yearly" or "yearly,,monthly", and so does a trailing comma, as
      // in "yearly,".
      if (rule.empty() || (comma != std::string_view::npos && comma + 1 == rules.size()))
        return std::nullopt;
      a.rules.emplace_back(rule);
      a.kinds.push_back(ruleOf(rule));
      if (a.kinds.back() == Rule::kCountup) a.countup = true;
      rules.remove_prefix(comma == std::string_view::npos ? rules.size() : comma + 1);
    }
    settleTarget(a);
    out.push_back(std::move(a));
  }
  return out;
}

std::string labelListText(const std::vector<Anniversary>& anniversaries) {
  std::string out;
  for (const Anniversary& a : anniversaries) {
    // A date holding a tab or a newline is written as empty, and rules that are empty or hold a
    // comma, tab or newline are left out. Commas go only between rules, so the output always reads
    // back through readLabelList.
    if (a.targetDate.find_first_of("\t\n") == std::string::npos) out += a.targetDate;
    out += a.lunar ? "\tL\t" : "\tS\t";
    bool first = true;
    for (const std::string& rule : a.rules) {
      if (rule.empty() || rule.find_first_of(",\t\n") != std::string::npos) continue;
      if (!first) out.push_back(',');
      out += rule;
      first = false;
    }
    out.push_back('\n');
  }
  return out;
}

std::vector<std::string> milestoneLabels(const Anniversary& anniversary, const CivilDate& day) {
  std::vector<std::string> out;
  // An impossible date such as 2025-02-30 gets no labels.
  if (!calendar::isValidCivil(day.year, day.month, day.day)) return out;
  labelsOn(anniversary, dayOf(day, needsLunarDays(anniversary)), out);
  return out;
}

std::vector<DayLabel> dayLabels(const std::vector<Anniversary>& anniversaries,
                                const CivilDate& day) {
  std::vector<DayLabel> out;
  if (!calendar::isValidCivil(day.year, day.month, day.day)) return out;
  // The lunar date of the day is converted once, and only when some record's labels need it.
  const bool withLunar = std::any_of(anniversaries.begin(), anniversaries.end(), needsLunarDays);
  const Day d = dayOf(day, withLunar);
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < anniversaries.size(); ++i) {
    labels.clear();
    labelsOn(anniversaries[i], d, labels);
    // Each label carries its record's index in the list; labels come in list order, and within a
    // record in rule order.
    for (auto& label : labels) out.push_back({i, std::move(label)});
  }
  return out;
}

std::optional<CivilDate> nextHitDate(const Anniversary& anniversary, const CivilDate& today) {
  if (!anniversary.target || !calendar::isValidCivil(today.year, today.month, today.day))
    return std::nullopt;
  return civilFromDays(nextHitDay(anniversary, daysFromCivil(today)));
}

std::optional<CountdownCard> countdownOf(const Anniversary& anniversary, const CivilDate& today) {
  if (!anniversary.target || !calendar::isValidCivil(today.year, today.month, today.day))
    return std::nullopt;
  CountdownCard card;
  card.title = anniversary.title;
  card.targetDate = anniversary.targetDate;
  card.category = anniversary.category;
  const std::int64_t todayDay = daysFromCivil(today);
  if (anniversary.countup) {
    card.countup = true;
    // A count-up card shows at least day 1, even before the target.
    card.days = std::max<std::int64_t>(todayDay - anniversary.targetDay + 1, 1);
    card.hitDate = anniversary.targetDate;
    card.subText = "第 " + std::to_string(card.days) + " 天";
    return card;
  }
  const std::int64_t hit = nextHitDay(anniversary, todayDay);
  card.days = hit - todayDay;
  card.hitDate = calendar::toDateKey(hit);
  // A hit on today itself shows 就是今天！ instead of a count of zero days.
  card.subText = card.days == 0 ? kToday : "还有 " + std::to_string(card.days) + " 天";
  return card;
}

std::optional<std::string> lunarText(std::string_view dateKey) {
  const auto date = realDay(dateKey);
  return date ? calendar::lunarMonthDayText(*date) : std::nullopt;
}

std::string dateLine(const Anniversary& anniversary) {
  const auto lunar =
      anniversary.target ? calendar::lunarMonthDayText(*anniversary.target) : std::nullopt;
  if (!lunar) return anniversary.targetDate;
  // Lunar anniversaries lead with their lunar date, while solar ones add it after the date key,
  // marked 农.
  return anniversary.lunar ? "农历" + *lunar + " · " + anniversary.targetDate
                           : anniversary.targetDate + " · 农" + *lunar;
}

namespace {

// The days of a span as the grid's summary visits them, with the lookups that let each
// anniversary go straight to the few days it can label instead of trying every day.
struct Span {
  // Day number of offset 0; an offset is a day number minus start.
  std::int64_t start = 0;
  std::vector<Day> days;
  // (month * 32 + day) -> offset; a span of at most 42 days holds each month and day once.
  std::array<int, 13 * 32> bySolar{};
  // Offsets of days that end their month.
  std::vector<int> monthEnds;
  // Offsets of each lunar (month, day) present.
  std::vector<std::pair<std::int64_t, int>> byLunar;

  // The month number tells a leap month from the ordinary one (see calendar/lunar.h).
  static std::int64_t lunarKey(const LunarDate& l) {
    // Multiplying by 64 keeps the day apart from the month: leap sixth month day 15 gives -369,
    // and ordinary sixth month day 15 gives 399.
    return static_cast<std::int64_t>(l.month) * 64 + l.day;
  }

  Span(std::int64_t first, int count, bool withLunar) : start(first) {
    // -1 marks a month and day that are not in the span.
    bySolar.fill(-1);
    days.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      days.push_back(dayOf(civilFromDays(first + k), withLunar));
      const CivilDate& d = days.back().date;
      // The largest index, month 12 and day 31, is 415, which fits within 13 * 32.
      bySolar[static_cast<std::size_t>(d.month * 32 + d.day)] = k;
      if (d.day == calendar::daysInMonth(d.year, d.month)) monthEnds.push_back(k);
      if (days.back().lunar) byLunar.emplace_back(lunarKey(*days.back().lunar), k);
    }
  }

  int solar(int month, int day) const {
    // A month or day out of range gives -1, which the caller's add rejects.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31
               ? bySolar[static_cast<std::size_t>(month * 32 + day)]
               : -1;
  }
};

// The offsets in the span where the anniversary may have a label: every day a rule could hit,
// a superset the rules then decide on. Ascending, without repeats.
void candidateDays(const Anniversary& a, const Span& span, std::vector<int>& out) {
  out.clear();
  if (!a.target) return;
  const int count = static_cast<int>(span.days.size());
  const std::int64_t targetAt = a.targetDay - span.start;
  if (a.countup) {
    // A count-up labels every day from its target on, so all of those days are candidates.
    for (std::int64_t k = std::max<std::int64_t>(targetAt, 0); k < count; ++k)
      out.push_back(static_cast<int>(k));
    return;
  }
  const auto add = [&](std::int64_t k) {
    if (k >= 0 && k < count) out.push_back(static_cast<int>(k));
  };
  add(targetAt);
  const CivilDate& t = *a.target;
  for (const Rule rule : a.kinds) {
    switch (rule) {
      case Rule::kMonthly:
        // Days that match the target's day of the month, plus every month end, cover the clamped
        // hits in months shorter than the target's day.
        for (const Day& d : span.days)
          if (d.date.day == t.day) add(d.number - span.start);
        for (const int k : span.monthEnds) add(k);
        break;
      case Rule::kHundredDay: {
        // Days after the target whose distance from it is a multiple of 100.
        std::int64_t k = targetAt + 100;
        // Worked example: a target 250 days before the span gives targetAt = -250. k starts at
        // -150 and rises to 50, the span day that lies 300 days after the target.
        if (k < 0) k += (-k + 99) / 100 * 100;
        for (; k < count; k += 100) add(k);
        break;
      }
      case Rule::kYearly:
        if (a.lunar) {
          if (!a.lunarTarget) break;
          const std::int64_t key = Span::lunarKey(*a.lunarTarget);
          for (const auto& [k2, at] : span.byLunar)
            if (k2 == key) add(at);
        } else {
          // A 29 February target also needs 28 February for non-leap years; solar gives -1 when
          // that day is not in the span.
          add(span.solar(t.month, t.day));
          if (t.month == 2 && t.day == 29) add(span.solar(2, 28));
        }
        break;
      case Rule::kCountup:
      case Rule::kOther:
        break;
    }
  }
  // Removing repeats keeps a day from being tried twice when two rules name it, and sorting keeps
  // the days in ascending order.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

std::optional<std::string> monthSummaryJson(std::string_view labelList, std::string_view firstDay,
                                            int dayCount) {
  const auto first = realDay(firstDay);
  // A dayCount of zero is accepted and gives "[]".
  if (!first || dayCount < 0 || dayCount > kMaxLabelDays) return std::nullopt;
  const std::int64_t start = daysFromCivil(*first);
  // A span reaching past the last day a key can name is refused rather than cut short.
  if (start + dayCount - 1 > kLastKeyDay) return std::nullopt;
  const auto list = cachedList<readLabelList>(labelList);
  if (!list) return std::nullopt;
  const bool withLunar = std::any_of(list->begin(), list->end(), needsLunarDays);
  const Span span(start, dayCount, withLunar);
  struct Summary {
    int count = 0;
    std::optional<Hit> first;
    std::size_t shown[kSummaryRecords] = {};
    std::size_t shownCount = 0;
  };
  std::vector<Summary> summaries(static_cast<std::size_t>(dayCount));
  std::vector<int> candidates;
  // Records in list order, each adding its labels to its days, keep every day's list order.
  for (std::size_t i = 0; i < list->size(); ++i) {
    candidateDays((*list)[i], span, candidates);
    for (const int k : candidates) {
      Summary& d = summaries[static_cast<std::size_t>(k)];
      hitsOn((*list)[i], span.days[static_cast<std::size_t>(k)], [&](const Hit& h) {
        if (!d.first) d.first = h;
        // Records are visited in ascending index, so a repeated index can only follow itself.
        // Comparing with the last entry keeps each record once, for up to kSummaryRecords records
        // per day, while count still counts every label.
        if (d.shownCount < kSummaryRecords && (d.shownCount == 0 || d.shown[d.shownCount - 1] != i))
          d.shown[d.shownCount++] = i;
        ++d.count;
      });
    }
  }
  // Each day becomes [count,[record indices],"first label"], and the label is empty on a day
  // without any.
  std::string out = "[";
  for (int k = 0; k < dayCount; ++k) {
    const Summary& d = summaries[static_cast<std::size_t>(k)];
    out += k == 0 ? "[" : ",[";
    out += std::to_string(d.count);
    out += ",[";
    for (std::size_t j = 0; j < d.shownCount; ++j) {
      if (j > 0) out.push_back(',');
      out += std::to_string(d.shown[j]);
    }
    out += "],";
    putText(out, d.first ? hitText(*d.first) : std::string());
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> dayLabelsJson(std::string_view labelList, std::string_view day) {
  const auto date = realDay(day);
  if (!date) return std::nullopt;
  const auto list = cachedList<readLabelList>(labelList);
  if (!list) return std::nullopt;
  std::string out = "[";
  bool firstLabel = true;
  for (const auto& [index, label] : dayLabels(*list, *date)) {
    // Each label becomes [record index,"label"]; the label list holds no titles, so the caller
    // looks them up by index.
    out += firstLabel ? "[" : ",[";
    firstLabel = false;
    out += std::to_string(index);
    out.push_back(',');
    putText(out, label);
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> countdownCardsJson(std::string_view anniversariesJson,
                                              std::string_view today) {
  const auto day = realDay(today);
  if (!day) return std::nullopt;
  const auto list = cachedList<readJsonList>(anniversariesJson);
  if (!list) return std::nullopt;
  std::string out = "[";
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Anniversary& a = (*list)[i];
    if (i > 0) out.push_back(',');
    const auto card = countdownOf(a, *day);
    if (!card) {
      // A record whose target does not parse keeps its place as null, so positions still match the
      // input list.
      out += "null";
      continue;
    }
    const Category& c = *card->category;
    out.push_back('{');
    putField(out, "id", a.id);
    out.push_back(',');
    putField(out, "title", card->title);
    out.push_back(',');
    putField(out, "targetDate", card->targetDate);
    out += ",\"category\":{";
    putField(out, "value", c.value);
    out.push_back(',');
    putField(out, "label", c.label);
    out.push_back(',');
    putField(out, "icon", c.icon);
    out.push_back(',');
    putField(out, "color", c.color);
    out += "},";
    putField(out, "hitDate", card->hitDate);
    out.push_back(',');
    putField(out, "mode", card->countup ? "countup" : "countdown");
    out += ",\"days\":" + std::to_string(card->days) + ",";
    putField(out, "subText", card->subText);
    out.push_back(',');
    putField(out, "dateLine", dateLine(a));
    out += ",\"lunarText\":";
    // A card exists only for a record with a target, so a.target is set here.
    if (const auto lunar = calendar::lunarMonthDayText(*a.target))
      putText(out, *lunar);
    else
      out += "null";
    out += ",\"ruleNames\":[";
    for (std::size_t r = 0; r < a.rules.size(); ++r) {
      if (r > 0) out.push_back(',');
      putText(out, ruleName(a.rules[r]));
    }
    out += "]}";
  }
  out.push_back(']');
  return out;
}

std::optional<std::string> milestoneLabelsJson(std::string_view anniversaryJson,
                                               std::string_view day) {
  const auto date = realDay(day);
  if (!date) return std::nullopt;
  // A single record is parsed on every call and is not cached.
  const auto record = Json::parse(anniversaryJson, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return std::nullopt;
  return dump(Json(milestoneLabels(readAnniversary(record), *date)));
}

}  // namespace tessaly::countdowns
