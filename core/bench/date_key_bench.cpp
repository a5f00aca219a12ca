#include <benchmark/benchmark.h>

#include "calendar/civil.h"
#include "calendar/date_key.h"

using namespace tessaly::calendar;

// A month grid of six weeks builds 42 keys; a year view twelve of them.
static void BM_ToDateKeyYearView(benchmark::State& state) {
  const std::int64_t first = daysFromCivil(2026, 1, 1);
  for (auto _ : state) {
    for (std::int64_t d = first; d < first + 12 * 42; ++d) benchmark::DoNotOptimize(toDateKey(d));
  }
}
BENCHMARK(BM_ToDateKeyYearView);

static void BM_DayDiff(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dayDiff("2100-12-31", "1900-01-01"));
}
BENCHMARK(BM_DayDiff);
