#include "beam/FocusSummary.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kiv::Application {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A cap focuses at its largest height on the axis; a disc's near field reaches its largest
// height at every maximum, with nulls between, so its focus is the top of the deepest lobe above
// −6 dB (100.24 for 200) that comes within 1 dB of the largest (178.25), ripples in a lobe
// passed over, and the top of the last lobe when the height still rises at the end of the trace.
TEST(FocusSummary, FocusRowOfCapsAndDiscs)
{
    struct Case
    {
        const char* name;
        std::vector<double> axial;
        bool disc;
        int row;
    };
    const Case cases[] = {
        {"cap", {1, 3, 9, 4, 2}, false, 2},
        {"cap, first of equal maxima", {1, 9, 2, 9, 2}, false, 1},
        {"disc", {100, 200, 50, 199, 60, 195, 120, 80}, true, 5},
        {"disc, a wiggle below 1 dB", {100, 200, 50, 199, 150, 170, 100}, true, 3},
        {"disc, a ripple past the last maximum", {200, 20, 199, 199.8, 198, 198.5, 150}, true, 3},
        {"disc, a last lobe below 1 dB", {20, 200, 20, 150, 20}, true, 1},
        {"disc still rising", {100, 150, 180, 200}, true, 3},
        {"heights that are not numbers", {nan, 5, nan, 7, 2}, false, 3},
        {"none that is a number", {nan, nan}, true, -1},
        {"no rows", {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FocusRow(c.axial, c.disc), c.row);
    }
}

// Heights rising linearly to 100 at row 5 of rows 10 µm apart and falling back, the focus row's
// centre line a Gaussian 12 samples wide at half maximum on a pitch of 5 µm.
struct Triangle
{
    static constexpr int n          = 64;
    static constexpr double pitchUm = 5;
    std::vector<double> z, axial, line;

    Triangle() : line(n)
    {
        for (int r = 0; r <= 10; ++r) {
            z.push_back(10.0 * r);
            axial.push_back(100 - 10 * std::abs(r - 5));
        }
        for (int x = 0; x < n; ++x) {
            const double r = std::hypot(x - (n - 1) / 2.0, 0.5); // the centre line's distance
            line[x]        = 100 * std::exp(-std::log(2.0) * 4 * r * r / 144);
        }
    }
    FocusSummary Summary() const { return SummariseFocus(z, axial, 5, line, n * pitchUm); }
};

// The depth of field ends where a height falling linearly between rows crosses −6 dB of the
// focus: 100 − 10·|z − 5| reaches 100·10^(−6/20) = 50.1187 at |z − 5| = 4.98813, both ends inside
// the trace. The widths are those of the focus row's centre line within a tenth of a pitch: a
// Gaussian 12 samples wide at half maximum is 12·sqrt(log2 10^(−dB/20)) samples wide at a level of
// dB.
TEST(FocusSummary, DepthOfFieldAndWidths)
{
    Triangle t;
    const FocusSummary focus = t.Summary();
    EXPECT_EQ(focus.row, 5);
    EXPECT_EQ(focus.depthUm, 50);
    EXPECT_EQ(focus.amplitude, 100);
    EXPECT_NEAR(focus.depthOfFieldUm, 2 * 10 * 4.98813, 1e-4);
    const auto width = [&](double db) {
        return 12 * std::sqrt(std::log2(std::pow(10.0, -db / 20))) * Triangle::pitchUm;
    };
    EXPECT_NEAR(focus.width3DbUm, width(-3), Triangle::pitchUm / 10);
    EXPECT_NEAR(focus.width6DbUm, width(-6), Triangle::pitchUm / 10);

    // A height that never falls so far on one side has no depth of field in the trace.
    t.axial.back() = 80;
    EXPECT_TRUE(std::isnan(t.Summary().depthOfFieldUm));
}

// The pulse-echo response is the field squared: the Gaussian above, squared, is 12/√2 samples
// wide at half maximum, and the squared height falls to −6 dB, 100²·10^(−6/20), where the height
// falls to 100·10^(−3/20) = 70.7946, at |z − 5| = 2.92054 (the ends placed linearly in the
// height between rows, as for the field). Same bounds as above.
TEST(FocusSummary, TwoWayIsTheFieldSquared)
{
    const Triangle t;
    const FocusSummary focus = t.Summary();
    const auto width         = [&](double db) {
        return 12 / std::sqrt(2.0) * std::sqrt(std::log2(std::pow(10.0, -db / 20))) *
               Triangle::pitchUm;
    };
    EXPECT_NEAR(focus.twoWayWidth3DbUm, width(-3), Triangle::pitchUm / 10);
    EXPECT_NEAR(focus.twoWayWidth6DbUm, width(-6), Triangle::pitchUm / 10);
    EXPECT_NEAR(focus.twoWayDepthOfFieldUm, 2 * 10 * 2.92054, 1e-4);
}

// The trace image's row of the focus gives the widths; the rows' heights give the rest.
TEST(FocusSummary, OfTheTraceImage)
{
    const int n = 16;
    BeamState results(n, 3);
    std::vector<double> wide(n, 100), narrow(n, 0);
    narrow[n / 2 - 1] = narrow[n / 2] = 400;
    for (int r = 0; r < 3; ++r) {
        results.StoreProfile(r == 1 ? narrow : wide);
        results.ProfileToBeam(r);
    }
    const std::vector<double> z{0, 10, 20}, axial{100, 400, 100};
    const auto focus = FocusOfTrace(z, axial, false, results, 160);
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->row, 1);
    EXPECT_EQ(focus->depthUm, 10);
    EXPECT_LT(focus->width6DbUm, 30); // two samples 10 µm wide, not the 160 µm of the others
    EXPECT_FALSE(FocusOfTrace(z, std::vector<double>(3, nan), false, results, 160));
}

TEST(FocusSummary, Sentence)
{
    FocusSummary focus;
    focus.depthUm        = 2961.53846;
    focus.amplitude      = 4295.369;
    focus.width3DbUm     = 33.14;
    focus.width6DbUm     = 43.912;
    focus.depthOfFieldUm = 171.23;
    EXPECT_EQ(FocusSentence(focus, false),
              "Focus at z = 2961.5 µm: 4295.4 % on the axis, width at −3 dB 33.14 µm, at −6 dB "
              "43.912 µm; depth of field (−6 dB) 171.23 µm.");
    focus.width3DbUm     = nan;
    focus.depthOfFieldUm = nan;
    EXPECT_EQ(FocusSentence(focus, true),
              "Last axial maximum (near-field length) at z = 2961.5 µm: 4295.4 % on the axis, "
              "width at −3 dB beyond the grid, at −6 dB 43.912 µm; depth of field (−6 dB) beyond "
              "the trace.");
}

} // namespace
} // namespace Kiv::Application
