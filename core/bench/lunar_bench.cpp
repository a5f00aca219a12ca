#include <benchmark/benchmark.h>

#include "calendar/civil.h"
#include "calendar/day_info.h"

using namespace tessaly::calendar;

namespace {

const std::int64_t kFirst = daysFromCivil(1900, 1, 1);
const std::int64_t kLast = daysFromCivil(2100, 12, 31);

void everyDay(benchmark::State& state) {
  for (std::int64_t d = kFirst; d <= kLast; ++d)
    benchmark::DoNotOptimize(dayInfo(civilFromDays(d)));
  state.SetItemsProcessed(state.items_processed() + (kLast - kFirst + 1));
}

}  // namespace

// The whole range once, from an empty cache: the astronomy of 202 years (solar terms, new moons,
// leap months) and every DayInfo. One iteration only, as the cache is never emptied; it must run
// before anything else in the process touches the calendar.
static void BM_DayInfoRangeCold(benchmark::State& state) {
  for (auto _ : state) everyDay(state);
}
BENCHMARK(BM_DayInfoRangeCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same days again, answered from the cache (items/s gives the time per day).
static void BM_DayInfoRangeCached(benchmark::State& state) {
  for (auto _ : state) everyDay(state);
}
BENCHMARK(BM_DayInfoRangeCached)->Unit(benchmark::kMillisecond);

// One month grid as the interface asks for it: 42 cells with labels, lunar texts and holiday
// marks as one JSON text.
static void BM_GridCellsMonth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gridCellsJson("2025-09-29", 42));
}
BENCHMARK(BM_GridCellsMonth)->Unit(benchmark::kMicrosecond);
