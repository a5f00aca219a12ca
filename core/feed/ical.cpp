/*
 * Builds the iCalendar subscription text from task, countdown and course records, writing each
 * content line straight into one output string. buildFeed writes the calendar header and a fixed
 * +0800 VTIMEZONE. It then hands each record to writeTask, writeCountdown or writeCourse, each of
 * which returns whether it wrote an event, so the results sum to the event count. All output goes
 * through one Writer bound to that string: text escapes a value with appendEscaped, and line joins
 * name and value and folds them with appendFolded. Days are day numbers turned into YYYYMMDD by
 * dateValue; writeCourse also reports through an out flag whether its event depends on today.
 */
#include "feed/ical.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "calendar/recurrence.h"
#include "countdowns/countdown.h"
#include "modules/timetable.h"
#include "store/record_fields.h"
#include "sync/merge.h"

namespace tessaly::feed {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Division that rounds toward negative infinity. floorDiv(-1, kDayMs) is -1 where plain division
// gives 0, so a moment just before midnight lands on the earlier day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string textOf(const Json& record, const char* name) {
  return store::text(store::field(record, name));
}

// "YYYYMMDD" of a day number.
std::string dateValue(std::int64_t day) {
  const auto d = calendar::civilFromDays(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

// "HHMM00" of an "HH:MM" text already checked by isClockTime.
std::string timeValue(std::string_view clock) {
  // Keeps the two hour digits and the two minute digits: "09:30" gives "093000".
  return std::string(clock.substr(0, 2)) + std::string(clock.substr(3, 2)) + "00";
}

int minutesOf(std::string_view clock) {
  // Minutes since midnight, read from fixed digit positions: "19:00" gives 1*600 + 9*60 = 1140.
  return (clock[0] - '0') * 600 + (clock[1] - '0') * 60 + (clock[3] - '0') * 10 + (clock[4] - '0');
}

// "YYYYMMDDTHHMMSSZ" of a moment; moments before 1970 read as 1970.
std::string utcStamp(std::int64_t epochMs) {
  epochMs = std::max<std::int64_t>(epochMs, 0);
  const std::int64_t day = floorDiv(epochMs, kDayMs);
  // secs is the second within the day, 0 to 86399. For example, epochMs 90'061'000 is day 1 with
  // secs 3661, written "T010101Z".
  const std::int64_t secs = (epochMs - day * kDayMs) / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "T%02d%02d%02dZ", static_cast<int>(secs / 3600),
                static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return dateValue(day) + buf;
}

// When the record last changed, for DTSTAMP.
std::int64_t stampOf(const Json& record) {
  // updated_at wins, then created_at. A record with neither is stamped at the epoch, so the stamp
  // still depends only on the record.
  if (auto t = store::epochMs(store::field(record, "updated_at"))) return *t;
  if (auto t = store::epochMs(store::field(record, "created_at"))) return *t;
  return 0;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ';':
        out += "\\;";
        break;
      case ',':
        out += "\\,";
        break;
      case '\r':
        // A CR LF pair is one break: the LF is skipped so it does not add a second "\n".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default: {
        const auto u = static_cast<unsigned char>(c);
        // Other C0 control characters and DEL are dropped without a trace; TAB passes through
        // unchanged.
        if ((u < 0x20 && c != '\t') || u == 0x7f) break;
        out += c;
      }
    }
  }
}

