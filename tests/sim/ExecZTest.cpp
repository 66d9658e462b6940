#include <cmath>

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Testing::ScriptedWorker;
using Testing::SimFixture;

// The source as a worker hands it to the depth operation: flat, already cut to the cone.
FieldPtr WorkerSource(SimFixture& f, double& d2)
{
    auto source = f.sim.MakeTransducerSonic(d2);
    EXPECT_TRUE(f.sim.LimitByCriticalAngle(*source, d2));
    return source;
}

SimpleImageC Magnitudes(const SimpleImageC& g)
{
    SimpleImageC m(g.Width(), g.Height());
    for (std::size_t k = 0; k < g.Length(); ++k)
        m.Data()[k] = std::abs(g.Data()[k]);
    return m;
}

using DepthOperation = bool (Simulation::*)(Worker&, double, const FieldPtr&, double);
using Propagator     = FieldPtr (Simulation::*)(double, double, double, const FieldPtr&, double,
                                            const RunStop*) const;
struct Pipeline
{
    const char* name;
    DepthOperation execZ;
    Propagator propagate;
};
const Pipeline pipelines[] = {
    {"ExecZ", &Simulation::ExecZ, &Simulation::Propagate},
    {"ExecZByNumericalIntegration", &Simulation::ExecZByNumericalIntegration,
     &Simulation::PropagateByNumericalIntegration},
};

// At z = 0 the field is the flat source itself: every aperture sample is 100, so the peak
// average is 100, the widest passing column is 101.5 pixels right of the centre, and the mean
// power of the passing samples is the source's own.
TEST(ExecZ, ReportsTheSourceItselfAtZeroDepth)
{
    for (const Pipeline& pipeline : pipelines) {
        SCOPED_TRACE(pipeline.name);
        SimFixture f(512);
        ScriptedWorker worker;
        double d2         = 0;
        const auto source = WorkerSource(f, d2);
        EXPECT_FALSE((f.sim.*pipeline.execZ)(worker, 0, source, d2));
        EXPECT_EQ(f.results.PropagatedSonic().get(), source.get());
        ASSERT_EQ(worker.messages.size(), 1u);
        const auto* metrics = std::get_if<Metrics>(&worker.messages[0]);
        ASSERT_NE(metrics, nullptr);
        const BeamInfo* info = &metrics->info;
        EXPECT_DOUBLE_EQ(info->PeakHeight(), 100);
        EXPECT_DOUBLE_EQ(info->BeamRadius(), 2378.90625);
        EXPECT_DOUBLE_EQ(info->PowerDensityRatio(), 1);
        EXPECT_NEAR(f.results.powerThreshold.load(), 100 * std::pow(10.0, -6.0 / 20), 1e-12);
        const auto profile = f.results.ProfileCopy();
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(profile[x], (*source)(256, x).real()) << x;
    }
}

// Down to Z1 there is one leg: neither the transmission factor nor the cone cut applies.
TEST(ExecZ, TakesOneLegDownToTheBoundary)
{
    SimFixture f(32);
    f.params.Set(Flag::Attenuation, true);
    ScriptedWorker worker;
    double d2         = 0;
    const auto source = WorkerSource(f, d2);
    ASSERT_FALSE(f.sim.ExecZ(worker, 3000, source, d2));
    const auto leg1 = f.sim.Propagate(15, 3000, d2, source, 21.1);
    // 1e-13: the same transforms on the same data, allowing for the last bits.
    EXPECT_LT(Testing::RelativeL2(*f.results.PropagatedSonic(), *leg1), 1e-13);
}

