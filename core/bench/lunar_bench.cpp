#include <benchmark/benchmark.h>

#include "calendar/civil.h"
#include "calendar/day_info.h"
#include "calendar/lunar.h"

using namespace tessaly::calendar;

namespace {

const std::int64_t kFirst = daysFromCivil(1900, 1, 1);
const std::int64_t kLast = daysFromCivil(2100, 12, 31);

void everyDay(benchmark::State& state) {
  for (std::int64_t d = kFirst; d <= kLast; ++d)
    benchmark::DoNotOptimize(dayInfo(civilFromDays(d)));
  state.SetItemsProcessed(state.items_processed() + (kLast - kFirst + 1));
}

// Each iteration starts from empty lunar tables, as the first use in a fresh process does (the
// few small name and almanac tables stay filled; they cost well under a millisecond).
void forget(benchmark::State& state) {
  state.PauseTiming();
  forgetLunarTablesForBenchmark();
  state.ResumeTiming();
}

}  // namespace

// The whole range from empty tables: the astronomy of 202 years (solar terms, new moons, leap
// months) and every DayInfo.
static void BM_DayInfoRangeCold(benchmark::State& state) {
  for (auto _ : state) {
    forget(state);
    everyDay(state);
  }
}
BENCHMARK(BM_DayInfoRangeCold)->Iterations(5)->Unit(benchmark::kMillisecond);

// The astronomy alone: the facts of every year of the range from empty tables.
static void BM_LunarYearFactsRangeCold(benchmark::State& state) {
  for (auto _ : state) {
    forget(state);
    for (int y = 1900; y <= 2100; ++y) benchmark::DoNotOptimize(lunarYearFacts(y));
  }
}
BENCHMARK(BM_LunarYearFactsRangeCold)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same days again with the tables filled (items/s gives the time per day).
static void BM_DayInfoRangeWarm(benchmark::State& state) {
  for (std::int64_t d = kFirst; d <= kLast; ++d)
    benchmark::DoNotOptimize(dayInfo(civilFromDays(d)));
  for (auto _ : state) everyDay(state);
}
BENCHMARK(BM_DayInfoRangeWarm)->Unit(benchmark::kMillisecond);

// One month grid as the interface asks for it: 42 cells with labels, lunar texts and holiday
// marks as one JSON text. Cold is the first grid of a fresh page, which computes its year.
static void BM_GridCellsMonthCold(benchmark::State& state) {
  for (auto _ : state) {
    forget(state);
    benchmark::DoNotOptimize(gridCellsJson("2026-01-26", 42));
  }
}
BENCHMARK(BM_GridCellsMonthCold)->Iterations(20)->Unit(benchmark::kMicrosecond);

static void BM_GridCellsMonth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gridCellsJson("2025-09-29", 42));
}
BENCHMARK(BM_GridCellsMonth)->Unit(benchmark::kMicrosecond);