void appendFolded(std::string& out, std::string_view line) {
  // A line that fits is written unchanged; only longer lines are cut.
  if (line.size() <= kMaxLineOctets) {
    out.append(line).append("\r\n");
    return;
  }
  const auto continuation = [&](std::size_t i) {
    // True for a UTF-8 continuation octet, one of the form 10xxxxxx.
    return (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
  };
  std::size_t pos = 0;
  bool first = true;
  for (;;) {
    // Each piece after the first begins with the folding space, which takes one of its
    // kMaxLineOctets octets.
    const std::size_t budget = first ? kMaxLineOctets : kMaxLineOctets - 1;
    // The space is written before the fit check, so the last piece written after the loop gets its
    // space too.
    if (!first) out += ' ';
    if (line.size() - pos <= budget) break;
    std::size_t cut = pos + budget;
    // Back to the first octet of a character; a UTF-8 sequence has at most three continuations,
    // so only text that is no UTF-8 goes further back, and it is cut where the budget ends.
    while (cut > pos && continuation(cut)) --cut;
    if (cut == pos) cut = pos + budget;
    out.append(line.substr(pos, cut - pos)).append("\r\n");
    pos = cut;
    first = false;
  }
  // The remainder fits the current budget and ends the content line with its CRLF.
  out.append(line.substr(pos)).append("\r\n");
}

// Writes content lines straight into the file, through buffers it reuses: a feed of ten
// thousand events writes over a hundred thousand lines.
class Writer {
 public:
  // out_ is a reference, so the Writer must not outlive the string it writes into.
  explicit Writer(std::string& out) : out_(out) {}

  void line(std::string_view name, std::string_view value) {
    line_.assign(name).append(":").append(value);
    appendFolded(out_, line_);
  }
  // The value is escaped into escaped_ and then passed to line, which fills the separate buffer
  // line_, so the view it reads is never overwritten mid-copy.
  void text(std::string_view name, std::string_view value) {
    escaped_.clear();
    appendEscaped(escaped_, value);
    line(name, escaped_);
  }

 private:
  std::string& out_;
  // line_ and escaped_ are scratch buffers kept between calls, so each line reuses their capacity
  // instead of allocating again.
  std::string line_;
  std::string escaped_;
};

// Every event opens with these three lines. The UID joins the record kind and id and goes through
// text, so any comma or semicolon in the id is escaped.
void beginEvent(Writer& w, std::string_view kind, const Json& record) {
  w.line("BEGIN", "VEVENT");
  w.text("UID", std::string(kind) + "-" + textOf(record, "id") + "@tessaly");
  w.line("DTSTAMP", utcStamp(stampOf(record)));
}

// The RRULE value of a task's repeat rule; empty when the rule has none.
std::string taskRule(std::string_view rule) {
  if (rule == "daily") return "FREQ=DAILY";
  if (rule == "weekly") return "FREQ=WEEKLY";
  if (rule == "monthly") return "FREQ=MONTHLY";
  if (rule == "yearly") return "FREQ=YEARLY";
  // Any other text goes to calendar::parseCustomRule, and text it cannot parse gives no rule.
  const auto custom = calendar::parseCustomRule(rule);
  if (!custom) return {};
  using Kind = calendar::RecurrenceRule::Kind;
  if (custom->kind == Kind::MonthlyLast) return "FREQ=MONTHLY;BYMONTHDAY=-1";
  if (custom->kind == Kind::EveryNDays) return "FREQ=DAILY;INTERVAL=" + std::to_string(custom->n);
  if (custom->kind == Kind::YearlyNthWeek) {
    static constexpr const char* kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    // weekday counts Monday as 1, so (7 - 1) % 7 picks "SU". For example, "yearly_nth_week:6-3-7"
    // becomes BYMONTH=6;BYDAY=3SU.
    return "FREQ=YEARLY;BYMONTH=" + std::to_string(custom->month) +
           ";BYDAY=" + std::to_string(custom->week) + kDays[(custom->weekday - 1) % 7];
  }
  // Lunar dates and the statutory working days follow no rule RFC 5545 can state.
  return {};
}

// Returns false and writes nothing for non-objects, deleted records and dates that do not split
// into a real day.
bool writeTask(Writer& w, const Json& task) {
  if (!task.is_object() || sync::isDeleted(task)) return false;
  const auto date = calendar::splitDateKey(textOf(task, "date"));
  if (!date) return false;
  const std::int64_t day = calendar::daysFromCivil(*date);
  const std::string time = textOf(task, "time");

  std::string rule;
  const std::string recurrence = textOf(task, "recurrence");
  // A finished task gets no rule and shows as its current day alone.
  if (!recurrence.empty() && !store::truthy(store::field(task, "finished"))) {
    rule = taskRule(recurrence);
    // A count only extends a rule that exists. A count below 1 or above a million drops the rule
    // entirely, and a fraction rounds up: 2.5 gives COUNT=3.
    if (const auto count = store::number(store::field(task, "count")); count && !rule.empty()) {
      // The occurrences left, the current one included; none left means it repeats no more.
      if (*count < 1 || *count > 1e6)
        rule.clear();
      else
        rule += ";COUNT=" + std::to_string(static_cast<long>(std::ceil(*count)));
    }
  }

  beginEvent(w, "task", task);
  // A valid "HH:MM" gives a zoned start lasting kTimedTaskMinutes. Anything else, "9:30" included,
  // gives an all-day event whose exclusive DTEND is the next day.
  if (modules::isClockTime(time)) {
    w.line("DTSTART;TZID=" + std::string(kTimeZone), dateValue(day) + "T" + timeValue(time));
    w.line("DURATION", "PT" + std::to_string(kTimedTaskMinutes) + "M");
  } else {
    w.line("DTSTART;VALUE=DATE", dateValue(day));
    w.line("DTEND;VALUE=DATE", dateValue(day + 1));
  }
  if (!rule.empty()) w.line("RRULE", rule);
  // The check mark goes only on tasks without a rule, since completion marks one occurrence, not
  // the series.
  const bool done = rule.empty() && store::truthy(store::field(task, "completed"));
  w.text("SUMMARY", (done ? "✓ " : "") + textOf(task, "content"));

  std::string description;
  if (const Json& subtasks = store::field(task, "subtasks"); subtasks.is_array()) {
    // Subtasks lacking string text are skipped. The others become ☑ or ☐ lines joined by newlines,
    // which text later escapes as "\n".
    for (const Json& s : subtasks) {
      if (!s.is_object() || !store::field(s, "text").is_string()) continue;
      if (!description.empty()) description += '\n';
      description += store::truthy(store::field(s, "done")) ? "☑ " : "☐ ";
      description += textOf(s, "text");
    }
  }
  if (!description.empty()) w.text("DESCRIPTION", description);

  std::string categories;
  if (const Json& tags = store::field(task, "tags"); tags.is_array()) {
    for (const Json& t : tags) {
      // Each tag is escaped on its own and the tags are joined with bare commas, so commas inside
      // a tag stay escaped while the separators stay list separators. This is why CATEGORIES goes
      // through line, not text.
      if (!t.is_string() || t.get_ref<const std::string&>().empty()) continue;
      if (!categories.empty()) categories += ',';
      categories += escapeText(t.get_ref<const std::string&>());
    }
  }
  if (!categories.empty()) w.line("CATEGORIES", categories);

  // high, medium and low map to 1, 5 and 9; any other value writes no PRIORITY.
  const std::string priority = textOf(task, "priority");
  if (priority == "high") w.line("PRIORITY", "1");
  if (priority == "medium") w.line("PRIORITY", "5");
  if (priority == "low") w.line("PRIORITY", "9");
  // TRANSPARENT keeps these events from counting as busy time.
  w.line("TRANSP", "TRANSPARENT");
  w.line("END", "VEVENT");
  return true;
}

bool writeCountdown(Writer& w, const Json& record,
                    const std::optional<calendar::CivilDate>& today) {
  // Without a today no milestone can be counted, so every countdown is left out when the input's
  // today is not a date key.
  if (!today || !record.is_object() || sync::isDeleted(record)) return false;
  const countdowns::Anniversary a = countdowns::readAnniversary(record);
  // nextHitDate picks the milestone day counted from today; when it finds none, the record gives
  // no event.
  const auto hit = countdowns::nextHitDate(a, *today);
  if (!hit) return false;
  const std::int64_t hitDay = calendar::daysFromCivil(*hit);

  // An empty title falls back to the fixed label "倒数日".
  std::string summary = a.title.empty() ? "倒数日" : a.title;
  // Labels are added only when the hit is not the target day itself. The first follows " · " and
  // later ones follow "、", as in "入职 · 12 个月纪念、1 周年".
  if (hitDay != a.targetDay) {
    const auto labels = countdowns::milestoneLabels(a, *hit);
    for (std::size_t i = 0; i < labels.size(); ++i) summary += (i == 0 ? " · " : "、") + labels[i];
  }
  beginEvent(w, "countdown", record);
  w.line("DTSTART;VALUE=DATE", dateValue(hitDay));
  w.line("DTEND;VALUE=DATE", dateValue(hitDay + 1));
  w.text("SUMMARY", summary);
  w.text("DESCRIPTION", countdowns::dateLine(a));
  w.text("CATEGORIES", a.category->label);
  w.line("TRANSP", "TRANSPARENT");
  w.line("END", "VEVENT");
  return true;
}

struct CourseTimes {
  std::string start;
  std::string end;
};

// The course's own times, else its period's; absent when neither is a valid pair.
std::optional<CourseTimes> courseTimesOf(const Json& course, const modules::CourseKey& key,
                                         const modules::TermConfig& config) {
  // The course's own times are tried first. Failing that, the period's pair is used when the
  // period is in range and its times are valid.
  CourseTimes own{textOf(course, "start_time"), textOf(course, "end_time")};
  if (modules::courseTimes(own.start, own.end) == modules::CourseTimes::Valid) return own;
  // period is 1-based, so periods[period - 1] is only read when period lies in 1..periods.size().
  if (key.period < 1 || static_cast<std::size_t>(key.period) > config.periods.size())
    return std::nullopt;
  const auto& p = config.periods[static_cast<std::size_t>(key.period - 1)];
  if (modules::courseTimes(p.start, p.end) != modules::CourseTimes::Valid) return std::nullopt;
  return CourseTimes{p.start, p.end};
}

bool writeCourse(Writer& w, const Json& course, const modules::TermConfig& config,
                 const std::optional<calendar::CivilDate>& today, bool& usesToday) {
  if (!course.is_object() || sync::isDeleted(course)) return false;
  const modules::CourseKey key = modules::courseKey(course);
  if (!key.placed()) return false;
  const auto times = courseTimesOf(course, key, config);
  if (!times) return false;

  // The weekly slots the RRULE walks, and whether they end.
  std::vector<std::int64_t> slots;
  // bounded is true only with a term, which gives the rule an UNTIL and lets a course with no kept
  // slot be dropped.
  bool bounded = false;
  // Without a term there are no week numbers, so odd and even courses run every week too.
  int step = 1;
  // With a term start, the slots fall on the course's weekday in every step-th week, from the
  // first week of the pattern up to termWeeks.
  if (const auto start = calendar::splitDateKey(config.termStart)) {
    bounded = true;
    if (key.pattern != modules::WeekPattern::All) step = 2;
    const std::int64_t startDay = calendar::daysFromCivil(*start);
    const std::int64_t monday = startDay - (calendar::isoWeekday(startDay) - 1);
    // Even courses start in week 2, and with a step of 2 they then take weeks 4, 6 and so on.
    const int firstWeek = key.pattern == modules::WeekPattern::Even ? 2 : 1;
    // Week w's slot is monday + (w - 1) * 7 + weekday - 1. For a term starting Monday 2025-09-01,
    // week 1's Wednesday is monday + 2, which is 2025-09-03.
    for (int week = firstWeek; week <= config.termWeeks; week += step)
      slots.push_back(monday + (week - 1) * 7 + key.weekday - 1);
  } else {
    // Without a term, the first slot and the horizon come from today, so a missing today leaves
    // the course out; otherwise the feed is marked as depending on today.
    if (!today) return false;
    usesToday = true;
    std::int64_t from = calendar::daysFromCivil(*today);
    // A created_at, when present, replaces today as the starting day, taken as a Shanghai day.
    if (auto t = store::epochMs(store::field(course, "created_at"))) from = shanghaiDay(*t);
    // This moves forward 0 to 6 days to the course's weekday. From a Wednesday (3) to a Monday (1)
    // is (1 - 3 + 7) % 7 = 5 days, so 2025-11-05 gives 2025-11-10.
    from += (key.weekday - calendar::isoWeekday(from) + 7) % 7;
    // EXDATEs reach the last day of the year after today's, though the rule itself is open-ended.
    const std::int64_t horizon = calendar::daysFromCivil(today->year + 1, 12, 31);
    slots.push_back(from);
    for (std::int64_t d = from + 7; d <= horizon; d += 7) slots.push_back(d);
  }
  // Only the term branch can leave this empty, when termWeeks is below the first week, for example
  // an even course in a one-week term.
  if (slots.empty()) return false;

  std::vector<std::string> keys;
  keys.reserve(slots.size());
  for (const auto d : slots) keys.push_back(calendar::toDateKey(d));
  // coursesOnDays lists, for each day key, the courses the timetable shows on that day; an empty
  // entry is a day off for this course.
  const auto runs = modules::coursesOnDays(keys, {key}, config);
  std::string exdates;
  std::size_t kept = 0;
  const std::string startTime = timeValue(times->start);
  // Days shown are counted. Each other slot becomes an EXDATE at the course's local start time,
  // joined by commas.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!runs[i].empty()) {
      ++kept;
      continue;
    }
    if (!exdates.empty()) exdates += ',';
    exdates += dateValue(slots[i]) + "T" + startTime;
  }
  // A bounded course the timetable never shows is left out; an open-ended one is written even when
  // every slot is excluded.
  if (bounded && kept == 0) return false;

  const std::string tz = ";TZID=" + std::string(kTimeZone);
  beginEvent(w, "course", course);
  // DTSTART is the first slot even when that slot is itself excluded, in which case the EXDATE
  // removes it.
  w.line("DTSTART" + tz, dateValue(slots.front()) + "T" + startTime);
  w.line("DTEND" + tz, dateValue(slots.front()) + "T" + timeValue(times->end));
  std::string rule = "FREQ=WEEKLY";
  if (step == 2) rule += ";INTERVAL=2";
  if (bounded) {
    // UNTIL is in UTC when DTSTART has a zone: the last slot's start, which it includes.
    const std::int64_t lastStart =
        slots.back() * kDayMs + minutesOf(times->start) * 60'000 - kShanghaiOffsetMs;
    // For a last slot of 2025-12-24 starting at 08:00, the value is day * kDayMs + 480 * 60'000 -
    // 8 h. That is midnight UTC, so the rule gets UNTIL=20251224T000000Z.
    rule += ";UNTIL=" + utcStamp(lastStart);
  }
  w.line("RRULE", rule);
  // The EXDATEs carry the same TZID and time as DTSTART, so each one matches a generated start
  // exactly.
  if (!exdates.empty()) w.line("EXDATE" + tz, exdates);
  w.text("SUMMARY", textOf(course, "name"));
  if (const std::string location = textOf(course, "location"); !location.empty())
    w.text("LOCATION", location);

  std::string description;
  const std::size_t period = static_cast<std::size_t>(key.period);
  const std::string periodName =
      period <= config.periods.size() ? config.periods[period - 1].name : std::string();
  // Without a period name the description reads "第N节"; the week pattern and the teacher line are
  // appended after it.
  description = periodName.empty() ? "第" + std::to_string(period) + "节" : periodName;
  if (key.pattern == modules::WeekPattern::Odd) description += " · 单周";
  if (key.pattern == modules::WeekPattern::Even) description += " · 双周";
  if (const std::string teacher = textOf(course, "teacher"); !teacher.empty())
    description += "\n教师：" + teacher;
  w.text("DESCRIPTION", description);
  w.line("END", "VEVENT");
  return true;
}

}  // namespace

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  appendEscaped(out, text);
  return out;
}

