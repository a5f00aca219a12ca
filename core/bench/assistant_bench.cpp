#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "calendar/civil.h"
#include "calendar/date_key.h"
#include "modules/assistant.h"

using namespace tessaly;

namespace {

constexpr calendar::CivilDate kToday{2025, 3, 13};
// What the assistant's text area takes at most.
constexpr std::size_t kMaxCharacters = 2000;

std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string filled(const char* const* parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0;; ++i) {
    const std::string next = out + parts[i % count];
    if (characters(next) > kMaxCharacters) return out;
    out = next;
  }
}

// A realistic run of tasks, as long as the panel allows.
void BM_ParseLongSentence(benchmark::State& state) {
  const char* parts[] = {"明天下午3点开会，", "周五之前交报告 #工作，", "紧急 写周报然后发给老板，",
                         "下周一9:30例会，", "买牛奶和面包。"};
  const std::string text = filled(parts, std::size(parts));
  for (auto _ : state) benchmark::DoNotOptimize(assistant::parseTasks(text, kToday));
}
BENCHMARK(BM_ParseLongSentence)->Unit(benchmark::kMillisecond);

// The worst case of the joiner rule: one clause of 2,000 characters where every joiner is
// weighed and none cuts, so each weighing reads the whole text before it.
void BM_ParseJoinersThatNeverCut(benchmark::State& state) {
  const char* parts[] = {"苹果和香蕉"};
  const std::string text = filled(parts, 1);
  for (auto _ : state) benchmark::DoNotOptimize(assistant::parseTasks(text, kToday));
}
BENCHMARK(BM_ParseJoinersThatNeverCut)->Unit(benchmark::kMillisecond);

// A busy week: 2,000 tasks over a year, 20 habits with a year of check-ins, a year of focus.
void BM_WeeklySummary(benchmark::State& state) {
  using Json = nlohmann::ordered_json;
  const std::int64_t first = calendar::daysFromCivil(kToday) - 300;
  Json tasks = Json::array(), habits = Json::array(), focus = Json::array();
  for (int i = 0; i < 2000; ++i) {
    tasks.push_back({{"date", calendar::toDateKey(first + i % 365)},
                     {"completed", i % 3 == 0},
                     {"priority", i % 4 == 0 ? "high" : ""},
                     {"deleted_at", nullptr}});
  }
  for (int h = 0; h < 20; ++h) {
    Json records = Json::object();
    for (int d = 0; d < 365; d += 1 + h % 3) records[calendar::toDateKey(first + d)] = 1;
    habits.push_back(
        {{"schedule", h % 2 ? "weekly" : "daily"}, {"weekly_target", 3}, {"records", records}});
  }
  for (int d = 0; d < 365; ++d) {
    focus.push_back({{"date", calendar::toDateKey(first + d)},
                     {"sessions", {{{"s", d}, {"m", 25}}, {{"s", d + 1}, {"m", 50}}}}});
  }
  const auto utc = modules::fixedOffsetDayOf(0);
  for (auto _ : state) {
    const auto figures = assistant::weekFigures(tasks, habits, focus, kToday, utc);
    benchmark::DoNotOptimize(assistant::weeklySummary(figures));
  }
}
BENCHMARK(BM_WeeklySummary)->Unit(benchmark::kMillisecond);

}  // namespace
