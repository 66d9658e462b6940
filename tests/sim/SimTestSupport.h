#pragma once

#include <cmath>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "beam/BeamState.h"
#include "companion/Fft.h"
#include "companion/SimpleImage.h"
#include "run/DepthEngine.h"
#include "run/LiveParameters.h"
#include "run/Simulation.h"
#include "run/Worker.h"
#include "run/WorkerSink.h"
#include "sim/Parameters.h"
#include "sim/SpecifiedLegs.h"

namespace Kiv::Application::Testing {

// A worker for calling the operations directly: records every message, and asks for a stop at
// a chosen WaitStop() call (0 = the first) or from the beginning.
class ScriptedWorker final : public Worker
{
  public:
    int stopAtWaitStop = -1;
    bool stopRequested = false;
    int waitStopCalls  = 0;
    std::vector<WorkerMessage> messages;

    bool WaitStop() override
    {
        if (waitStopCalls++ == stopAtWaitStop)
            stopRequested = true;
        return stopRequested;
    }
    bool IsStopRequested() const override { return stopRequested; }
    void InvokeMain(WorkerMessage message) override { messages.push_back(std::move(message)); }
    void InvokeMainAndWaitInfinite(WorkerMessage message) override
    {
        messages.push_back(std::move(message));
    }
    std::unique_lock<std::mutex> Admit() override
    {
        std::unique_lock lock(mutex_);
        if (stopRequested)
            lock.unlock();
        return lock;
    }

  private:
    std::mutex mutex_;
};

// Live parameters at their defaults with grid size n, result buffers to match, and the
// operations over both.
struct SimFixture
{
    explicit SimFixture(int n, int h = 20) : results(n, h), sim(params, results) { params.SetN(n); }
    LiveParameters params;
    BeamState results;
    Simulation sim;
};

// The rows of a trace from 0 to totalDepthUm on the depth engine under the specified model, as
// the Trace Z worker runs them, on the given lanes of one FFT thread each, through the media of the
// parameters or the given ones. ExecRow says whether the row ended in a stop.
class SpecifiedRows
{
  public:
    SpecifiedRows(SimFixture& f, Worker& worker, const FieldPtr& source, double d2,
                  double totalDepthUm, int rows, int lanes,
                  std::optional<Media> media = std::nullopt,
                  Propagation propagation    = Propagation::AngularSpectrum)
        : spec_(SpecOf(f, std::move(media), propagation)), sink_(worker, f.results),
          engine_(
              spec_, sink_,
              [&](const LegSettings& settings) {
                  auto leg = SpecifiedFirstLeg(spec_, {source, d2}, settings);
                  quarter_ = Kiv::Application::WorksOnQuarter(*leg);
                  return leg;
              },
              TraceDepths::Of(totalDepthUm, rows), lanes, 1)
    {}

    bool ExecRow(int row)
    {
        return EndsInStop([&] { engine_.ExecRow(row); });
    }
    bool WorksOnQuarter() const { return quarter_; }
    const DepthEngine& Engine() const { return engine_; }

  private:
    static RunDescription SpecOf(SimFixture& f, std::optional<Media> media, Propagation propagation)
    {
        RunDescription spec = RunDescription::Of(f.params.Snapshot());
        if (media)
            spec.media = std::move(*media);
        spec.propagation = propagation;
        return spec;
    }

    RunDescription spec_;
    WorkerSink sink_;
    bool quarter_ = false;
    DepthEngine engine_;
};

// The depth operation at z through the given media under the specified model, as ExecZ does it
// through the media of the parameters; true when stopped.
inline bool ExecZThrough(SimFixture& f, const Media& media, Worker& worker, double z,
                         const FieldPtr& source, double d2)
{
    RunDescription spec = RunDescription::Of(f.params.Snapshot());
    spec.media          = media;
    WorkerSink sink(worker, f.results);
    return EndsInStop([&] {
        DepthEngine engine(
            spec, sink,
            [&](const LegSettings& settings) {
                return SpecifiedFirstLeg(spec, {source, d2}, settings);
            },
            Kiv::SignalProcess::FftThreads());
        engine.ExecZ(z);
    });
}

// ‖a − b‖₂ / ‖b‖₂ over all samples.
inline double RelativeL2(const Kiv::Image::SimpleImageC& a, const Kiv::Image::SimpleImageC& b)
{
    double diff = 0, norm = 0;
    for (std::size_t k = 0; k < a.Length(); ++k) {
        diff += std::norm(a.Data()[k] - b.Data()[k]);
        norm += std::norm(b.Data()[k]);
    }
    return std::sqrt(diff / norm);
}

enum class Source { Flat, Asymmetric };

// The flat disc as the worker hands it on (cut to the cone), or random complex samples inside
// an off-centre ellipse, with no mirror symmetry in either direction for a fast path to lean on.
inline FieldPtr MakeSource(SimFixture& f, Source kind, double& d2)
{
    FieldPtr source = f.sim.MakeTransducerSonic(d2);
    if (kind == Source::Asymmetric) {
        const int n = source->Width();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> uniform(-1, 1);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double u = (x - 0.6 * n) / (0.25 * n), v = (y - 0.45 * n) / (0.15 * n);
                (*source)(y, x) = u * u + v * v <= 1
                                      ? Kiv::Image::Complex(uniform(random), uniform(random))
                                      : Kiv::Image::Complex(0, 0);
            }
    }
    EXPECT_TRUE(f.sim.LimitByCriticalAngle(*source, d2));
    return source;
}

// Random complex samples on one quarter, mirrored into the other three, inside a disc of the
// given radius (pixels) about the centre; no symmetry under x ↔ y.
inline FieldPtr MirroredRandom(int n, double radius, unsigned seed)
{
    auto g = std::make_shared<Kiv::Image::SimpleImageC>(n, n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1, 1);
    const int m    = n / 2;
    const double c = (n - 1) / 2.0;
    for (int y = m; y < n; ++y)
        for (int x = m; x < n; ++x) {
            const Kiv::Image::Complex v =
                std::hypot(x - c, y - c) <= radius
                    ? Kiv::Image::Complex(uniform(random), uniform(random))
                    : Kiv::Image::Complex(0, 0);
            (*g)(y, x) = (*g)(n - 1 - y, x) = (*g)(y, n - 1 - x) = (*g)(n - 1 - y, n - 1 - x) = v;
        }
    return g;
}

} // namespace Kiv::Application::Testing