// Just beyond Z1 the second leg is too short to change magnitudes (phase error ≈ 2e-6), so
// the result shows the boundary treatment: the field of leg one cut to the critical-angle
// circle, and scaled by the transmission factor only while attenuation is on.
TEST(ExecZ, CutsAtTheBoundaryAndTransmitsOnlyWithAttenuation)
{
    constexpr int n           = 32;
    constexpr double p        = 6000.0 / n;
    const double radius       = (1200 + 3000 * std::tan(std::asin(15.0 / 40))) / p;
    const double centre       = (n - 1) / 2.0;
    const double transmission = 2 * std::sqrt(1.5 * 4.9) / 6.4;

    SimpleImageC withoutAttenuation;
    for (const bool attenuation : {false, true}) {
        SCOPED_TRACE(attenuation);
        SimFixture f(n);
        f.params.Set(Flag::Attenuation, attenuation);
        // Attenuation this weak leaves only the transmission factor to tell the runs apart.
        f.params.Set(Input::F, 0.01);
        f.params.Set(Input::Alpha1, 0.0001);
        f.params.Set(Input::Alpha2, 0.0001);
        ScriptedWorker worker;
        double d2                 = 0;
        const auto source         = WorkerSource(f, d2);
        const SimpleImageC before = *source;
        ASSERT_FALSE(f.sim.ExecZ(worker, 3000.001, source, d2));
        EXPECT_TRUE(*source == before);
        const SimpleImageC result = Magnitudes(*f.results.PropagatedSonic());
        if (!attenuation) {
            SimpleImageC expected = Magnitudes(*f.sim.Propagate(15, 3000, d2, source, 0));
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    if (std::hypot(x - centre, y - centre) > radius)
                        expected(y, x) = 0;
            EXPECT_LT(Testing::RelativeL2(result, expected), 1e-5);
            withoutAttenuation = result;
        } else {
            SimpleImageC expected = withoutAttenuation;
            for (std::size_t k = 0; k < expected.Length(); ++k)
                expected.Data()[k] *= transmission;
            EXPECT_LT(Testing::RelativeL2(result, expected), 1e-9);
        }
    }
}

// A stop seen after the first leg ends the call: the leg's field is kept, nothing is sent and
// the profile is not touched.
TEST(ExecZ, StopsAfterTheFirstLeg)
{
    for (const Pipeline& pipeline : pipelines) {
        SCOPED_TRACE(pipeline.name);
        SimFixture f(32);
        ScriptedWorker worker;
        worker.stopAtWaitStop = 0;
        double d2             = 0;
        const auto source     = WorkerSource(f, d2);
        EXPECT_TRUE((f.sim.*pipeline.execZ)(worker, 3200, source, d2));
        EXPECT_TRUE(worker.messages.empty());
        EXPECT_EQ(f.results.ProfileCopy(), std::vector<double>(32, 0.0));
        EXPECT_EQ(f.results.powerThreshold.load(), 0.0);
        const auto leg1 = (f.sim.*pipeline.propagate)(15, 3000, d2, source, 21.1, nullptr);
        EXPECT_LT(Testing::RelativeL2(*f.results.PropagatedSonic(), *leg1), 1e-13);
    }
}

// Once a run is stopped it may compute on, but no write of it reaches the shared results.
TEST(ExecZ, StoppedRunWritesNoSharedResult)
{
    for (const Pipeline& pipeline : pipelines) {
        SCOPED_TRACE(pipeline.name);
        SimFixture f(32, 20);
        ScriptedWorker worker;
        double d2         = 0;
        const auto source = WorkerSource(f, d2);
        f.results.CopyToBeamProfile(*source);
        f.results.ProfileToBeam(0);
        f.results.powerThreshold = 7;
        const auto profile       = f.results.ProfileCopy();
        const auto trace         = f.results.BeamCopy();

        worker.stopRequested = true;
        f.sim.ClearBeam(worker);
        EXPECT_TRUE((f.sim.*pipeline.execZ)(worker, 0, source, d2));
        EXPECT_TRUE((f.sim.*pipeline.execZ)(worker, 3200, source, d2));
        f.sim.CopyToBeamProfile(worker, SimpleImageC(32, 32));
        f.sim.ProfileToBeam(worker, 1);

        EXPECT_TRUE(worker.messages.empty());
        EXPECT_EQ(f.results.PropagatedSonic(), nullptr);
        EXPECT_EQ(f.results.powerThreshold.load(), 7.0);
        EXPECT_EQ(f.results.ProfileCopy(), profile);
        EXPECT_TRUE(f.results.BeamCopy() == trace);
    }
}

} // namespace
} // namespace Kiv::Application
