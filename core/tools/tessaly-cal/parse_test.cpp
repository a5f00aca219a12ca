// tessaly-cal parse, run as a program: the shared table of recognitions through the command
// line, and the refusals of bad arguments.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "testing/cases.h"

extern char** environ;

namespace tessaly::test_paths {
extern const char* const kToolProgram;
}

namespace {

struct ToolRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  std::array<char, 4096> buf;
  for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) text.append(buf.data(), n);
  close(fd);
  return text;
}

// Runs the tool with these arguments, without a shell, so that any text reaches it unchanged.
ToolRun runTool(const std::vector<std::string>& args) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> words{tessaly::test_paths::kToolProgram};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, tessaly::test_paths::kToolProgram, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  ToolRun run;
  // The outputs are a few lines, well inside a pipe's buffer, so reading one after the other
  // cannot stall the child.
  run.out = drain(out[0]);
  run.err = drain(err[0]);
  if (spawned != 0) return run;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  return run;
}

TEST(TessalyCalParse, PrintsTheSharedTableAsJson) {
  const auto& table = tessaly::testing::loadCases("smart_input_cases.json");
  for (const auto& group : table["parseSmartInput"]) {
    for (const auto& c : group["cases"]) {
      SCOPED_TRACE(c.dump());
      const ToolRun run =
          runTool({"parse", c["today"].get<std::string>(), c["text"].get<std::string>()});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(nlohmann::json::parse(run.out), c["want"]);
      EXPECT_EQ(run.out.back(), '\n');
    }
  }
}

TEST(TessalyCalParse, PrintsOneLineInFieldOrder) {
  const ToolRun run = runTool({"parse", "2025-03-13", "明天下午3点 开会"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "{\"date\":\"2025-03-14\",\"time\":\"15:00\",\"rule\":null,\"text\":\"开会\"}\n");
  const ToolRun repeat = runTool({"parse", "2025-03-13", "每周一开例会"});
  EXPECT_EQ(repeat.status, 0);
  EXPECT_EQ(repeat.out,
            "{\"date\":\"2025-03-17\",\"time\":null,\"rule\":\"weekly\",\"text\":\"开例会\"}\n");
}

TEST(TessalyCalParse, RefusesABadToday) {
  for (const char* today : {"2025-02-30", "2025-3-13", "today", ""}) {
    SCOPED_TRACE(today);
    const ToolRun run = runTool({"parse", today, "明天开会"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("TODAY must be a real date YYYY-MM-DD"), std::string::npos) << run.err;
  }
}

TEST(TessalyCalParse, RefusesAWrongNumberOfArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"parse"}, {"parse", "2025-03-13"}, {"parse", "2025-03-13", "明天", "开会"}}) {
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("usage: parse TODAY TEXT"), std::string::npos) << run.err;
  }
}

// Bytes that are not UTF-8 still give valid JSON: they are replaced, never a crash.
TEST(TessalyCalParse, MalformedTextStillGivesJson) {
  const ToolRun run = runTool({"parse", "2025-03-13", "明天 \xff\xfe"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto got = nlohmann::json::parse(run.out);
  EXPECT_EQ(got["date"], "2025-03-14");
  EXPECT_EQ(got["text"], "\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
