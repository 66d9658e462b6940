#include <cmath>
#include <functional>
#include <numbers>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "beam/FocusSummary.h"
#include "sim/ModelSource.h"
#include "sim/SimTestSupport.h"

namespace Kiv::Application {
namespace {

using Testing::ScriptedWorker;

// The rows of a trace under the refined model, as the Trace Z worker makes them: each row's
// depth and the field's height on its axis, and the trace image in the results.
struct Rows
{
    std::vector<double> z, axial;
};
Rows RunTrace(const Parameters& p, BeamState& results)
{
    ScriptedWorker worker;
    WorkerSink sink(worker, results);
    const RunDescription spec = RunDescription::Of(p);
    ModelSource source(spec, sink);
    const TraceDepths depths = TraceDepths::Of(p.TotalDepth(), p.H());
    DepthEngine engine(
        spec, sink, [&](const LegSettings& settings) { return source.FirstLeg(settings); }, depths,
        1, 1);
    Rows rows;
    for (int r = 0; r < p.H(); ++r) {
        engine.ExecRow(r);
        results.ProfileToBeam(r);
        rows.z.push_back(depths.Depth(r));
        rows.axial.push_back(std::get<Metrics>(worker.messages.back()).info.PeakMaximum());
    }
    return rows;
}

// The largest value of f on [a, b] by a fine walk, and where it lies.
std::pair<double, double> Maximum(const std::function<double(double)>& f, double a, double b)
{
    double at = a, best = f(a);
    for (double z = a; z <= b; z += 0.01)
        if (f(z) > best) {
            best = f(z);
            at   = z;
        }
    return {at, best};
}

// Where f falls to level walking from `from` by step (a fine walk, then halving).
double Crossing(const std::function<double(double)>& f, double from, double step, double level)
{
    double a = from;
    while (f(a + step) >= level)
        a += step;
    double b = a + step;
    for (int i = 0; i < 60; ++i)
        (f((a + b) / 2) >= level ? a : b) = (a + b) / 2;
    return (a + b) / 2;
}

const double sixDb = std::pow(10.0, -6.0 / 20);

// A bowl of aperture radius a = 600 µm and half-angle 20° (R = a / sin 20° = 1754.3 µm) in water
// at λ = 10 µm. O'Neil's closed form gives its height on the axis, 100·|2/(1 − z'/R)|·
// |sin(k(√((z' − h)² + a²) − z')/2)| with z' = z + h from the apex, h = R(1 − cos 20°): its
// maximum and the −6 dB ends around it. In the focal plane the field is 2·J1(v)/v with
// v = k·a·r/R, −3 dB at v = 1.6163 and −6 dB at v = 2.2151, the small-angle form, which at 20°
// is about 1 % wider than the bowl's focus. The focus row lies within half a row (5 µm) of the
// maximum; the refined field meets the closed form's height within 1 % (the manual's table) and
// so do the ends of the depth of field, placed linearly between rows 10 µm apart on a curve
// 200 µm long; the widths, 6.6 samples at −6 dB, within 3 %.
TEST(Focus, BowlAgainstONeil)
{
    Parameters p     = Parameters::Defaults();
    p.model          = Model::Refined;
    p.fullPixelWidth = 512;
    p.Set(Flag::HalfAngle, true);
    p.Set(Input::HalfAngle, 20);
    p.Set(Input::D, 1200);
    p.Set(Input::FullWidth, 1600);
    p.Set(Input::Lambda1, 10);
    p.Set(Input::Z1, 1800);
    p.Set(Input::Z2, 1);
    p.Set(Input::HeightReso, 181); // rows 10.0055 µm apart
    BeamState results(p.N(), p.H());
    const Rows rows  = RunTrace(p, results);
    const auto focus = FocusOfTrace(rows.z, rows.axial, false, results, p.Get(Input::FullWidth));
    ASSERT_TRUE(focus);

    const double a = 600, k = 2 * std::numbers::pi / 10;
    const double radius = a / std::sin(20 * std::numbers::pi / 180);
    const double h      = radius * (1 - std::cos(20 * std::numbers::pi / 180));
    const auto oneil    = [&](double z) {
        const double apex = z + h;
        return 100 * std::abs(2 / (1 - apex / radius)) *
               std::abs(std::sin(k * (std::hypot(apex - h, a) - apex) / 2));
    };
    const auto [depth, height] = Maximum(oneil, 1500, 1700);
    const double depthOfField =
        Crossing(oneil, depth, 0.5, sixDb * height) - Crossing(oneil, depth, -0.5, sixDb * height);
    EXPECT_NEAR(focus->depthUm, depth, 5 + 1);
    EXPECT_NEAR(focus->amplitude, height, 0.01 * height);
    EXPECT_NEAR(focus->depthOfFieldUm, depthOfField, 0.01 * depthOfField);
    const double scale = 2 * radius / (k * a); // full width per unit of v
    EXPECT_NEAR(focus->width3DbUm, 1.6163 * scale, 0.03 * 1.6163 * scale);
    EXPECT_NEAR(focus->width6DbUm, 2.2151 * scale, 0.03 * 2.2151 * scale);
}

// A disc of radius a = 300 µm at λ = 30 µm: its height on the axis, 200·|sin(k(√(z² + a²) − z)/2)|,
// has its last maximum at (a² − λ²/4)/λ = 2992.5 µm, the near-field length a²/λ less λ/4, and
// falls to −6 dB of it at 1788.5 and 8974.3 µm. That maximum is flat, within 1 % of its height
// from 2744 to 3290 µm, where the refined field's ripple in a window 4 D wide (some 0.5 %) picks
// the row: the focus must lie on that top, where the closed form is within 1.5 % of its height,
// and within a tenth of a²/λ (the maximum before it lies at a²/(3λ)). The rows lie 50 µm apart;
// the ends of the depth of field, on slopes of the curve, fall within 0.5 % of the closed form's.
TEST(Focus, DiscAtItsNearFieldLength)
{
    Parameters p     = Parameters::Defaults();
    p.model          = Model::Refined;
    p.fullPixelWidth = 256;
    p.Set(Input::D, 600);
    p.Set(Input::FullWidth, 2400);
    p.Set(Input::Lambda1, 30);
    p.Set(Input::Z1, 10000);
    p.Set(Input::Z2, 1);
    p.Set(Input::HeightReso, 201);
    BeamState results(p.N(), p.H());
    const Rows rows  = RunTrace(p, results);
    const auto focus = FocusOfTrace(rows.z, rows.axial, true, results, p.Get(Input::FullWidth));
    ASSERT_TRUE(focus);

    const double a = 300, k = 2 * std::numbers::pi / 30;
    const auto disc = [&](double z) {
        return 200 * std::abs(std::sin(k * (std::hypot(z, a) - z) / 2));
    };
    const double depthOfField =
        Crossing(disc, 2992.5, 0.5, 200 * sixDb) - Crossing(disc, 2992.5, -0.5, 200 * sixDb);
    EXPECT_NEAR(depthOfField, 8974.3 - 1788.5, 1);
    EXPECT_GT(disc(focus->depthUm), 0.985 * 200);
    EXPECT_NEAR(focus->depthUm, 3000, 300);
    EXPECT_NEAR(focus->amplitude, 200, 0.01 * 200);
    EXPECT_NEAR(focus->depthOfFieldUm, depthOfField, 0.005 * depthOfField);
}

} // namespace
} // namespace Kiv::Application
