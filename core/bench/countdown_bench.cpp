#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "countdowns/countdown.h"

using namespace tessaly;

namespace {

// A heavy user: 500 countdown days over the last twenty years and the next two, half of them
// lunar, with every rule set the editor allows (count-up among them). The fields are the ones the
// interface's wrappers send (web/src/core/countdowns.ts): the grid needs no title or category.
std::string heavyAnniversaryList(bool forCards) {
  const char* ruleSets[] = {R"(["yearly"])", R"(["monthly","hundred_day","yearly"])",
                            R"(["hundred_day"])", R"(["countup"])", R"(["yearly","hundred_day"])"};
  const std::int64_t first = calendar::daysFromCivil(2005, 1, 1);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < 500; ++i) {
    const bool lunar = i % 2 == 1;
    nlohmann::ordered_json record = {
        {"id", "3f2b8c1e-0d4a-4c5b-9e7f-" + std::to_string(100000000000 + i)}};
    if (forCards) record["title"] = "纪念日 " + std::to_string(i);
    record["target_date"] = calendar::toDateKey(first + i * 17);
    record["rules"] = nlohmann::ordered_json::parse(ruleSets[i % 5]);
    if (lunar && i % 5 == 1)
      record["rules"] = nlohmann::ordered_json::parse(R"(["hundred_day","yearly"])");
    if (forCards) record["category"] = "birthday";
    record["calendar"] = lunar ? "lunar" : "solar";
    list.push_back(std::move(record));
  }
  return list.dump();
}

// The same list as the grid receives it.
std::string heavyLabelList() {
  std::vector<countdowns::Anniversary> records;
  for (const auto& r : nlohmann::ordered_json::parse(heavyAnniversaryList(false)))
    records.push_back(countdowns::readAnniversary(r));
  return countdowns::labelListText(records);
}

}  // namespace

// What the month grid's six weeks of cells show of their labels, in one call, paging months over an
// unchanged list (the list read once and kept).
static void BM_CountdownMonthSummary500(benchmark::State& state) {
  const std::string list = heavyLabelList();
  for (auto _ : state)
    benchmark::DoNotOptimize(countdowns::monthSummaryJson(list, "2025-02-24", 42));
}
BENCHMARK(BM_CountdownMonthSummary500)->Unit(benchmark::kMillisecond);

// The same right after the list changed: its text is read again.
static void BM_CountdownMonthSummary500ChangedList(benchmark::State& state) {
  const std::string lists[] = {heavyLabelList(), heavyLabelList() + "\tS\t\n"};
  int turn = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(countdowns::monthSummaryJson(lists[turn++ % 2], "2025-02-24", 42));
}
BENCHMARK(BM_CountdownMonthSummary500ChangedList)->Unit(benchmark::kMillisecond);

// The countdown page's cards, each with its next hit inside a window of up to 801 days.
static void BM_CountdownCards500(benchmark::State& state) {
  const std::string list = heavyAnniversaryList(true);
  for (auto _ : state) benchmark::DoNotOptimize(countdowns::countdownCardsJson(list, "2025-03-12"));
}
BENCHMARK(BM_CountdownCards500)->Unit(benchmark::kMillisecond);

// The same right after the list changed: its JSON is read again.
static void BM_CountdownCards500ChangedList(benchmark::State& state) {
  const std::string lists[] = {heavyAnniversaryList(true), heavyAnniversaryList(true) + " "};
  int turn = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(countdowns::countdownCardsJson(lists[turn++ % 2], "2025-03-12"));
}
BENCHMARK(BM_CountdownCards500ChangedList)->Unit(benchmark::kMillisecond);
