// The task table opened in a real spreadsheet: LibreOffice Calc converts the file the tool writes
// to an Excel workbook, headless, reading it as UTF-8 text with commas and double quotes (what its
// import dialog offers for a file with a byte-order mark), and Python's standard library reads the
// cells back. Skipped where LibreOffice is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace tessaly::test_paths {
extern const char* const kToolProgram;
}

namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
};

// Runs a program without a shell; stdout is collected, stderr goes to a file in `dir`.
Finished run(const std::vector<std::string>& words, const fs::path& dir) {
  int out[2];
  if (pipe(out) != 0) return {};
  const std::string errFile = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Finished result;
  std::array<char, 4096> buf;
  for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) > 0;) result.out.append(buf.data(), n);
  close(out[0]);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Every cell of the first sheet as text, row by row: shared and inline strings as written,
// booleans as TRUE/FALSE, numbers as Excel stores them (dates and times as serial numbers).
constexpr const char* kCellsScript = R"(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(M + 'si'):
        shared.append(''.join(t.text or '' for t in si.iter(M + 't')))
rows = []
for row in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(M + 'row'):
    cells = {}
    for c in row.iter(M + 'c'):
        index = 0
        for ch in re.match(r'[A-Z]+', c.get('r')).group(0):
            index = index * 26 + ord(ch) - 64
        v = c.find(M + 'v')
        kind = c.get('t')
        if kind == 's':
            value = shared[int(v.text)]
        elif kind == 'inlineStr':
            value = ''.join(t.text or '' for t in c.iter(M + 't'))
        elif kind == 'b':
            value = 'TRUE' if v.text == '1' else 'FALSE'
        else:
            value = v.text if v is not None else ''
        cells[index - 1] = value
    rows.append([cells.get(i, '') for i in range(max(cells) + 1 if cells else 0)])
json.dump(rows, sys.stdout, ensure_ascii=False)
)";

TEST(TaskTableInASpreadsheet, LibreOfficeReadsEveryCell) {
  if (!onPath("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const fs::path dir = fs::temp_directory_path() / ("tessaly-taskcsv-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  std::ofstream(dir / "tasks.json") << R"([
    {"id":"1","date":"2024-05-01","time":"","content":"买菜, \"有机\"","completed":true,
     "priority":"high","recurrence":"","subtasks":[{"text":"a;b","done":true},{"text":"c"}],
     "tags":["家","周末"],"sub_account_id":null},
    {"id":"2","date":"2024-05-02","time":"09:30","content":"第一行\n第二行","completed":false,
     "priority":"","recurrence":"weekly","subtasks":[],"tags":["x"],"sub_account_id":"ws-1"}
  ])";
  std::ofstream(dir / "cells.py") << kCellsScript;

  ASSERT_EQ(run({tessaly::test_paths::kToolProgram, (dir / "tasks.json").string(),
                 (dir / "tasks.csv").string()},
                dir)
                .status,
            0);
  // A profile of its own, so that a LibreOffice the user has open does not take the request.
  const Finished converted =
      run({"soffice", "-env:UserInstallation=file://" + (dir / "profile").string(), "--headless",
           "--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", (dir / "out").string(),
           (dir / "tasks.csv").string()},
          dir);
  ASSERT_EQ(converted.status, 0);
  ASSERT_TRUE(fs::exists(dir / "out" / "tasks.xlsx")) << converted.out;
  const Finished cells =
      run({"python3", (dir / "cells.py").string(), (dir / "out" / "tasks.xlsx").string()}, dir);
  ASSERT_EQ(cells.status, 0);

  // Dates and times become spreadsheet values: 45413 is 2024-05-01, 0.3958… is 09:30.
  const auto want = nlohmann::json::parse(R"([
    ["date","time","content","completed","priority","recurrence","subtasks","tags",
     "sub_account_id"],
    ["45413","","买菜, \"有机\"","TRUE","high","","a；b;c","家;周末"],
    ["45414","09:30","第一行\n第二行","FALSE","","weekly","","x","ws-1"]
  ])");
  auto got = nlohmann::json::parse(cells.out);
  ASSERT_EQ(got.size(), 3u);
  ASSERT_GE(got[2].size(), 2u);
  const double time = std::stod(got[2][1].get<std::string>());
  EXPECT_NEAR(time * 24 * 60, 9 * 60 + 30, 1e-6);
  got[2][1] = "09:30";
  EXPECT_EQ(got, want);
  fs::remove_all(dir);
}

}  // namespace
