#include "beam/BeamState.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

// The centre line lies between rows N/2 − 1 and N/2: the two samples are averaged as complex
// numbers first, so opposite samples cancel instead of adding their magnitudes.
TEST(BeamState, ProfileIsTheMagnitudeOfTheCentreLineAverage)
{
    struct Case
    {
        const char* name;
        Complex upper, lower; // rows N/2 − 1 and N/2
        double profile;
    };
    for (const Case& c :
         {Case{"opposite", {3, -4}, {-3, 4}, 0}, Case{"equal", {3, -4}, {3, -4}, 5},
          Case{"quadrature", {3, 0}, {0, 4}, 2.5}, Case{"one side", {0, 0}, {-6, 8}, 5}}) {
        SCOPED_TRACE(c.name);
        BeamState state(8, 20);
        SimpleImageC g(8, 8);
        for (int x = 0; x < 8; ++x) {
            g(3, x) = c.upper * double(x);
            g(4, x) = c.lower * double(x);
            g(0, x) = g(7, x) = Complex(100, 100); // other rows play no part
        }
        state.CopyToBeamProfile(g);
        const auto profile = state.ProfileCopy();
        for (int x = 0; x < 8; ++x)
            EXPECT_DOUBLE_EQ(profile[x], c.profile * x) << x;
    }
}

TEST(BeamState, ProfileGoesIntoItsRowAndClearingEmptiesTheTrace)
{
    BeamState state(4, 20);
    SimpleImageC g(4, 4);
    g(1, 2) = g(2, 2) = Complex(0, 7);
    state.CopyToBeamProfile(g);
    state.ProfileToBeam(19);
    auto trace = state.BeamCopy();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(trace(y, x), y == 19 && x == 2 ? 7.0 : 0.0) << y << ", " << x;
    state.ClearBeam();
    EXPECT_TRUE(state.BeamCopy() == Kiv::Image::SimpleImage(4, 20));
    EXPECT_EQ(state.ProfileCopy()[2], 7.0); // clearing keeps the profile
}

// Mismatched sizes would write outside a buffer; they are refused before anything is written.
TEST(BeamState, RefusesGridsAndRowsOutsideItsBuffers)
{
    BeamState state(8, 20);
    EXPECT_THROW(state.CopyToBeamProfile(SimpleImageC(16, 16)), std::invalid_argument);
    EXPECT_THROW(state.CopyToBeamProfile(SimpleImageC(8, 4)), std::invalid_argument);
    EXPECT_THROW(state.ProfileToBeam(20), std::out_of_range);
    EXPECT_THROW(state.ProfileToBeam(-1), std::out_of_range);
    EXPECT_EQ(state.ProfileCopy(), std::vector<double>(8, 0.0));
}

} // namespace
} // namespace Kiv::Application
