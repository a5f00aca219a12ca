/*
 * Orders the tasks of a day and normalizes the tags of a new task. taskOrderKey pulls the ordering
 * fields out of a record, compareTasks ranks two keys field by field, and taskOrder stable-sorts
 * positions with it. taskOrderJson applies this to each inner list separately. normalizeTags walks
 * each tag code point by code point through decode and isSpace, so trimming and the length cut
 * fall on code point boundaries as decode reads them.
 */
#include "tasks/task_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "store/record_fields.h"

namespace tessaly::tasks {
namespace {

using Json = nlohmann::ordered_json;

int priorityRank(const std::string& priority) {
  if (priority == "high") return 0;
  if (priority == "medium") return 1;
  if (priority == "low") return 2;
  return 3;
}

// Missing or unreadable numbers become 0, so such a task sorts as if its sort_order or created_at
// were 0.
double numberOr0(const Json& task, const char* name) {
  return store::number(store::field(task, name)).value_or(0);
}

std::string textOrEmpty(const Json& task, const char* name) {
  return store::text(store::field(task, name));
}

// One code point of UTF-8 at `pos`: its value and its length in bytes. A malformed byte is a
// code point of its own (U+FFFD), so no input can make the walk stall or run past the end.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // The lead byte decides the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4. A
  // continuation byte, or 0xF8 and above, gives 0.
  std::size_t len = b0 < 0x80           ? 1
                    : (b0 >> 5) == 0x6  ? 2
                    : (b0 >> 4) == 0xE  ? 3
                    : (b0 >> 3) == 0x1E ? 4
                                        : 0;
  // A sequence cut short by the end of the text counts as one bad byte, so the walk moves on by
  // exactly 1.
  if (len == 0 || pos + len > s.size()) return {U'\uFFFD', 1};
  if (len == 1) return {b0, 1};
  // 0x7F >> len keeps the payload bits of the lead byte; for len 3 the mask is 0x0F.
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    // A byte that is not a continuation byte ends the sequence: only the lead byte is consumed,
    // and the next byte is decoded on its own.
    if ((b >> 6) != 0x2) return {U'\uFFFD', 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

// The white space a JavaScript trim removes: ASCII blanks and controls, the Unicode space
// separators, line and paragraph separators and the byte-order mark.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string trimAndCut(std::string_view tag) {
  // Byte offsets of the code points, with their white-space flags.
  std::vector<std::pair<std::size_t, bool>> points;
  for (std::size_t pos = 0; pos < tag.size();) {
    const auto [cp, len] = decode(tag, pos);
    points.emplace_back(pos, isSpace(cp));
    pos += len;
  }
  // first and last count code points, not bytes, so the cut below applies to the trimmed text: " a
  // " becomes "a".
  std::size_t first = 0, last = points.size();
  while (first < last && points[first].second) ++first;
  while (last > first && points[last - 1].second) --last;
  // Keeps at most kMaxTagLength code points after the leading ones are trimmed: "abcdefghijklm"
  // keeps "abcdefghij".
  last = std::min(last, first + kMaxTagLength);
  if (first == last) return {};
  const std::size_t from = points[first].first;
  // When the cut reaches the last code point the end is the string's end; otherwise it is the byte
  // offset where the first dropped code point starts.
  const std::size_t to = last < points.size() ? points[last].first : tag.size();
  return std::string(tag.substr(from, to - from));
}

}  // namespace

TaskOrderKey taskOrderKey(const Json& task) {
  // A non-object gets the default key: no time, no priority, and 0 for both numbers.
  if (!task.is_object()) return {};
  return {textOrEmpty(task, "time"), textOrEmpty(task, "priority"), numberOr0(task, "sort_order"),
          numberOr0(task, "created_at")};
}

int compareTasks(const TaskOrderKey& a, const TaskOrderKey& b) {
  const bool aTimed = !a.time.empty(), bTimed = !b.time.empty();
  // Untimed tasks come first: a timed a against an untimed b returns 1, which puts b ahead.
  if (aTimed != bTimed) return aTimed ? 1 : -1;
  // Times compare as text, which for "HH:MM" is clock order: "08:00" comes before "23:59".
  if (const int c = a.time.compare(b.time); c != 0) return c < 0 ? -1 : 1;
  // The rank difference lies between -3 and 3. Callers use only its sign, so a magnitude above 1
  // does no harm.
  if (const int c = priorityRank(a.priority) - priorityRank(b.priority); c != 0) return c;
  if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder ? -1 : 1;
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt ? -1 : 1;
  return 0;
}

std::vector<std::size_t> taskOrder(const std::vector<TaskOrderKey>& tasks) {
  std::vector<std::size_t> order(tasks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The comparator gives a strict order through compareTasks < 0, and the stable sort keeps tied
  // tasks in their input positions.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return compareTasks(tasks[a], tasks[b]) < 0;
  });
  return order;
}

std::optional<std::string> taskOrderJson(std::string_view listsJson) {
  const Json lists = Json::parse(listsJson, nullptr, false);
  if (!lists.is_array()) return std::nullopt;
  Json out = Json::array();
  for (const auto& list : lists) {
    // Any inner element that is not a list refuses the whole input, even after earlier lists were
    // already ordered.
    if (!list.is_array()) return std::nullopt;
    std::vector<TaskOrderKey> keys;
    keys.reserve(list.size());
    // Records that are not objects are still accepted and sorted by the default key.
    for (const auto& task : list) keys.push_back(taskOrderKey(task));
    out.push_back(taskOrder(keys));
  }
  return out.dump();
}

std::vector<std::string> normalizeTags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const auto& tag : tags) {
    // The limit counts kept tags, so empties and repeats don't use up places: {"", "a", "a", "b"}
    // keeps a and b.
    if (out.size() == kMaxTags) break;
    std::string t = trimAndCut(tag);
    // Repeats are compared after trimming and cutting, so " a " and "a" are the same tag.
    if (t.empty() || std::find(out.begin(), out.end(), t) != out.end()) continue;
    out.push_back(std::move(t));
  }
  return out;
}

std::optional<std::string> normalizeTagsJson(std::string_view tagsJson) {
  const Json tags = Json::parse(tagsJson, nullptr, false);
  if (!tags.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& tag : tags) {
    if (!tag.is_string()) return std::nullopt;
    texts.push_back(tag.get<std::string>());
  }
  // Malformed UTF-8 passes through the cut unchanged; the text form replaces it rather than throw.
  return Json(normalizeTags(texts)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tessaly::tasks
