#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "modules/statistics.h"

using namespace tessaly;

namespace {

constexpr const char* kToday = "2025-03-12";
constexpr std::int64_t kDayMs = 86'400'000;

// A heavy account: 50,000 tasks over the last three years and the next month, two in three done,
// created up to a week before their day; focus records on most days of two years, some days in
// two records (two devices); 100 countdown days with every rule set, a count-up among them. The
// texts are the line forms the interface sends (web/src/core/statistics.ts).
struct Account {
  std::string tasks;
  std::vector<double> created;
  std::string focus;
  std::string anniversaries;
  std::string dayStarts;
};

Account heavyAccount() {
  Account a;
  const std::int64_t today = calendar::daysFromCivil(2025, 3, 12);
  for (int i = 0; i < 50'000; ++i) {
    const std::int64_t day = today - 1095 + (i * 7919) % 1126;
    const std::int64_t created = (day - i % 7) * kDayMs + (i % 86) * 1'000'000;
    a.tasks += calendar::toDateKey(day);
    a.tasks += i % 3 == 2 ? "\t0\n" : "\t1\n";
    a.created.push_back(static_cast<double>(created));
  }
  for (std::int64_t day = today - 730; day <= today; ++day) {
    if (day % 5 == 0) continue;
    a.focus += calendar::toDateKey(day) + "\t25,25,50\n";
    if (day % 3 == 0) a.focus += calendar::toDateKey(day) + "\t25\n";
  }
  const char* ruleSets[] = {R"(["yearly"])", R"(["monthly","hundred_day","yearly"])",
                            R"(["hundred_day"])", R"(["yearly","hundred_day"])"};
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 100; ++i) {
    list.push_back({{"id", std::to_string(i)},
                    {"title", "纪念日 " + std::to_string(i)},
                    {"target_date", calendar::toDateKey(today - 3000 + i * 29)},
                    {"rules", nlohmann::json::parse(i == 50 ? R"(["countup"])" : ruleSets[i % 4])},
                    {"category", "birthday"},
                    {"calendar", i % 2 == 0 ? "solar" : "lunar"},
                    {"color", "#8b5cf6"}});
  }
  a.anniversaries = list.dump();
  nlohmann::json starts = nlohmann::json::array();
  for (std::int64_t d = today - 29; d <= today + 1; ++d) starts.push_back(d * kDayMs);
  a.dayStarts = starts.dump();
  return a;
}

}  // namespace

// Everything the statistics page shows, from the texts it sends to the JSON it reads.
static void BM_StatisticsFigures50kTasks(benchmark::State& state) {
  const Account a = heavyAccount();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        statistics::figuresJson(a.tasks, a.created, a.focus, a.anniversaries, kToday, a.dayStarts));
}
BENCHMARK(BM_StatisticsFigures50kTasks)->Unit(benchmark::kMillisecond);

// The figures alone, over lists already read: what the rule itself costs.
static void BM_StatisticsFiguresRead50kTasks(benchmark::State& state) {
  const Account a = heavyAccount();
  statistics::Inputs in;
  in.tasks = *statistics::readTaskList(a.tasks, a.created);
  in.focus = *statistics::readFocusList(a.focus);
  in.anniversaries = *statistics::readAnniversaryList(a.anniversaries);
  in.today = *calendar::splitDateKey(kToday);
  for (const auto& v : nlohmann::json::parse(a.dayStarts))
    in.dayStarts.push_back(v.get<std::int64_t>());
  for (auto _ : state) benchmark::DoNotOptimize(statistics::statisticsFigures(in));
}
BENCHMARK(BM_StatisticsFiguresRead50kTasks)->Unit(benchmark::kMillisecond);

// The year view's squares over the same tasks.
static void BM_StatisticsYearCompletions50kTasks(benchmark::State& state) {
  const Account a = heavyAccount();
  for (auto _ : state) benchmark::DoNotOptimize(statistics::yearCompletionsJson(a.tasks, 2024));
}
BENCHMARK(BM_StatisticsYearCompletions50kTasks)->Unit(benchmark::kMillisecond);
