#include <gtest/gtest.h>

#include "sim/Media.h"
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

} // namespace
} // namespace Kiv::Application
