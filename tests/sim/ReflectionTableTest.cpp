#include "sim/ReflectionTable.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "EchoTestSupport.h"
#include "sim/Constants.h"

namespace Kiv::Application::Testing {
namespace {

// The table against R itself at 20000 angles: within 1e-6 (each interval's midpoint is held to
// 1e-7; between checks the cubics err less, measured 1e-8) for half-spaces under water, whose R
// has kinks at the critical angles and the leaky Rayleigh wave's turn, and for two fluids.
TEST(ReflectionTable, HoldsRAtEveryAngle)
{
    const std::vector<std::vector<LayerDescription>> stacks{
        WaterOver("aluminium"),
        WaterOver("steel"),
        WaterOver("silicon"),
        {Fluid(1500, 1000, 3000), Fluid(4000, 1225, 1)}};
    for (const auto& layers : stacks) {
        SCOPED_TRACE(layers.back().material);
        const Echo::Scene scene = Echo::SceneOf(Echo::Lens{600, std::nullopt}, layers, 100, false);
        const double k          = scene.k.real();
        const Echo::ReflectionTable table(scene.reflection, k, scene.kinksRad, scene.narrowRad,
                                          100000);
        ASSERT_TRUE(table.Complete());
        double worst = 0;
        for (int i = 0; i < 20000; ++i) {
            const double theta = (i + 0.5) / 20000 * pi / 2;
            worst =
                std::max(worst, std::abs(table.At(theta) - scene.reflection(k * std::sin(theta))));
        }
        EXPECT_LT(worst, 1e-6);
    }
}

// A plate's resonances need more samples than a small budget: the table gives up.
TEST(ReflectionTable, GivesUpBeyondItsBudget)
{
    const std::vector<LayerDescription> plate{LayerDescriptionOf(*MaterialByName("water"), 1000),
                                              LayerDescriptionOf(*MaterialByName("aluminium"), 100),
                                              LayerDescriptionOf(*MaterialByName("water"), 100)};
    const Echo::Scene scene = Echo::SceneOf(Echo::Lens{600, std::nullopt}, plate, 100, false);
    EXPECT_FALSE(Echo::ReflectionTable(scene.reflection, scene.k.real(), scene.kinksRad,
                                       scene.narrowRad, 2000)
                     .Complete());
}

} // namespace
} // namespace Kiv::Application::Testing
