#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "modules/habits.h"

using namespace tessaly;

namespace {

// A heavy user: 20 habits, each checked in on most days of the last three years, half of them
// weekly. The panel builds its board from the whole list on every change.
std::string heavyHabitList() {
  const std::int64_t today = calendar::daysFromCivil(2025, 3, 12);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int h = 0; h < 20; ++h) {
    nlohmann::ordered_json records = nlohmann::ordered_json::object();
    for (std::int64_t d = today - 3 * 365; d <= today; ++d)
      if ((d + h) % 5 != 0) records[calendar::toDateKey(d)] = 1;
    list.push_back({{"schedule", h % 2 ? "weekly" : "daily"},
                    {"weekly_target", 3},
                    {"records", std::move(records)},
                    {"archived", false}});
  }
  return list.dump();
}

}  // namespace

static void BM_HabitBoardHeavyUser(benchmark::State& state) {
  const std::string habits = heavyHabitList();
  for (auto _ : state) benchmark::DoNotOptimize(modules::habitBoardJson(habits, "2025-03-12"));
}
BENCHMARK(BM_HabitBoardHeavyUser)->Unit(benchmark::kMillisecond);

// A month grid of six weeks.
static void BM_HabitDayCountsMonthGrid(benchmark::State& state) {
  const std::string habits = heavyHabitList();
  nlohmann::ordered_json dates = nlohmann::ordered_json::array();
  const std::int64_t first = calendar::daysFromCivil(2025, 2, 24);
  for (std::int64_t d = first; d < first + 42; ++d) dates.push_back(calendar::toDateKey(d));
  const std::string datesJson = dates.dump();
  for (auto _ : state) benchmark::DoNotOptimize(modules::habitDayCountsJson(habits, datesJson));
}
BENCHMARK(BM_HabitDayCountsMonthGrid)->Unit(benchmark::kMillisecond);
