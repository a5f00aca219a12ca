// tessaly-cal dayinfo FROM TO: the Chinese-calendar facts of every day from FROM to TO (date keys,
// both included) as JSON lines, one object per day:
//
//   tessaly-cal dayinfo 2025-01-29 2025-01-29
//   {"date":"2025-01-29","lunarMonth":"正","lunarDay":"初一",…,"lunarYear":2025,
//    "lunarMonthNumber":1,"lunarDayNumber":1}
#include <cstdio>
#include <string>

#include "calendar/date_key.h"
#include "calendar/day_info.h"
#include "commands.h"

namespace tessaly::tools {

using namespace tessaly::calendar;

int runDayInfo(const Args& args) {
  if (args.size() != 2) {
    std::fputs("tessaly-cal: usage: dayinfo FROM TO\n", stderr);
    return 2;
  }
  if (!isValidDateKey(args[0]) || !isValidDateKey(args[1])) {
    std::fputs("tessaly-cal: FROM and TO must be dates YYYY-MM-DD\n", stderr);
    return 2;
  }
  const std::int64_t count = *dayDiff(args[1], args[0]) + 1;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string key = *addDays(args[0], i);
    const std::string line = dayInfoRecordJson(key);
    if (line.empty()) {
      std::fprintf(stderr, "tessaly-cal: %s lies outside the years %d to %d\n", key.c_str(),
                   kFirstLunarYear, kLastLunarYear);
      return 2;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

}  // namespace tessaly::tools
