// tessaly-taskcsv: writes the task table of a task list, the same bytes the interface's "任务 CSV"
// export saves, so that the table can be checked in a real spreadsheet.
//
//   tessaly-taskcsv TASKS.json OUT.csv
//
// TASKS.json holds a JSON list of task records as stored. Exit status 0 when written; 2 with a
// message on stderr when the arguments are wrong, the input is no JSON list, or a file cannot
// be read or written.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "transfer/task_csv.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tessaly-taskcsv TASKS.json OUT.csv\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto tasks = tessaly::transfer::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!tasks.is_array()) {
    std::cerr << argv[1] << " is not a JSON list of tasks\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << tessaly::transfer::writeTaskCsv(tasks);
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 2;
  }
  return 0;
}
