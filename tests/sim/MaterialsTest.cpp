#include "sim/Materials.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/KivException.h"

namespace Kiv::Application::Testing {
namespace {

// The table holds every material a specimen commonly needs, each valid as a layer and with
// the source of its values; names are unique, so a name picks one row.
TEST(Materials, TableHoldsTheCommonSpecimensEachWithASource)
{
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < MaterialTable().size(); ++i) {
        const Material& m = MaterialTable()[i];
        SCOPED_TRACE(std::string(m.name));
        EXPECT_NO_THROW(CheckLayerDescription(LayerDescriptionOf(m, 1), i));
        EXPECT_FALSE(m.source.empty());
        EXPECT_TRUE(names.insert(m.name).second);
    }
    for (const char* name : {"water", "fused-silica", "crown-glass", "aluminium", "steel", "copper",
                             "gold", "silicon", "sapphire", "pmma", "mould-compound"})
        EXPECT_NE(MaterialByName(name), nullptr) << name;
    EXPECT_EQ(MaterialByName("unobtainium"), nullptr);
}

// A layer out of range is refused with a message naming it (counted from 1).
TEST(Materials, OutOfRangeLayerIsRefusedByNumber)
{
    const LayerDescription steel = LayerDescriptionOf(*MaterialByName("steel"), 10);
    const LayerDescription water = LayerDescriptionOf(*MaterialByName("water"), 10);
    struct Bad
    {
        const char* what;
        LayerDescription spec;
    };
    std::vector<Bad> bad{{"negative thickness", steel},  {"no speed", steel},
                         {"no density", steel},          {"shear in a fluid", water},
                         {"shear too fast", steel},      {"no shear in a solid", steel},
                         {"negative attenuation", steel}};
    bad[0].spec.thicknessUm = -1;
    bad[1].spec.speedL      = 0;
    bad[2].spec.density     = 0;
    bad[3].spec.speedS      = 100;
    bad[4].spec.speedS      = 0.87 * steel.speedL;
    bad[5].spec.speedS      = 0;
    bad[6].spec.alphaS      = -1;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        try {
            CheckLayerDescription(b.spec, 2);
            ADD_FAILURE() << "accepted";
        } catch (const Kiv::Common::KivException& e) {
            EXPECT_NE(e.Message().find("layer 3"), std::string::npos) << e.Message();
        }
    }
}

// A fluid described as the panel describes it, by its wavelength and impedance at the run's
// frequency, comes back as the same wavelength and impedance (to rounding: 1e-15 relative).
TEST(Materials, PanelFluidComesBackAsItWasEntered)
{
    for (double f : {0.5, 25.0, 100.0, 1000.0}) {
        const double lambda = 15, impedance = 1.5;
        const double speed = lambda * f, density = impedance * 1e6 / speed;
        const Layer layer = LayerOf({LayerKind::Fluid, 30, speed, 0, density, 21.1, 0, ""}, f);
        EXPECT_NEAR(layer.lambdaUm, lambda, lambda * 1e-15) << f;
        EXPECT_NEAR(layer.impedance, impedance, impedance * 1e-15) << f;
        EXPECT_FALSE(layer.IsSolid());
    }
}

} // namespace
} // namespace Kiv::Application::Testing
