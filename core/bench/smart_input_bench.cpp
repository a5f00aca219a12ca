#include <benchmark/benchmark.h>

#include <string>

#include "input/smart_input.h"

using namespace tessaly::input;

namespace {

// Lines as people type them into the add line (at most 500 characters there): what each form
// finds, and text with nothing to find, which every form has to scan to the end.
const char* const kLines[] = {
    "明天下午3点 开会",
    "下周四交报告 21:30",
    "2025年3月15日 晚上八点半 和老同学聚餐",
    "交报告0315",
    "买牛奶、鸡蛋和面包，顺便把快递取了",
};

void BM_ParseSmartInput(benchmark::State& state) {
  const std::string line = kLines[state.range(0)];
  state.SetLabel(line);
  for (auto _ : state) benchmark::DoNotOptimize(parseSmartInput(line, {2025, 3, 13}));
}
BENCHMARK(BM_ParseSmartInput)->DenseRange(0, 4);

// Nearly the add line's longest input (500 characters) with no date or time: the recognition
// runs 400 ms after typing stops and must cost nothing noticeable even then.
void BM_ParseSmartInputLongestLine(benchmark::State& state) {
  std::string line;
  for (int i = 0; i < 55; ++i) line += "复习第二章的笔记，";  // 495 characters
  for (auto _ : state) benchmark::DoNotOptimize(parseSmartInput(line, {2025, 3, 13}));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_ParseSmartInputLongestLine);

}  // namespace
