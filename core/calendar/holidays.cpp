/*
 * Reads, writes and serves the statutory holiday table. readHolidayTable turns the line-based text
 * into a year set, a map of rest days and a set of working days, and refuses the whole text at the
 * first broken rule. holidayTableText writes a table back out in that form. One process-wide Store
 * holds the table in use behind a mutex; it builds the table lazily from the compiled-in text, and
 * installHolidayTable swaps in only a strictly newer version. Readers copy the shared_ptr under
 * the lock and read without it, so a later swap never changes a table a reader already holds.
 */
#include "calendar/holidays.h"

#include <charconv>
#include <mutex>

#include "calendar/date_key.h"

namespace tessaly::calendar {
namespace {

constexpr std::string_view kBuiltIn =
#include "calendar/holiday_table.inc"
    ;

// A range may cover at most 31 days (last minus first below 31). holidayTableText splits longer
// runs at the same length, so its output reads back.
constexpr std::int64_t kLongestRange = 31;
constexpr std::size_t kLongestName = 120;

std::optional<std::int64_t> readInteger(std::string_view text) {
  std::int64_t value = 0;
  // Refusing more than 12 characters keeps the value well inside int64. from_chars also refuses a
  // leading '+' or blank, and the end check refuses trailing text such as "10a".
  if (text.empty() || text.size() > 12) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> readDay(std::string_view key) {
  const auto d = splitDateKey(key);
  if (!d) return std::nullopt;
  return daysFromCivil(*d);
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  // Any byte at or below a blank, and DEL, is refused. Bytes of 0x80 and above pass, so UTF-8
  // names such as 国庆节·中秋 are kept.
  for (unsigned char c : name)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

// The next word of `line` after `pos`, separated by single blanks.
std::string_view word(std::string_view line, std::size_t& pos) {
  // When no blank is left, find returns npos and min turns it into the line's end. Two blanks in a
  // row give an empty word, which then fails as an unknown keyword or a bad number.
  const std::size_t end = std::min(line.find(' ', pos), line.size());
  const std::string_view w = line.substr(pos, end - pos);
  // pos steps over the single blank after the word, so pos equal to line.size() afterwards means
  // no words are left. Callers use that test to refuse trailing text.
  pos = end < line.size() ? end + 1 : end;
  return w;
}

class Store {
 public:
  std::shared_ptr<const HolidayTable> current() {
    std::lock_guard lock(mutex_);
    // The table is built on first use and under the lock, so concurrent first callers build it
    // only once.
    if (!table_) table_ = std::make_shared<const HolidayTable>(builtIn());
    return table_;
  }

  void restore() {
    std::lock_guard lock(mutex_);
    table_ = std::make_shared<const HolidayTable>(builtIn());
  }

  bool replaceIfNewer(HolidayTable table) {
    std::lock_guard lock(mutex_);
    // Before any table is built, the built-in version is the one to beat. An equal version is
    // refused, so installing the same text again reports NotNewer.
    const std::int64_t current = table_ ? table_->version : builtIn().version;
    if (table.version <= current) return false;
    table_ = std::make_shared<const HolidayTable>(std::move(table));
    return true;
  }

 private:
  static HolidayTable builtIn() {
    auto read = readHolidayTable(kBuiltIn);
    // The built-in text is generated and checked by the tests; a fault here is a build fault.
    if (auto* t = std::get_if<HolidayTable>(&read)) return std::move(*t);
    // An unreadable built-in text gives an empty table of version 0: no marks, and Monday to
    // Friday as working days.
    return {};
  }

  std::mutex mutex_;  // guards table_
  std::shared_ptr<const HolidayTable> table_;
};

Store& store() {
  static Store s;
  return s;
}

}  // namespace

std::variant<HolidayTable, HolidayTableError> readHolidayTable(std::string_view text) {
  HolidayTable table;
  int lineNo = 0;
  int year = 0;
  bool sawVersion = false;
  std::size_t start = 0;
  const auto fail = [&](std::string message) {
    return HolidayTableError{lineNo, std::move(message)};
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A last line without LF ends at text.size(), and start moves past the end, which ends the
    // loop. A trailing LF adds no extra line.
    start = end + 1;
    ++lineNo;
    // Dropping one trailing CR makes CR LF text read the same as LF text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNo == 1) {
      if (line != "tessaly-holidays 1") return fail("not a holiday table");
      continue;
    }
    if (line.empty()) continue;
    std::size_t pos = 0;
    const std::string_view keyword = word(line, pos);
    if (keyword == "version") {
      const auto v = readInteger(word(line, pos));
      // A second version line, a value of zero or below, or anything after the number refuses the
      // table.
      if (sawVersion || !v || *v <= 0 || pos != line.size()) return fail("bad version line");
      table.version = *v;
      sawVersion = true;
    } else if (keyword == "year") {
      const auto y = readInteger(word(line, pos));
      if (!y || *y < 1900 || *y > 9999 || pos != line.size()) return fail("bad year line");
      // year starts at 0, so the first year line always passes. Every later one must be strictly
      // larger, which also refuses a repeated year.
      if (*y <= year) return fail("years must increase");
      year = static_cast<int>(*y);
      table.years.insert(year);
    } else if (keyword == "rest" || keyword == "work") {
      if (year == 0) return fail("an entry before the first year");
      const auto first = readDay(word(line, pos));
      if (!first || civilFromDays(*first).year != year) return fail("bad or foreign date");
      if (keyword == "work") {
        if (pos != line.size()) return fail("bad working day line");
        // A working day may not already be a rest day or be listed twice. A rest range read later
        // is checked against work in the loop below, so the order of lines does not matter for
        // this rule.
        if (table.rest.contains(*first) || !table.work.insert(*first).second)
          return fail("a day listed twice");
        continue;
      }
      const auto last = readDay(word(line, pos));
      if (!last || *last < *first || *last - *first >= kLongestRange) return fail("bad range");
      // The name is the rest of the line after the second date; validName refuses blanks, so a
      // name is a single word.
      const std::string_view name = line.substr(pos);
      if (pos == line.size() || !validName(name)) return fail("bad holiday name");
      for (std::int64_t d = *first; d <= *last; ++d)
        if (table.work.contains(d) || !table.rest.emplace(d, std::string(name)).second)
          return fail("a day listed twice");
    } else {
      return fail("unknown line");
    }
  }
  // lineNo is 0 only for empty text. A text holding only the format line fails on the missing
  // version instead.
  if (lineNo == 0) return HolidayTableError{0, "empty text"};
  if (!sawVersion) return HolidayTableError{0, "no version line"};
  return table;
}

std::string holidayTableText(const HolidayTable& table) {
  std::string out = "tessaly-holidays 1\nversion " + std::to_string(table.version) + "\n";
  for (int year : table.years) {
    out += "year " + std::to_string(year) + "\n";
    const std::int64_t from = daysFromCivil(year, 1, 1);
    const std::int64_t to = daysFromCivil(year + 1, 1, 1);
    // Ranges that start in this year, rebuilt from consecutive days of one name.
    for (auto it = table.rest.lower_bound(from); it != table.rest.end() && it->first < to;) {
      auto last = it;
      while (std::next(last) != table.rest.end() && std::next(last)->first == last->first + 1 &&
             std::next(last)->second == it->second && std::next(last)->first - it->first < 31)
        ++last;
      out +=
          "rest " + toDateKey(it->first) + " " + toDateKey(last->first) + " " + it->second + "\n";
      it = std::next(last);
    }
    for (auto it = table.work.lower_bound(from); it != table.work.end() && *it < to; ++it)
      out += "work " + toDateKey(*it) + "\n";
  }
  return out;
}

std::shared_ptr<const HolidayTable> currentHolidayTable() {
  return store().current();
}

std::string_view builtInHolidayTableText() {
  return kBuiltIn;
}

std::variant<HolidayInstall, HolidayTableError> installHolidayTable(std::string_view text) {
  auto read = readHolidayTable(text);
  if (auto* error = std::get_if<HolidayTableError>(&read)) return *error;
  // Only text that reads without error reaches the store, and the table is moved out of the
  // variant into it.
  return store().replaceIfNewer(std::get<HolidayTable>(std::move(read))) ? HolidayInstall::Installed
                                                                         : HolidayInstall::NotNewer;
}

void restoreBuiltInHolidayTable() {
  store().restore();
}

std::optional<HolidayMark> holidayMark(std::string_view dateKey) {
  const auto day = readDay(dateKey);
  if (!day) return std::nullopt;
  // The shared_ptr copy keeps this table alive even if another thread installs a new one
  // meanwhile.
  const auto table = currentHolidayTable();
  if (auto r = table->rest.find(*day); r != table->rest.end())
    return HolidayMark{"rest", r->second};
  if (table->work.contains(*day)) return HolidayMark{"work", "补班"};
  return std::nullopt;
}

bool holidayYearKnown(int year) {
  return currentHolidayTable()->years.contains(year);
}

bool isWorkingDay(const CivilDate& date) {
  const std::int64_t day = daysFromCivil(date);
  const auto table = currentHolidayTable();
  if (table->work.contains(day)) return true;
  if (table->rest.contains(day)) return false;
  // isoWeekday numbers Monday 1, so 1 to 5 are Monday to Friday. A day with no mark, including
  // every day of a year the table lacks, falls through to this.
  return isoWeekday(day) <= 5;
}

}  // namespace tessaly::calendar
