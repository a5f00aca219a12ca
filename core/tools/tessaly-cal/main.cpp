// tessaly-cal: the calendar rules of the core on the command line, for developers and checks.
//
//   tessaly-cal next "2025-01-31 08:30:00.000" monthly   ->  2025-02-28 08:30:00.000
//   tessaly-cal grid 2026-02 0 "" 2026-02-10             ->  35 date keys, one per line
//   tessaly-cal parse 2025-03-13 "明天下午3点 开会"        ->
//   {"date":"2025-03-14","time":"15:00",…}
#include <cstdio>
#include <string_view>

#include "commands.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(const tessaly::tools::Args&);
};

constexpr Command kCommands[] = {
    {"next", "next \"YYYY-MM-DD HH:MM:SS.mmm\" RULE", &tessaly::tools::runNext},
    {"grid", "grid YYYY-MM WEEKS HIDDEN TODAY", &tessaly::tools::runGrid},
    {"dayinfo", "dayinfo FROM TO", &tessaly::tools::runDayInfo},
    {"parse", "parse TODAY TEXT", &tessaly::tools::runParse},
};

int usage() {
  std::fputs("usage:\n", stderr);
  for (const auto& c : kCommands)
    std::fprintf(stderr, "  tessaly-cal %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  for (const auto& c : kCommands) {
    if (c.name == name) return c.run(tessaly::tools::Args(argv + 2, argv + argc));
  }
  return usage();
}
