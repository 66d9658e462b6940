#include <gtest/gtest.h>

#include "sim/Media.h"
#include "sim/ModelSource.h"
#include "sim/SimTestSupport.h"

namespace Kiv::Application {
namespace {

using Testing::RelativeL2;
using Testing::ScriptedWorker;
using Testing::SimFixture;

// The depth pipeline walks any number of layers. Medium 2 split into two identical layers has
// a boundary that changes nothing: equal impedances and wavelengths (no critical angle, so no
// cut), so the field below it is the two-layer field. Propagation over a and then b equals
// propagation over a + b up to the rounding of the phases (1e-10, as the depth series' bound).
TEST(LayerStack, AnInvisibleBoundaryLeavesTheFieldAsItIs)
{
    constexpr int n    = 32;
    constexpr int rows = 12;
    SimFixture split(n, rows), whole(n, rows);
    const Media two      = MediaOf(whole.params.Snapshot());
    Media three          = two;
    three[1].thicknessUm = 100;
    three.push_back({200, two[1].lambdaUm, two[1].alpha, two[1].impedance});

    double d2         = 0;
    const auto source = whole.sim.MakeTransducerSonic(d2);
    ASSERT_TRUE(whole.sim.LimitByCriticalAngle(*source, d2));
    const double step = 3300.0 / (rows - 1);
    ScriptedWorker seriesWorker, wholeWorker;
    Testing::SpecifiedRows series(split, seriesWorker, source, d2, 3300.0, rows, 2, three);
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const double z = r * step;
        ASSERT_FALSE(series.ExecRow(r));
        const FieldPtr fromSeries = split.results.PropagatedSonic();
        ScriptedWorker worker;
        ASSERT_FALSE(Testing::ExecZThrough(split, three, worker, z, source, d2));
        ASSERT_FALSE(Testing::ExecZThrough(whole, two, wholeWorker, z, source, d2));
        const FieldPtr expected = whole.results.PropagatedSonic();
        EXPECT_LT(RelativeL2(*split.results.PropagatedSonic(), *expected), 1e-10);
        EXPECT_LT(RelativeL2(*fromSeries, *expected), 1e-10);
    }
}

// The field a run of either model leaves at depth z, through the engine as the workers drive it
// but without the worker's refusal of a cone that does not fit: with λ1 = λ2 the specified
// model's cut leaves every sample as it is.
FieldPtr FieldOfRunAt(const Parameters& p, double z)
{
    BeamState results(p.N(), 2);
    ScriptedWorker worker;
    WorkerSink sink(worker, results);
    const RunDescription spec = RunDescription::Of(p);
    ModelSource source(spec, sink);
    source.CutToCriticalCone();
    DepthEngine engine(
        spec, sink, [&](const LegSettings& settings) { return source.FirstLeg(settings); }, 1);
    engine.ExecZ(z);
    return results.PropagatedSonic();
}

double Norm(const Kiv::Image::SimpleImageC& field)
{
    double sum = 0;
    for (std::size_t k = 0; k < field.Length(); ++k)
        sum += std::norm(field.Data()[k]);
    return std::sqrt(sum);
}

// With equal wavelengths on both sides and no attenuation constants (the switch still turns the
// specified model's transmission factor on), only the impedances can change the field at the
// boundary. The field 0.01 µm below it keeps the norm of the field on it exactly when no
// impedance is in effect, which the window shows by hiding R1 and R2 or by equal values: the
// specified model applies its factor only with attenuation on, the refined one always. Free
// propagation over 0.01 µm keeps the norm to rounding; the default impedances (1.5, 4.9) change
// it by 15 %.
TEST(LayerStack, BoundaryIsContinuousExactlyWhereNoImpedanceActs)
{
    for (const Model model : {Model::Specified, Model::Refined})
        for (const bool attenuation : {false, true})
            for (const double r2 : {1.5, 4.9}) {
                SCOPED_TRACE(testing::Message() << ModelName(model) << ", attenuation "
                                                << attenuation << ", R2 = " << r2);
                Parameters p     = Parameters::Defaults();
                p.fullPixelWidth = 32;
                p.model          = model;
                p.Set(Flag::Attenuation, attenuation);
                p.Set(Input::Alpha1, 0);
                p.Set(Input::Alpha2, 0);
                p.Set(Input::Lambda1, 50);
                p.Set(Input::Lambda2, 50);
                p.Set(Input::R1, 1.5);
                p.Set(Input::R2, r2);
                const double z1    = p.Get(Input::Z1);
                const double ratio = Norm(*FieldOfRunAt(p, z1 + 0.01)) / Norm(*FieldOfRunAt(p, z1));
                const bool inEffect = ImpedancesAct(p) && p.Get(Input::R1) != p.Get(Input::R2);
                EXPECT_EQ(std::abs(ratio - 1) < 1e-3, !inEffect) << ratio;
            }
}

} // namespace
} // namespace Kiv::Application
