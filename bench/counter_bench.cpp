// The counter's reading of texts a counter file typically holds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rt/numeric_value.h"

namespace {

const std::vector<std::string>& typicalTexts() {
  static const std::vector<std::string> texts = {"041", "999", " 7", "&H10", "1.5", "1e3", ""};
  return texts;
}

void BM_NumericValue(benchmark::State& state) {
  const std::string& text = typicalTexts()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel("\"" + text + "\"");
  for (auto _ : state) {
    benchmark::DoNotOptimize(rt::numericValue(text));
  }
}
BENCHMARK(BM_NumericValue)->DenseRange(0, 6);

// A text whose value lies close to a halfway point between two doubles, which the exact
// reading takes longest to decide.
void BM_NumericValueNearHalfway(benchmark::State& state) {
  const std::string text = "13767e37";
  for (auto _ : state) {
    benchmark::DoNotOptimize(rt::numericValue(text));
  }
}
BENCHMARK(BM_NumericValueNearHalfway);

}  // namespace
