#include <benchmark/benchmark.h>

#include "weather/region_table.h"

using namespace tessaly;

namespace {

// The locating list built from the table, as the first nearestCity of a program does.
void BM_BuildLocatingList(benchmark::State& state) {
  for (auto _ : state) {
    auto list = weather::buildLocatingList();
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_BuildLocatingList);

// Tokyo: every item is measured and none is kept.
void BM_NearestCityAbroad(benchmark::State& state) {
  weather::locatingList();
  for (auto _ : state) benchmark::DoNotOptimize(weather::nearestCity(35.68, 139.65));
}
BENCHMARK(BM_NearestCityAbroad);

void BM_NearestCityInChina(benchmark::State& state) {
  weather::locatingList();
  for (auto _ : state) benchmark::DoNotOptimize(weather::nearestCity(30.57, 104.07));
}
BENCHMARK(BM_NearestCityInChina);

// The picker's path of 鼓楼区, found under the tenth top-level entry's first city.
void BM_CityPath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(weather::cityPath("鼓楼区"));
}
BENCHMARK(BM_CityPath);

}  // namespace
