/*
 * Times the export and import paths on one made-up account. heavyMembers builds the members once
 * per benchmark, outside the timed loop. The backup-writing cases compare three ways in: from a
 * document, from its JSON text, and parsing the text first. The read cases time importFileJson on
 * a written backup at two sizes, and the CSV case writes the tasks alone.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "calendar/date_key.h"
#include "countdowns/reminder_schedule.h"
#include "transfer/backup.h"
#include "transfer/import_file.h"
#include "transfer/task_csv.h"

using namespace tessaly;
using transfer::Json;

namespace {

// A heavy account: `count` records, mostly tasks with subtasks and tags, the rest spread over
// countdown days, reminders, notes and courses, with every field a stored record carries.
Json heavyMembers(int count) {
  // Every collection key is created up front, so each array exists even when count is too small to
  // put a record in it.
  Json members = Json::object();
  for (const char* name : {"tasks", "anniversaries", "reminders", "notes", "class_schedules"})
    members[name] = Json::array();
  const std::int64_t first = calendar::daysFromCivil(2024, 1, 1);
  for (int i = 0; i < count; ++i) {
    const std::string id = "3f2b8c1e-0d4a-4c5b-9e7f-" + std::to_string(100000000000 + i);
    const std::string date = calendar::toDateKey(first + i % 730);
    // Each record starts from the fields all collections share. The switch then adds the ones its
    // kind carries, and push_back stores a copy of r.
    Json r = {{"id", id},
              {"user_id", "u-1"},
              {"sub_account_id", nullptr},
              {"created_at", 1'700'000'000'000 + i},
              {"updated_at", 1'700'000'000'000 + i},
              {"deleted_at", nullptr}};
    // i % 10 sends one record in ten to each of four other collections and the remaining six to
    // tasks, so 20,000 records give 2,000 of each and 12,000 tasks.
    switch (i % 10) {
      case 0:
        r["title"] = "纪念日 " + std::to_string(i);
        r["target_date"] = date;
        r["rules"] = Json::array({"yearly"});
        members["anniversaries"].push_back(r);
        break;
      case 1:
        r["content"] = "提醒 " + std::to_string(i);
        r["trigger_at"] = 1'700'000'000'000 + std::int64_t{i} * 60'000;
        members["reminders"].push_back(r);
        break;
      case 2:
        r["title"] = "笔记 " + std::to_string(i);
        r["content"] = "正文，有逗号, 和 \"引号\"\n第二行";
        members["notes"].push_back(r);
        break;
      case 3:
        r["name"] = "课程 " + std::to_string(i);
        r["weekday"] = i % 7 + 1;
        r["period"] = i % 8 + 1;
        members["class_schedules"].push_back(r);
        break;
      default:
        r["date"] = date;
        // Commas and quotes here, like the semicolon in the subtask text, give the task CSV writer
        // fields that need quoting.
        r["content"] = "基准任务 " + std::to_string(i) + "：整理本周的会议纪要, \"重要\"";
        r["completed"] = i % 4 == 0;
        r["priority"] = i % 3 == 0 ? "high" : "";
        r["time"] = i % 2 == 0 ? "09:30" : "";
        r["subtasks"] = Json::array({{{"text", "一步;两步"}, {"done", false}}});
        r["tags"] = Json::array({"工作", "周报"});
        members["tasks"].push_back(r);
    }
  }
  return members;
}

void BM_WriteBackup20000(benchmark::State& state) {
  const Json members = heavyMembers(20000);
  for (auto _ : state) benchmark::DoNotOptimize(transfer::writeBackup(members, 0));
}
BENCHMARK(BM_WriteBackup20000)->Unit(benchmark::kMillisecond);

// The same backup from the members as the interface hands them over: one JSON text.
void BM_WriteBackupText20000(benchmark::State& state) {
  const std::string members = heavyMembers(20000).dump();
  for (auto _ : state) benchmark::DoNotOptimize(transfer::writeBackupText(members, 0));
}
BENCHMARK(BM_WriteBackupText20000)->Unit(benchmark::kMillisecond);

// What the export paid before writing from the text: the members parsed into a document first.
void BM_WriteBackupParsed20000(benchmark::State& state) {
  const std::string members = heavyMembers(20000).dump();
  for (auto _ : state) benchmark::DoNotOptimize(transfer::writeBackup(Json::parse(members), 0));
}
BENCHMARK(BM_WriteBackupParsed20000)->Unit(benchmark::kMillisecond);

// A backup over the limit is still read whole before it is refused.
void BM_ReadBackup20000(benchmark::State& state) {
  const std::string text = transfer::writeBackup(heavyMembers(20000), 0);
  // Both read cases use the same clock and date, so only the size of the backup differs between
  // them.
  const auto clock = countdowns::fixedOffsetClock(480);
  std::string error;
  for (auto _ : state)
    benchmark::DoNotOptimize(transfer::importFileJson(text, "2025-03-10", clock, error));
}
BENCHMARK(BM_ReadBackup20000)->Unit(benchmark::kMillisecond);

void BM_PreviewBackup2000(benchmark::State& state) {
  const std::string text = transfer::writeBackup(heavyMembers(2000), 0);
  const auto clock = countdowns::fixedOffsetClock(480);
  std::string error;
  for (auto _ : state)
    benchmark::DoNotOptimize(transfer::importFileJson(text, "2025-03-10", clock, error));
}
BENCHMARK(BM_PreviewBackup2000)->Unit(benchmark::kMillisecond);

void BM_WriteTaskCsv16000(benchmark::State& state) {
  // Only the tasks array is kept, copied out of a temporary members object built for 20,000
  // records.
  const Json tasks = heavyMembers(20000)["tasks"];
  for (auto _ : state) benchmark::DoNotOptimize(transfer::writeTaskCsv(tasks));
}
BENCHMARK(BM_WriteTaskCsv16000)->Unit(benchmark::kMillisecond);

}  // namespace