std::string foldLine(std::string_view line) {
  std::string out;
  // Reserves about three extra octets, a CRLF and a space, per 40 octets of line, more than
  // folding at 75 needs.
  out.reserve(line.size() + line.size() / 40 * 3 + 2);
  appendFolded(out, line);
  return out;
}

// The fixed +8 h shift comes before flooring, so a moment at 16:00 UTC already falls on the next
// Shanghai day.
std::int64_t shanghaiDay(std::int64_t epochMs) {
  return floorDiv(epochMs + kShanghaiOffsetMs, kDayMs);
}

Feed buildFeed(const FeedInput& input) {
  Feed feed;
  std::string& out = feed.text;
  // A rough size guess of about 400 octets per task or countdown and 600 per course, so the string
  // rarely has to grow.
  out.reserve(512 + 400 * (input.tasks.size() + input.anniversaries.size()) +
              600 * input.courses.size());
  // Every line below goes through this one Writer into feed.text.
  Writer w(out);
  w.line("BEGIN", "VCALENDAR");
  w.line("VERSION", "2.0");
  w.line("PRODID", "-//Tessaly//Calendar Feed//ZH");
  w.line("CALSCALE", "GREGORIAN");
  w.text("X-WR-CALNAME", input.name);
  w.text("NAME", input.name);
  w.line("X-WR-TIMEZONE", kTimeZone);
  w.line("REFRESH-INTERVAL;VALUE=DURATION", "PT1H");
  w.line("X-PUBLISHED-TTL", "PT1H");
  // One STANDARD rule at +0800 in both directions defines the TZID that the zoned DTSTART, DTEND
  // and EXDATE lines refer to.
  w.line("BEGIN", "VTIMEZONE");
  w.line("TZID", kTimeZone);
  w.line("X-LIC-LOCATION", kTimeZone);
  w.line("BEGIN", "STANDARD");
  w.line("DTSTART", "19700101T000000");
  w.line("TZOFFSETFROM", "+0800");
  w.line("TZOFFSETTO", "+0800");
  w.line("TZNAME", "CST");
  w.line("END", "STANDARD");
  w.line("END", "VTIMEZONE");

  // A today that is not a date key becomes nullopt, which drops every countdown and every
  // term-less course.
  const auto today = calendar::splitDateKey(input.today);
  // The bool adds as 0 or 1, so events counts only what was written.
  for (const Json& t : input.tasks) feed.events += writeTask(w, t);
  for (const Json& a : input.anniversaries) {
    // Any written countdown makes the feed depend on today.
    if (writeCountdown(w, a, today)) {
      ++feed.events;
      feed.usesToday = true;
    }
  }
  const modules::TermConfig config = modules::termConfigOf(input.classConfig);
  for (const Json& c : input.courses)
    feed.events += writeCourse(w, c, config, today, feed.usesToday);
  w.line("END", "VCALENDAR");
  return feed;
}

}  // namespace tessaly::feed
