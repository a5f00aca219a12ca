// Smart input and hash tags must read any bytes without crashing or stalling, and what they give
// back must keep their promises. Smart input: nothing found leaves the text as it was; otherwise
// a real date key, a real time of day, a known rule (weekly and monthly ones with their date), and
// a remaining text with single blanks only between words. Hash tags: a refusal exactly for a room
// out of range or a text that is not UTF-8; otherwise at most `room` different tags of 1 to 10
// characters without blanks or marks, each somewhere in the text behind a mark, and the text
// untouched when no tag was taken.
//
// The first two bytes choose today (that many days after 2000-01-01); the first of them also
// chooses the room for tags (0 to 6, one past the limit). The rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/date_key.h"
#include "input/smart_input.h"
#include "input/text.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int offset = data[0] | (data[1] << 8);
  const auto today = calendar::civilFromDays(calendar::daysFromCivil(2000, 1, 1) + offset);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  const input::SmartInput got = input::parseSmartInput(text, today);
  if (!got.found()) {
    if (got.text != text) std::abort();
  } else {
    if (got.date && !calendar::isValidDateKey(*got.date)) std::abort();
    if (got.time) {
      const std::string& t = *got.time;
      if (t.size() != 5 || t[2] != ':') std::abort();
      const int h = (t[0] - '0') * 10 + (t[1] - '0');
      const int m = (t[3] - '0') * 10 + (t[4] - '0');
      if (h < 0 || h > 23 || m < 0 || m > 59) std::abort();
    }
    if (got.rule) {
      const std::string& r = *got.rule;
      if (r != "daily" && r != "weekly" && r != "monthly") std::abort();
      if (r != "daily" && !got.date) std::abort();
    }
    if (got.text.size() >= text.size()) std::abort();
    if (input::collapseSpaces(got.text) != got.text) std::abort();
  }
  (void)input::smartInputJson(got);

  const int room = data[0] % 7;
  const auto tags = input::takeHashTags(text, room);
  if (tags.has_value() != (room <= 5 && input::isValidUtf8(text))) std::abort();
  if (tags) {
    if (tags->tags.size() > static_cast<std::size_t>(room)) std::abort();
    for (std::size_t i = 0; i < tags->tags.size(); ++i) {
      const std::string& t = tags->tags[i];
      if (t.empty() || input::cutToCharacters(t, 10) != t) std::abort();
      if (t.find("#") != std::string::npos || t.find("＃") != std::string::npos) std::abort();
      if (input::collapseSpaces(t) != t) std::abort();
      if (text.find("#" + t) == std::string_view::npos &&
          text.find("＃" + t) == std::string_view::npos)
        std::abort();
      for (std::size_t j = 0; j < i; ++j)
        if (tags->tags[j] == t) std::abort();
    }
    if (tags->tags.empty() && tags->text != text) std::abort();
    if (!tags->tags.empty() && input::collapseSpaces(tags->text) != tags->text) std::abort();
    (void)input::hashTagsJson(*tags);
  }

  const auto n = input::parseChineseNumber(text);
  if (n && *n < 0) std::abort();
  return 0;
}
