// The assistant's clause splitting and task reading must take any bytes without crashing or
// stalling, and keep their promises: clauses are non-empty, single-blanked, trimmed and free of
// the marks that end a clause; at most kMaxParsedTasks tasks come back, each with a title of 1 to
// 500 characters, a real date key, a real time or none, a known priority and at most 5 tags; and
// a sentence of valid UTF-8 reads back unchanged through the checks a chat model's answer passes.
//
// The first two bytes choose today (that many days after 2000-01-01). The rest is the sentence.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calendar/date_key.h"
#include "input/text.h"
#include "modules/assistant.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int offset = data[0] | (data[1] << 8);
  const auto today = calendar::civilFromDays(calendar::daysFromCivil(2000, 1, 1) + offset);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  for (const std::string& clause : assistant::splitClauses(text, today)) {
    if (clause.empty() || input::collapseSpaces(clause) != clause) std::abort();
    for (std::string_view mark : {"，", "。", "；", "！", "？", ";", "!", "?", "\n", "\r"})
      if (clause.find(mark) != std::string::npos) std::abort();
  }

  const auto tasks = assistant::parseTasks(text, today);
  if (tasks.size() > assistant::kMaxParsedTasks) std::abort();
  for (const assistant::ParsedTask& t : tasks) {
    if (t.content.empty() ||
        input::cutToCharacters(t.content, assistant::kMaxContentCharacters) != t.content)
      std::abort();
    if (!calendar::isValidDateKey(t.date)) std::abort();
    if (!t.time.empty() && (t.time.size() != 5 || t.time[2] != ':')) std::abort();
    if (t.priority != "" && t.priority != "high" && t.priority != "medium" && t.priority != "low")
      std::abort();
    if (t.tags.size() > static_cast<std::size_t>(assistant::kMaxTags)) std::abort();
  }
  if (input::isValidUtf8(text)) {
    const auto back = assistant::readParsedTasks(assistant::parsedTasksJson(tasks));
    if (!back || *back != tasks) std::abort();
  }
  return 0;
}
