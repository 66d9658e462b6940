#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "companion/Fft.h"
#include "run/WorkerSink.h"

using namespace Kiv::Image;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

SimpleImageC RandomGrid(int n)
{
    SimpleImageC g(n, n);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (std::size_t i = 0; i < g.Length(); ++i)
        g.Data()[i] = Complex(uniform(random), uniform(random));
    return g;
}

FloorTimes InverseFftSeconds(int n)
{
    Kiv::SignalProcess::PrepareFft(n, 1);
    SimpleImageC g = RandomGrid(n);
    std::vector<double> wall, cpu;
    for (int i = 0; i < 31; ++i) {
        const auto start      = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        Kiv::SignalProcess::IFft2DUnscaledInPlace(g, 1);
        benchmark::DoNotOptimize(g.Data());
        cpu.push_back(ThreadSeconds() - cpuStart);
        wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    for (auto* v : {&wall, &cpu})
        std::nth_element(v->begin(), v->begin() + v->size() / 2, v->end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void TraceRows(const Kiv::Application::RunDescription& spec, Kiv::Application::BeamState& results,
               Kiv::Application::Worker& worker,
               const Kiv::Application::DepthEngine::FirstLeg& first, int lanes, int fftThreads)
{
    using namespace Kiv::Application;
    WorkerSink sink(worker, results);
    const int h = results.BeamHeight();
    DepthEngine engine(spec, sink, first, TraceDepths::Of(spec.params.TotalDepth(), h), lanes,
                       fftThreads);
    for (int r = 0; r < h; ++r) {
        engine.ExecRow(r);
        results.ProfileToBeam(r);
    }
}
