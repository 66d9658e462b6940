#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "companion/Fft.h"
#include "sim/MirrorQuarter.h"
#include "sim/RefinedLegs.h"

namespace Kiv::Application::Testing {

// A transducer of diameter D in a window of width W on an n × n grid, medium 1 of wavelength λ
// reaching 10 mm down (beyond every depth of a test, so there is no boundary).
struct Setup
{
    double widthUm;
    int n;
    double diameterUm;
    std::optional<double> halfAngleDeg; // none: flat disc
    double lambdaUm = 15;
};

inline void Apply(SimFixture& fx, const Setup& s)
{
    fx.params.Set(Input::FullWidth, s.widthUm);
    fx.params.Set(Input::D, s.diameterUm);
    fx.params.Set(Input::Lambda1, s.lambdaUm);
    fx.params.Set(Input::Z1, 10000);
    fx.params.Set(Input::Z2, 10000);
    fx.params.Set(Flag::HalfAngle, s.halfAngleDeg.has_value());
    if (s.halfAngleDeg)
        fx.params.Set(Input::HalfAngle, *s.halfAngleDeg);
}

// The refined depths of the parameters' source, made once for all the depths of a case: single
// depths, or the rows of a trace on the given lanes of one FFT thread each.
struct RefinedRun
{
    RefinedRun(SimFixture& fx, Propagation propagation,
               std::optional<TraceDepths> rows = std::nullopt, int lanes = 1)
        : results(fx.results), sink(worker, fx.results),
          spec(RunDescription::Of(fx.params.Snapshot()))
    {
        spec.propagation                        = propagation;
        const Kiv::Image::SimpleImageC spectrum = MakeRefinedSource(spec, sink);
        const auto first                        = [&](const LegSettings& settings) {
            return RefinedFirstLeg(spec, spectrum, settings);
        };
        if (rows)
            engine.emplace(spec, sink, first, *rows, lanes, 1);
        else
            engine.emplace(spec, sink, first, Kiv::SignalProcess::FftThreads());
    }
    // The field published at depth z; mirror-symmetric bit for bit, as its metrics assume.
    Kiv::Image::SimpleImageC FieldAt(double z)
    {
        engine->ExecZ(z);
        return Published(z);
    }
    // The field published for trace row r.
    Kiv::Image::SimpleImageC RowAt(int r)
    {
        engine->ExecRow(r);
        return Published(r);
    }
    BeamState& results;
    ScriptedWorker worker;
    WorkerSink sink;
    RunDescription spec;
    std::optional<DepthEngine> engine;

  private:
    Kiv::Image::SimpleImageC Published(double where)
    {
        const FieldPtr field = results.PropagatedSonic();
        EXPECT_TRUE(MirrorQuarter::IsSymmetric(*field)) << where;
        return *field;
    }
};

} // namespace Kiv::Application::Testing
