/*
 * Turns a line of typed Chinese into task drafts, and sums up a week of records. splitClauses cuts
 * the text at marks, then at joiners where both sides read as tasks, and merges pieces without a
 * title into their neighbours. parseTasks reads each clause with readClause, which layers
 * parseSmartInput, takeHashTags and the priority words, and carries the last date found on to
 * later clauses. readParsedTasks checks a JSON task list before use. weekFigures counts today's
 * Monday-to-Sunday week, and weeklySummary writes the result as Markdown.
 */
#include "modules/assistant.h"

#include <algorithm>
#include <map>

#include "calendar/date_key.h"
#include "input/smart_input.h"
#include "input/text.h"

namespace tessaly::assistant {
namespace {

using Json = nlohmann::ordered_json;

// These marks always end a clause. The ASCII comma and full stop are handled apart in cutAtMarks,
// so that numbers such as 3.5 stay whole.
constexpr std::string_view kClauseMarks[] = {"，", "。", "；", "！", "？",
                                             ";",  "!",  "?",  "\n", "\r"};
// Longest first, so 然后 is never read as something shorter.
constexpr std::string_view kJoiners[] = {"然后", "还有", "和", "再"};
// Only these joiners are stripped from the front of a title; a leading 和 or 再 stays in the text.
constexpr std::string_view kLeadingJoiners[] = {"然后", "还有"};
constexpr std::string_view kLeadingFillers[] = {"之前", "以前"};

// The verbs a task usually starts with. A joiner is taken for "and then" only before one of
// them (or before a date or time), so "买牛奶和面包" stays one task.
constexpr std::string_view kActionVerbs[] = {
    "整理", "准备", "联系", "参加", "提交", "完成", "处理", "安排", "讨论", "预约", "复习", "学习",
    "检查", "收拾", "报名", "缴费", "记得", "打扫", "回复", "确认", "购买", "预订", "出发", "面试",
    "锻炼", "健身", "散步", "上课", "上班", "开会", "见",   "买",   "写",   "交",   "开",   "看",
    "做",   "打",   "去",   "发",   "取",   "寄",   "洗",   "修",   "读",   "背",   "练",   "跑",
    "订",   "约",   "还",   "送",   "接",   "带",   "找",   "问",   "学",   "吃",   "拿",   "签",
    "填",   "查",   "改",   "装",   "搬",   "回",   "聊",   "给",   "请",   "陪",   "遛",   "喂",
    "剪",   "退",   "换",   "充",   "存",   "领",   "办",   "拜",   "称",   "备",
};

// A word that sets a task's priority wherever it appears in the clause, together with the priority
// it sets.
struct PriorityWord {
  std::string_view word;
  std::string_view priority;
};
// The negated words come before the words they contain (不紧急 before 紧急).
constexpr PriorityWord kPriorityWords[] = {
    {"不紧急", "low"},    {"不重要", "low"},    {"不着急", "low"},      {"不急", "low"},
    {"低优先级", "low"},  {"优先级低", "low"},  {"中优先级", "medium"}, {"优先级中", "medium"},
    {"高优先级", "high"}, {"优先级高", "high"}, {"紧急", "high"},       {"加急", "high"},
    {"很重要", "high"},   {"重要", "high"},
};

// Marks left over around a title once its words are taken out.
constexpr std::string_view kEdgeMarks[] = {"，", "。", "；", "：", "！", "？", "、", "～", "—",
                                           ",",  ".",  ";",  ":",  "!",  "?",  "~",  "-"};
// Brackets left empty once their words are taken out: "写周报（紧急）" loses 紧急 to the priority words and
// then its （）. Every copy is removed.
constexpr std::string_view kEmptyBrackets[] = {"（）", "()", "【】", "[]"};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Byte length of the character at `pos`; 1 for a byte that starts no complete UTF-8 character,
// so that a mark or joiner right after a broken byte is still seen.
std::size_t step(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  const std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 1;
  // A character that would run past the end counts as one byte, so the scan still advances and
  // stays inside the text.
  if (pos + n > text.size()) return 1;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  return n;
}

// Repeats until a whole pass changes nothing, because removing one mark can expose a blank or
// another mark. Example: " ，写周报。 " loses its blanks, then ， and 。, and becomes "写周报".
std::string trimEdges(std::string text) {
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    const std::string_view t = input::trimSpaces(text);
    if (t.size() != text.size()) {
      text = std::string(t);
      changed = true;
    }
    for (std::string_view m : kEdgeMarks) {
      if (startsWith(text, m)) {
        text.erase(0, m.size());
        changed = true;
      }
      if (endsWith(text, m)) {
        text.erase(text.size() - m.size());
        changed = true;
      }
    }
  }
  return text;
}

// A missing date means the clause named none; time and priority are empty strings when missing;
// content is what is left once everything else is taken out.
struct ClauseRead {
  std::optional<std::string> date;
  std::string time;
  std::string priority;
  std::vector<std::string> tags;
  std::string content;
};

ClauseRead readClause(std::string_view clause, const calendar::CivilDate& today) {
  ClauseRead out;
  const input::SmartInput smart = input::parseSmartInput(clause, today);
  // When parseSmartInput finds nothing it returns the text untouched. The text is collapsed here
  // so that it takes the same form as a found result.
  std::string text = smart.found() ? smart.text : input::collapseSpaces(clause);
  out.date = smart.date;
  if (smart.rule && !smart.date) out.date = calendar::toDateKey(today);  // 每天: from today on
  if (smart.time) out.time = *smart.time;

  // takeHashTags is absent for malformed UTF-8; in that case, and when no tag is found, the text
  // is kept as it was.
  if (auto tags = input::takeHashTags(text, kMaxTags); tags && !tags->tags.empty()) {
    out.tags = std::move(tags->tags);
    text = std::move(tags->text);
  }
  // Only the first word in list order is taken, and only its first occurrence is removed. So "紧急
  // 重要" gives high and leaves 重要 in the title.
  for (const PriorityWord& p : kPriorityWords) {
    const std::size_t at = text.find(p.word);
    if (at == std::string::npos) continue;
    out.priority = std::string(p.priority);
    text.erase(at, p.word.size());
    break;
  }
  for (std::string_view b : kEmptyBrackets) {
    for (std::size_t at = text.find(b); at != std::string::npos; at = text.find(b))
      text.erase(at, b.size());
  }
  text = trimEdges(input::collapseSpaces(text));
  // Repeats because removing one word can uncover another. "然后之前交报告" loses 然后, and then 之前 on the
  // next pass.
  for (bool again = true; again;) {
    again = false;
    for (std::string_view w : kLeadingFillers) {
      if (startsWith(text, w)) {
        text = trimEdges(text.substr(w.size()));
        again = true;
      }
    }
    for (std::string_view w : kLeadingJoiners) {
      if (startsWith(text, w)) {
        text = trimEdges(text.substr(w.size()));
        again = true;
      }
    }
  }
  out.content = std::string(input::cutToCharacters(text, kMaxContentCharacters));
  return out;
}

// A clause has a title when something is left after its date, time, tags and priority words are
// taken out. "明天下午3点" has none.
bool hasTitle(std::string_view clause, const calendar::CivilDate& today) {
  return !readClause(clause, today).content.empty();
}

// Whether the text after a joiner is an action of its own.
bool isAction(std::string_view text, const calendar::CivilDate& today) {
  const ClauseRead r = readClause(text, today);
  if (r.content.empty()) return false;
  // parseSmartInput is called directly because readClause fills in today's date for a bare daily
  // rule. A rule alone does not make the text an action.
  const input::SmartInput smart = input::parseSmartInput(text, today);
  if (smart.date || smart.time) return true;
  // Otherwise the title must start with a verb. In 买牛奶和面包 the text after 和 is 面包, which starts
  // with none of them, so it stays one task.
  for (std::string_view v : kActionVerbs)
    if (startsWith(r.content, v)) return true;
  return false;
}

// Cuts at the marks of rule 1.
std::vector<std::string> cutAtMarks(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t cut = 0;
    for (std::string_view m : kClauseMarks) {
      if (startsWith(text.substr(pos), m)) {
        cut = m.size();
        break;
      }
    }
    // An ASCII comma or full stop between two digits belongs to a number (3.5, 1,000) and does not
    // cut.
    if (cut == 0 && (text[pos] == ',' || text[pos] == '.')) {
      const bool inNumber =
          pos > 0 && isDigit(text[pos - 1]) && pos + 1 < text.size() && isDigit(text[pos + 1]);
      if (!inNumber) cut = 1;
    }
    if (cut > 0) {
      // The mark itself is dropped. Empty pieces between adjacent marks are kept here, and
      // splitClauses skips them.
      pieces.emplace_back(text.substr(start, pos - start));
      pos += cut;
      start = pos;
    } else {
      pos += step(text, pos);
    }
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// Cuts one piece at the joiners of rule 2.
std::vector<std::string> cutAtJoiners(std::string_view piece, const calendar::CivilDate& today) {
  struct Hit {
    std::size_t at, size;
  };
  std::vector<Hit> hits;
  // Every joiner position is collected first. Each match is skipped whole, so no joiner is ever
  // found inside another.
  for (std::size_t pos = 0; pos < piece.size();) {
    std::size_t size = 0;
    for (std::string_view j : kJoiners) {
      if (startsWith(piece.substr(pos), j)) {
        size = j.size();
        break;
      }
    }
    if (size > 0) {
      hits.push_back({pos, size});
      pos += size;
    } else {
      pos += step(piece, pos);
    }
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  // A joiner cuts only when the text since the last cut has a title and the text up to the next
  // joiner is an action; otherwise the next joiner is tested against a longer before. Example:
  // 买牛奶和面包然后开会 does not cut at 和, because 面包 is no action, but it cuts at 然后 and gives 买牛奶和面包 and
  // 开会. The joiner itself is dropped.
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const std::size_t afterStart = hits[i].at + hits[i].size;
    const std::size_t afterEnd = i + 1 < hits.size() ? hits[i + 1].at : piece.size();
    const std::string_view before = piece.substr(start, hits[i].at - start);
    const std::string_view after = piece.substr(afterStart, afterEnd - afterStart);
    if (hasTitle(before, today) && isAction(after, today)) {
      out.emplace_back(before);
      start = afterStart;
    }
  }
  out.emplace_back(piece.substr(start));
  return out;
}

bool isBlank(std::string_view text) {
  return input::trimSpaces(text).empty();
}

std::int64_t mondayOf(std::int64_t day) {
  // The step back is (dayOfWeek + 6) % 7 days, always 0 to 6.
  return day - (calendar::dayOfWeek(day) + 6) % 7;
}

// deleted_at marks the record deleted unless it is missing, null, 0, an empty string or false. An
// array or object counts as deleted.
bool isDeleted(const Json& record) {
  const auto it = record.find("deleted_at");
  if (it == record.end() || it->is_null()) return false;
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return !it->get<std::string>().empty();
  if (it->is_boolean()) return it->get<bool>();
  return true;
}

std::optional<std::int64_t> dayOfKey(const Json& record, const char* field) {
  const auto it = record.find(field);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  const auto civil = calendar::splitDateKey(it->get<std::string>());
  if (!civil) return std::nullopt;
  return calendar::daysFromCivil(*civil);
}

// A key that cannot be split is shown as it is.
std::string shortDate(std::string_view key) {
  const auto c = calendar::splitDateKey(key);
  if (!c) return std::string(key);
  return std::to_string(c->month) + "月" + std::to_string(c->day) + "日";
}

// Example: 135 gives "2 小时 15 分钟", 120 gives "2 小时" and 45 gives "45 分钟".
std::string duration(std::int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " 分钟";
  const std::int64_t h = minutes / 60, m = minutes % 60;
  return std::to_string(h) + " 小时" + (m > 0 ? " " + std::to_string(m) + " 分钟" : "");
}

// Rounds half up by adding half the whole before dividing: 2 of 3 is (200 + 1) / 3 = 67%. A whole
// of 0 gives 0%.
std::string percent(std::int64_t part, std::int64_t whole) {
  return std::to_string(whole > 0 ? (part * 100 + whole / 2) / whole : 0) + "%";
}

// Only zero-padded HH:MM passes, with hours 00-23 and minutes 00-59.
bool validTime(std::string_view t) {
  if (t.size() != 5 || t[2] != ':' || !isDigit(t[0]) || !isDigit(t[1]) || !isDigit(t[3]) ||
      !isDigit(t[4]))
    return false;
  return (t[0] - '0') * 10 + (t[1] - '0') <= 23 && (t[3] - '0') * 10 + (t[4] - '0') <= 59;
}

}  // namespace

std::vector<std::string> splitClauses(std::string_view text, const calendar::CivilDate& today) {
  std::vector<std::string> pieces;
  for (const std::string& piece : cutAtMarks(text)) {
    if (isBlank(piece)) continue;
    // Blank parts left by cutting, such as the piece between 。。, are dropped.
    for (std::string& part : cutAtJoiners(piece, today))
      if (!isBlank(part)) pieces.push_back(input::collapseSpaces(part));
  }
  // Rule 3: a piece without a title goes with the next one, the last with the one before.
  std::vector<std::string> out;
  std::string carried;
  for (std::string& piece : pieces) {
    std::string joined = carried.empty() ? piece : carried + " " + piece;
    // The title is judged on the piece alone, not on what was carried into it. 明天，下午3点开会 carries
    // 明天 forward and gives one clause, "明天 下午3点开会".
    if (hasTitle(piece, today)) {
      out.push_back(std::move(joined));
      carried.clear();
    } else {
      carried = std::move(joined);
    }
  }
  // Title-less pieces at the end go onto the last clause. When no piece had a title they become
  // the only clause, so a date or time is not lost.
  if (!carried.empty()) {
    if (out.empty())
      out.push_back(std::move(carried));
    else
      out.back() += " " + carried;
  }
  return out;
}

std::vector<ParsedTask> parseTasks(std::string_view text, const calendar::CivilDate& today) {
  std::vector<ParsedTask> tasks;
  std::string running = calendar::toDateKey(today);
  for (const std::string& clause : splitClauses(text, today)) {
    ClauseRead r = readClause(clause, today);
    // A date holds for the clauses after it until another one appears, and a clause without a
    // title still moves it.
    if (r.date) running = *r.date;
    if (r.content.empty()) continue;
    // Clauses past the limit are not read at all, so their dates never count.
    if (tasks.size() == kMaxParsedTasks) break;
    tasks.push_back({std::move(r.content), running, std::move(r.time), std::move(r.priority),
                     std::move(r.tags)});
  }
  return tasks;
}

// Time and priority are written as empty strings when absent, which readParsedTasks accepts.
Json parsedTasksJson(const std::vector<ParsedTask>& tasks) {
  Json list = Json::array();
  for (const ParsedTask& t : tasks) {
    list.push_back({{"content", t.content},
                    {"date", t.date},
                    {"time", t.time},
                    {"priority", t.priority},
                    {"tags", t.tags}});
  }
  return list;
}

// The whole list is refused at the first bad item. Content must be valid UTF-8, and after trimming
// it must be non-empty and no longer than kMaxContentCharacters code points.
std::optional<std::vector<ParsedTask>> readParsedTasks(const Json& list) {
  if (!list.is_array() || list.size() > kMaxParsedTasks) return std::nullopt;
  std::vector<ParsedTask> out;
  for (const Json& item : list) {
    if (!item.is_object()) return std::nullopt;
    const auto content = item.find("content");
    const auto date = item.find("date");
    const auto time = item.find("time");
    const auto priority = item.find("priority");
    if (content == item.end() || !content->is_string() || date == item.end() ||
        !date->is_string() || time == item.end() || !time->is_string() || priority == item.end() ||
        !priority->is_string())
      return std::nullopt;
    ParsedTask t;
    const std::string rawContent = content->get<std::string>();
    if (!input::isValidUtf8(rawContent)) return std::nullopt;
    t.content = std::string(input::trimSpaces(rawContent));
    if (t.content.empty() || input::cutToCharacters(t.content, kMaxContentCharacters) != t.content)
      return std::nullopt;
    t.date = date->get<std::string>();
    if (!calendar::isValidDateKey(t.date)) return std::nullopt;
    t.time = time->get<std::string>();
    if (!t.time.empty() && !validTime(t.time)) return std::nullopt;
    t.priority = priority->get<std::string>();
    if (t.priority != "" && t.priority != "high" && t.priority != "medium" && t.priority != "low")
      return std::nullopt;
    const auto tags = item.find("tags");
    // Tags may be missing or null. Each one must be valid UTF-8 and 1 to 10 code points after
    // trimming, with no inner white space and no # or ＃. The count is checked before duplicates
    // are dropped, and the first copy of a duplicate is kept.
    if (tags != item.end() && !tags->is_null()) {
      if (!tags->is_array() || tags->size() > static_cast<std::size_t>(kMaxTags))
        return std::nullopt;
      for (const Json& tag : *tags) {
        if (!tag.is_string()) return std::nullopt;
        const std::string raw = tag.get<std::string>();
        if (!input::isValidUtf8(raw)) return std::nullopt;
        const std::string trimmed(input::trimSpaces(raw));
        if (trimmed.empty() || input::cutToCharacters(trimmed, 10) != trimmed ||
            input::collapseSpaces(trimmed).find(' ') != std::string::npos ||
            trimmed.find('#') != std::string::npos || trimmed.find("＃") != std::string::npos)
          return std::nullopt;
        if (std::find(t.tags.begin(), t.tags.end(), trimmed) == t.tags.end())
          t.tags.push_back(trimmed);
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

WeekFigures weekFigures(const Json& tasks, const Json& habits, const Json& focusDays,
                        const calendar::CivilDate& today, const modules::LocalDayOf& localDay) {
  WeekFigures f;
  const std::int64_t now = calendar::daysFromCivil(today);
  const std::int64_t monday = mondayOf(now);
  const std::int64_t sunday = monday + 6;
  f.monday = calendar::toDateKey(monday);
  f.sunday = calendar::toDateKey(sunday);

  std::map<std::int64_t, std::int64_t> perDay;
  if (tasks.is_array()) {
    for (const Json& t : tasks) {
      if (!t.is_object() || isDeleted(t)) continue;
      const auto day = dayOfKey(t, "date");
      if (!day) continue;
      const auto c = t.find("completed");
      const bool completed = c != t.end() && c->is_boolean() && c->get<bool>();
      // A task in the seven days after this Sunday counts only toward nextWeek, done or not.
      if (*day > sunday && *day <= sunday + 7) {
        ++f.nextWeek;
        continue;
      }
      if (*day < monday || *day > sunday) continue;
      ++f.tasks;
      ++perDay[*day];
      if (completed) {
        ++f.done;
        continue;
      }
      // Overdue means open and dated before today. openHigh counts every open high-priority task
      // of the week, whether overdue or not.
      if (*day < now) ++f.overdue;
      const auto p = t.find("priority");
      if (p != t.end() && p->is_string() && p->get<std::string>() == "high") ++f.openHigh;
    }
  }
  // std::map visits the days in order, and only a strictly greater count replaces the best, so a
  // tie goes to the earliest day.
  for (const auto& [day, count] : perDay) {
    if (count > f.busiestCount) {
      f.busiestCount = count;
      f.busiestDay = calendar::toDateKey(day);
    }
  }

  if (habits.is_array()) {
    for (const Json& h : habits) {
      if (!h.is_object() || isDeleted(h)) continue;
      const modules::HabitCheckIns habit = modules::habitCheckIns(h, localDay);
      if (!modules::isActive(habit) || !modules::existsOn(habit, std::min(now, sunday))) continue;
      ++f.habits;
      // Check-ins are counted from Monday through today only.
      for (std::int64_t d = monday; d <= now && d <= sunday; ++d)
        if (modules::isDone(habit, d)) ++f.habitCheckIns;
      if (modules::weekMet(habit, monday)) ++f.habitsMet;
    }
  }

  std::map<std::int64_t, std::int64_t> focusPerDay;
  if (focusDays.is_array()) {
    for (const Json& d : focusDays) {
      if (!d.is_object() || isDeleted(d)) continue;
      const auto day = dayOfKey(d, "date");
      if (!day || *day < monday || *day > sunday) continue;
      const auto sessions = d.find("sessions");
      if (sessions == d.end() || !sessions->is_array()) continue;
      for (const Json& s : *sessions) {
        if (!s.is_object()) continue;
        const auto m = s.find("m");
        if (m == s.end() || !m->is_number()) continue;
        const double minutes = m->get<double>();
        // A session lasts 1 to 120 minutes; anything else is a damaged entry.
        if (!(minutes >= 1 && minutes <= 120)) continue;
        ++f.focusSessions;
        // Minutes are cut to whole numbers: a session of 25.9 minutes counts as 25.
        f.focusMinutes += static_cast<std::int64_t>(minutes);
        focusPerDay[*day] += static_cast<std::int64_t>(minutes);
      }
    }
  }
  // Ties again go to the earliest day. focusBestDay stays empty when no session counted, and
  // weeklySummary then skips that line.
  for (const auto& [day, minutes] : focusPerDay) {
    if (minutes > f.focusBestMinutes) {
      f.focusBestMinutes = minutes;
      f.focusBestDay = calendar::toDateKey(day);
    }
  }
  return f;
}

std::string weeklySummary(const WeekFigures& f) {
  std::string out = "## 本周回顾\n";
  const std::string span = "本周（" + shortDate(f.monday) + "–" + shortDate(f.sunday) + "）";
  if (f.tasks > 0) {
    out += "- " + span + "安排了 " + std::to_string(f.tasks) + " 项任务，已完成 " +
           std::to_string(f.done) + " 项，完成率 " + percent(f.done, f.tasks) + "。\n";
  } else {
    out += "- " + span + "没有安排任务。\n";
  }
  if (f.habits > 0) {
    out += "- 习惯：" + std::to_string(f.habits) + " 个习惯共打卡 " +
           std::to_string(f.habitCheckIns) + " 次，" + std::to_string(f.habitsMet) +
           " 个已达成本周目标。\n";
  } else {
    out += "- 习惯：还没有进行中的习惯。\n";
  }
  if (f.focusSessions > 0) {
    out += "- 专注：" + std::to_string(f.focusSessions) + " 次，共 " + duration(f.focusMinutes) +
           "。\n";
  } else {
    out += "- 专注：本周还没有专注记录。\n";
  }

  out += "\n## 亮点与风险\n";
  std::string points;
  // "At least 80% done" in integer arithmetic: 4 of 5 gives 400 >= 400, which counts.
  if (f.done > 0 && f.done * 100 >= f.tasks * 80) {
    points += "- 亮点：任务完成率 " + percent(f.done, f.tasks) + "，节奏很稳。\n";
  } else if (f.done > 0) {
    points += "- 亮点：完成了 " + std::to_string(f.done) + " 项任务。\n";
  }
  if (f.habitsMet > 0)
    points += "- 亮点：" + std::to_string(f.habitsMet) + " 个习惯已达成本周目标。\n";
  if (!f.focusBestDay.empty()) {
    points += "- 亮点：" + shortDate(f.focusBestDay) + "专注最多，共 " +
              duration(f.focusBestMinutes) + "。\n";
  }
  if (f.overdue > 0)
    points += "- 风险：有 " + std::to_string(f.overdue) + " 项过期任务尚未完成。\n";
  if (f.openHigh > 0)
    points += "- 风险：还有 " + std::to_string(f.openHigh) + " 项高优先级任务未完成。\n";
  if (f.habits > f.habitsMet)
    points += "- 风险：" + std::to_string(f.habits - f.habitsMet) + " 个习惯本周尚未达标。\n";
  out += points.empty() ? "- 本周暂无明显亮点或风险，坚持记录会让总结更准确。\n" : points;

  out += "\n## 下周建议\n";
  if (f.overdue > 0) {
    out += "- 先处理 " + std::to_string(f.overdue) + " 项过期任务，或把它们改到合适的日期。\n";
  }
  if (f.nextWeek > 0) {
    out += "- 下周已安排 " + std::to_string(f.nextWeek) + " 项任务，建议先排好优先级。\n";
  } else {
    out += "- 下周还没有安排任务，可以先列出 3 件最重要的事。\n";
  }
  if (f.busiestCount >= 3) {
    out += "- 本周最忙的是 " + shortDate(f.busiestDay) + "（" + std::to_string(f.busiestCount) +
           " 项），下周可以把任务分散到几天。\n";
  }
  // 7 * 25 is one 25-minute session a day. The daily average below is whole minutes, rounded down.
  if (f.focusMinutes < 7 * 25) {
    out += "- 每天安排一次 25 分钟的专注，逐步拉长专注时间。\n";
  } else {
    out += "- 保持专注节奏：本周平均每天专注 " + std::to_string(f.focusMinutes / 7) + " 分钟。\n";
  }
  return out;
}

}  // namespace tessaly::assistant
