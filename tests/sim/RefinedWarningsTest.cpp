#include "sim/RefinedWarnings.h"

#include <string>

#include <gtest/gtest.h>

#include "sim/Parameters.h"

namespace Kiv::Application {
namespace {

struct Inputs
{
    const char* name;
    Model model;
    bool cap;
    double d, w, halfAngle, z1, z, lambda1;
    int n;
};

Parameters Of(const Inputs& c)
{
    Parameters p     = Parameters::Defaults();
    p.model          = c.model;
    p.fullPixelWidth = c.n;
    p.Set(Flag::HalfAngle, c.cap);
    p.Set(Input::D, c.d);
    p.Set(Input::FullWidth, c.w);
    p.Set(Input::HalfAngle, c.halfAngle);
    p.Set(Input::Z1, c.z1);
    p.Set(Input::Z2, 10);
    p.Set(Input::Z, c.z);
    p.Set(Input::Lambda1, c.lambda1);
    p.Set(Input::Lambda2, c.lambda1);
    return p;
}

// Each warning fires where the refined model cannot be exact, names a W that would be, and is
// silent at that W and under the specified model. The rim case is the disc whose near field
// was 11.4 % off; the width case a wide bowl whose diverging cone leaves the window.
TEST(RefinedWarnings, FireWhereTheGridFallsShortAndNameWhatWouldDo)
{
    const Inputs rim{"rim", Model::Refined, false, 1200, 4000, 22, 10000, 1000, 10, 256};
    const Inputs wide{"wide", Model::Refined, true, 5000, 5500, 45, 8000, 7000, 15, 256};
    const auto suggested = [](const std::string& text, const std::string& before) {
        const std::size_t at = text.find(before);
        EXPECT_NE(at, std::string::npos) << text;
        return std::stod(text.substr(at + before.size()));
    };

    const auto rimText = RimWaveWarning(Of(rim));
    ASSERT_TRUE(rimText);
    Inputs rimFixed = rim;
    rimFixed.w      = suggested(*rimText, "use W ≤ ");
    EXPECT_FALSE(RimWaveWarning(Of(rimFixed))) << rimFixed.w;

    const auto wideText = BeamWidthWarning(Of(wide));
    ASSERT_TRUE(wideText);
    Inputs wideFixed = wide;
    wideFixed.w      = suggested(*wideText, "W ≥ ");
    EXPECT_FALSE(BeamWidthWarning(Of(wideFixed))) << wideFixed.w;

    for (Inputs quiet : {rim, wide}) {
        quiet.model = Model::Specified;
        EXPECT_FALSE(RimWaveWarning(Of(quiet))) << quiet.name;
        EXPECT_FALSE(BeamWidthWarning(Of(quiet))) << quiet.name;
    }
    // At the defaults (pitch 11.7 µm, Z = 2 mm) the grid misses the disc's rim waves at the
    // window's outer points: the refined field is 2.4 % of the peak off there, and says so.
    Parameters defaults = Parameters::Defaults();
    defaults.model      = Model::Refined;
    EXPECT_TRUE(RimWaveWarning(defaults));
    EXPECT_FALSE(BeamWidthWarning(defaults));
}

// A focusing bowl's cone closes at its centre of curvature: at the focus nothing leaves the
// window, beyond it the diverging cone does, and past the critical angle at a boundary its
// steepest waves do not enter medium 2 at all.
TEST(RefinedWarnings, TheBowlsConeClosesAtItsFocus)
{
    Inputs lens{"lens", Model::Refined, true, 2400, 6000, 22, 10000, 2970, 15, 512};
    EXPECT_FALSE(BeamWidthWarning(Of(lens)));
    lens.z = 9000; // 3 mm past the focus: 1.2 mm + 9 mm·tan 22° = 2.44 mm from the axis
    EXPECT_FALSE(BeamWidthWarning(Of(lens)));
    lens.w = 4000;
    EXPECT_TRUE(BeamWidthWarning(Of(lens)));
    Parameters slow = Of(lens);
    slow.Set(Input::Z1, 2000);
    slow.Set(Input::Z2, 8000);
    slow.Set(Input::Lambda2, 60); // sin 22°·4 > 1: none of the steepest waves enters medium 2
    EXPECT_FALSE(BeamWidthWarning(slow));
}

// On a pitch within half a wavelength the sampled Rayleigh kernel carries the source's own
// medium: waves that leave a window barely wider than the disc take nothing from its points, and
// a boundary that is none changes nothing. Below a boundary into another fluid it carries on
// from what passed the boundary within the window, so only the cone at the boundary must fit:
// here the disc's already reaches 423 µm from the axis there, and the W named silences it.
TEST(RefinedWarnings, NoneWhereTheKernelCarriesTheField)
{
    Inputs narrow{"narrow", Model::Refined, false, 600, 660, 22, 10000, 3000, 60, 256};
    EXPECT_FALSE(BeamWidthWarning(Of(narrow)));
    narrow.z1        = 1000;
    Parameters split = Of(narrow);
    split.Set(Input::R2, split.Get(Input::R1));
    EXPECT_FALSE(BeamWidthWarning(split));
    Parameters slower = split;
    slower.Set(Input::Lambda2, 30);
    const auto atBoundary = BeamWidthWarning(slower);
    ASSERT_TRUE(atBoundary);
    EXPECT_NE(atBoundary->find("At the boundary to medium 2 (z = 1000 µm)"), std::string::npos)
        << *atBoundary;
    EXPECT_NE(atBoundary->find("W ≥ 846 µm"), std::string::npos) << *atBoundary;
    slower.Set(Input::FullWidth, 846);
    EXPECT_FALSE(BeamWidthWarning(slower));
    Parameters coarse     = split;
    coarse.fullPixelWidth = 8; // a pitch of 82.5 µm: the transfer function carries it
    EXPECT_TRUE(BeamWidthWarning(coarse));
}

// A bowl's cone that fits the window at the boundary but, bent to 48.6° in a faster fluid,
// spreads far past it below: the kernel carries medium 2 on a pitch of 7.8 µm (within 30/2), so
// nothing is cut; where medium 2's wavelength is 15 µm the transfer function carries it, and
// the cone leaving the window is cut.
TEST(RefinedWarnings, BelowABoundaryOnlyTheConeAtTheBoundaryMustFitTheKernel)
{
    Parameters lens = Of({"lens", Model::Refined, true, 2400, 4000, 22, 2000, 9000, 15, 512});
    lens.Set(Input::Z2, 8000);
    lens.Set(Input::R2, 3);
    lens.Set(Input::Lambda2, 30);
    EXPECT_FALSE(BeamWidthWarning(lens));
    lens.Set(Input::Lambda2, 15);
    EXPECT_TRUE(BeamWidthWarning(lens));
}

} // namespace
} // namespace Kiv::Application
