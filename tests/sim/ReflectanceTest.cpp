#include "sim/Reflectance.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "StackTestSupport.h"
#include "companion/KivException.h"

namespace Kiv::Application::Testing {
namespace {

Media WaterOn(const std::string& solid)
{
    return MediaOf({LayerDescriptionOf(*MaterialByName("water"), 100),
                    LayerDescriptionOf(*MaterialByName("gold"), 1),
                    LayerDescriptionOf(*MaterialByName(solid), 100)},
                   100);
}

// The marked angles are those of the first solid below the coupling fluid (the gold film
// here): its critical angles by Snell's law, and at its Rayleigh angle a gold half-space
// reflects R = −1 exactly (its surface impedance vanishes there). Gold's shear wave is slower
// than sound in water: it has neither a shear critical angle nor a Rayleigh angle, whereas
// aluminium under water has all three. Bounds: 1e-12 as for the liquid–solid formula.
TEST(Reflectance, AnglesAreThoseOfTheFirstSolid)
{
    const double c0 = MaterialByName("water")->speedL;
    const auto gold = PlaneWaves::AnglesOf(WaterOn("steel"));
    ASSERT_TRUE(gold.longitudinal);
    EXPECT_NEAR(*gold.longitudinal, std::asin(c0 / 3240) / degree, 1e-12);
    EXPECT_FALSE(gold.shear);
    EXPECT_FALSE(gold.rayleigh);

    const Media aluminium = MediaOf({LayerDescriptionOf(*MaterialByName("water"), 100),
                                     LayerDescriptionOf(*MaterialByName("aluminium"), 1)},
                                    100);
    const auto angles     = PlaneWaves::AnglesOf(aluminium);
    ASSERT_TRUE(angles.shear && angles.rayleigh);
    EXPECT_NEAR(*angles.shear, std::asin(c0 / 3040) / degree, 1e-12);
    const PlaneWaves::LayeredStack stack(
        PlaneWaves::WaveMediaOf(aluminium, Parameters::Defaults()));
    const Complex r = stack.Reflection(KappaAt(stack.Media()[0].kL, *angles.rayleigh));
    EXPECT_LT(std::abs(r + 1.0), 1e-12);

    EXPECT_FALSE(PlaneWaves::AnglesOf(MediaOf(Parameters::Defaults())).longitudinal);
}

// The angles run from 0 by the step, each the decimal it names, up to the last not beyond the
// maximum; a step that is not positive or a maximum at or past grazing is refused.
TEST(Reflectance, AnglesAreTheDecimalsAsked)
{
    const PlaneWaves::LayeredStack stack(
        PlaneWaves::WaveMediaOf(WaterOn("silicon"), Parameters::Defaults()));
    const auto table = PlaneWaves::ReflectanceOf(stack, 0.3, 89.9);
    ASSERT_EQ(table.angleDeg.size(), 300u);
    for (std::size_t i = 0; i < table.angleDeg.size(); ++i)
        EXPECT_EQ(table.angleDeg[i], static_cast<double>(3 * i) / 10);
    EXPECT_EQ(table.magnitude.size(), 300u);
    EXPECT_EQ(table.energyShear.size(), 300u);
    EXPECT_THROW(PlaneWaves::ReflectanceOf(stack, 0, 10), Kiv::Common::KivException);
    EXPECT_THROW(PlaneWaves::ReflectanceOf(stack, 0.1, 90), Kiv::Common::KivException);
}

} // namespace
} // namespace Kiv::Application::Testing
