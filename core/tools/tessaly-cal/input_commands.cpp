// tessaly-cal parse TODAY TEXT: the date, time and repeat rule the task input line would
// recognise in TEXT, with TODAY (a date key) as the current day, as one JSON object:
//
//   tessaly-cal parse 2025-03-13 "明天下午3点 开会"
//   {"date":"2025-03-14","time":"15:00","rule":null,"text":"开会"}
#include <cstdio>
#include <string>

#include "calendar/date_key.h"
#include "commands.h"
#include "input/smart_input.h"

namespace tessaly::tools {

int runParse(const Args& args) {
  if (args.size() != 2) {
    std::fputs("tessaly-cal: usage: parse TODAY TEXT (quote TEXT when it has blanks)\n", stderr);
    return 2;
  }
  if (!calendar::isValidDateKey(args[0])) {
    std::fprintf(stderr, "tessaly-cal: TODAY must be a real date YYYY-MM-DD, not \"%s\"\n",
                 args[0].c_str());
    return 2;
  }
  const auto result = input::parseSmartInput(args[1], *calendar::parseDateKey(args[0]));
  std::puts(input::smartInputJson(result).c_str());
  return 0;
}

}  // namespace tessaly::tools
