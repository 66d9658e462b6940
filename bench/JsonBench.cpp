#include <string>

#include <benchmark/benchmark.h>

#include "io/Json.h"

namespace {

// One batch line of n distinct keys: every key is checked against the others, so the time per
// key stays flat as n grows only when that check does not walk the keys read so far.
// Argument: the number of keys.
void BM_ParseManyKeys(benchmark::State& state)
{
    const auto keys  = static_cast<int>(state.range(0));
    std::string line = "{";
    for (int k = 0; k < keys; ++k)
        line += (k ? ",\"k" : "\"k") + std::to_string(k) + "\":0";
    line += "}";
    for (auto _ : state)
        benchmark::DoNotOptimize(Kiv::Application::Io::ParseJson(line));
    state.SetComplexityN(keys);
}

} // namespace

BENCHMARK(BM_ParseManyKeys)
    ->ArgName("keys")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
