/*
 * Times nextOccurrence for ten rule strings, each run as its own benchmark case, and for start
 * dates chosen to make the search run longest, then times gridDays building one month. Each case
 * calls the library directly, so the figures show the cost of the rule search and grid alone.
 */
#include <benchmark/benchmark.h>

#include "calendar/date_math.h"
#include "calendar/recurrence.h"

using namespace tessaly::calendar;

namespace {

// The order matters only as an index: DenseRange(0, 9) below picks each entry by its position, so
// adding a rule means widening that range too.
const char* const kRules[] = {"daily",
                              "weekly",
                              "monthly",
                              "yearly",
                              "monthly_last",
                              "every_n_days:45",
                              "yearly_nth_week:3-5-7",
                              "lunar_yearly:L6-15",
                              "lunar_monthly:30",
                              "workdays"};

// One rule kind per benchmark argument; a month's worth of starting days per iteration.
void BM_NextOccurrence(benchmark::State& state) {
  const char* rule = kRules[state.range(0)];
  state.SetLabel(rule);
  const auto first = daysFromCivil(2026, 1, 1);
  for (auto _ : state) {
    for (auto d = first; d < first + 31; ++d)
      benchmark::DoNotOptimize(nextOccurrence({civilFromDays(d), 8, 30, 0, 0}, rule));
  }
  // Each iteration makes 31 calls, one per January start day, so items per second reports single
  // calls per second.
  state.SetItemsProcessed(state.iterations() * 31);
}
BENCHMARK(BM_NextOccurrence)->DenseRange(0, 9);

// "monthly" from the 31st walks the most months; "yearly" from 29 February the most years.
void BM_NextOccurrenceLongestSearch(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(nextOccurrence({{2096, 2, 29}, 0, 0, 0, 0}, "yearly"));
    benchmark::DoNotOptimize(nextOccurrence({{2025, 1, 31}, 0, 0, 0, 0}, "monthly"));
    benchmark::DoNotOptimize(nextOccurrence({{2025, 1, 1}, 0, 0, 0, 0}, "yearly_nth_week:2-5-1"));
  }
}
BENCHMARK(BM_NextOccurrenceLongestSearch);

void BM_GridDaysMonth(benchmark::State& state) {
  const auto today = daysFromCivil(2026, 2, 10);
  for (auto _ : state) benchmark::DoNotOptimize(gridDays({2026, 3}, 0, 0, today));
}
BENCHMARK(BM_GridDaysMonth);

}  // namespace
