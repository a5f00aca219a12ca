// The subcommands of tessaly-cal. Each takes the arguments after its name, prints its answer to
// standard output and returns the exit status (2 for bad arguments, with a line on stderr).
#pragma once

#include <string>
#include <vector>

namespace tessaly::tools {

using Args = std::vector<std::string>;

int runNext(const Args& args);     // next "YYYY-MM-DD HH:MM:SS.mmm" RULE
int runGrid(const Args& args);     // grid YYYY-MM WEEKS HIDDEN TODAY
int runDayInfo(const Args& args);  // dayinfo FROM TO
int runParse(const Args& args);    // parse TODAY TEXT

}  // namespace tessaly::tools
