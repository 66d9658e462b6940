#include "io/StackFile.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "companion/KivException.h"
#include "io/Json.h"
#include "io/ParameterFile.h"
#include "sim/Materials.h"

namespace Kiv::Application::Io {
namespace {

using Kiv::Common::KivException;

std::vector<LayerDescription> Read(const std::string& layersJson, double f = 100)
{
    return ReadLayers(ParseJson(layersJson), f);
}

// A stack written as the documents write it reads back to the same layers, bit for bit:
// materials with their overrides, fluids and solids given by hand.
TEST(StackFile, LayersRoundTrip)
{
    LayerDescription film = LayerDescriptionOf(*MaterialByName("gold"), 0.35);
    film.alphaL           = 12.5;
    const std::vector<LayerDescription> stack{
        LayerDescriptionOf(*MaterialByName("water"), 2500),
        {LayerKind::Fluid, 12.75, 1740, 0, 870, 3.3, 0, ""},
        film,
        {LayerKind::Solid, 20, 2500, 1100, 1200, 7, 9, ""},
        LayerDescriptionOf(*MaterialByName("silicon"), 300),
    };
    EXPECT_EQ(Read(LayersJson(stack, 2)), stack);
}

// The forms a layer may take agree: the compact form of the front end and the file's object,
// a material's name and its values spelled out, a fluid's wavelength and impedance at the
// run's frequency and its speed and density.
TEST(StackFile, EveryFormOfALayerMeansTheSame)
{
    const double f = 50;
    struct Pair
    {
        std::string compact;
        std::string object;
    };
    const std::vector<Pair> pairs{
        {"aluminium,thickness=50",
         R"({"kind": "solid", "material": "aluminium", "thickness": 50, "speed_l": 6420,
             "speed_s": 3040, "density": 2700})"},
        {"steel,thickness=5,speed_s=3000,alpha_s=2", R"({"material": "steel", "thickness": 5,
             "speed_s": 3000, "alpha_s": 2})"},
        {"fluid,thickness=3000,wavelength=30,impedance=1.5,alpha=21.1",
         R"({"kind": "fluid", "thickness": 3000, "speed": 1500, "density": 1000,
             "alpha_l": 21.1})"},
        {"pmma,kind=fluid,thickness=1", R"({"kind": "fluid", "material": "pmma",
             "thickness": 1, "speed": 2680, "density": 1180})"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.compact);
        const LayerDescription compact = ParseLayerText(p.compact, f);
        const auto read = Read("[{\"kind\": \"fluid\", \"thickness\": 1, \"speed\": 1483, "
                               "\"density\": 998}, " +
                                   p.object + "]",
                               f);
        EXPECT_EQ(compact, read[1]);
    }
}

// A layer that cannot be read is refused with the layer's number and the field.
TEST(StackFile, BadLayersAreRefusedByNumberAndField)
{
    const std::string water = R"({"material": "water", "thickness": 100})";
    struct Case
    {
        std::string layers;
        std::string message;
    };
    const std::vector<Case> cases{
        {"{}", "an array of layers is expected"},
        {"[" + water + "]", "1 to 63 layers below it, not 1"},
        {"[" + water + R"(, {"material": "unobtainium", "thickness": 1}])",
         "layer 2: \"material\": unknown material \"unobtainium\""},
        {"[" + water + R"(, {"material": "gold"}])", "layer 2: \"thickness\": the thickness"},
        {"[" + water + R"(, {"thickness": 3, "speed": 1500, "density": 1000}])",
         "layer 2: \"kind\": a layer needs"},
        {"[" + water + R"(, {"kind": "gas", "thickness": 3}])", "layer 2: \"kind\": \"fluid\""},
        {"[" + water + R"(, {"material": "gold", "thickness": 1, "speed": 1, "speed_l": 2}])",
         "layer 2: \"speed_l\": given twice"},
        {"[" + water + R"(, {"material": "gold", "thickness": 1, "colour": "gold"}])",
         "layer 2: \"colour\": unknown field"},
        {"[" + water + R"(, {"material": "gold", "thickness": [1]}])",
         "layer 2: \"thickness\": a number or a word"},
        {R"([{"material": "gold", "thickness": 1}, )" + water + "]",
         "layer 1: the coupling medium"},
        {"[" + water + R"(, {"material": "gold", "thickness": -1}])", "layer 2: thickness must"},
        {"[" + water + R"(, {"material": "water", "thickness": 1, "speed_s": 10}])",
         "layer 2: a fluid carries no shear wave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        try {
            Read(c.layers);
            ADD_FAILURE() << "accepted";
        } catch (const KivException& e) {
            EXPECT_EQ(e.Message().rfind("field \"layers\": ", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

// A parameter file carries its stack as written, to be read at the run's final frequency;
// one without "layers" has none (the panel's two media).
TEST(StackFile, ParameterFileCarriesItsLayers)
{
    const ParametersRead read = ReadParameterFile(
        R"({"frequency": 200, "layers": [{"material": "water", "thickness": 10},
                                         {"material": "sapphire", "thickness": 40}]})");
    ASSERT_TRUE(read.layers);
    const auto stack = ReadLayers(*read.layers, read.params.Get(Input::F));
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1].material, "sapphire");
    EXPECT_FALSE(ReadParameterFile(R"({"frequency": 200})").layers);
}

// A stack put into the parameters: its coupling fluid is the panel's medium 1 as the spin boxes
// hold it; a second fluid alone is medium 2 (the panel's two media, no specimen); anything else
// is the specimen as given, medium 2's boxes showing its first layer within their ranges.
TEST(StackFile, StackGoesIntoThePanelAndTheSpecimen)
{
    const LayerDescription water{LayerKind::Fluid, 2500, 1482, 0, 998, 25.3, 0, ""};
    const LayerDescription oil{LayerKind::Fluid, 120, 1740.4, 0, 870, 3.3, 0, ""};
    Parameters p = Parameters::Defaults();
    ApplyStack(p, {water, oil});
    EXPECT_TRUE(p.specimen.empty());
    EXPECT_EQ(p.Get(Input::Z1), 2500);
    EXPECT_EQ(p.Get(Input::Lambda1), 14.82);
    EXPECT_EQ(p.Get(Input::R1), 1.48); // 998·1482 = 1.479 E+6 kg/(m² s)
    EXPECT_EQ(p.Get(Input::Alpha1), 25.3);
    EXPECT_EQ(p.Get(Input::Lambda2), 17.4); // 17.404 to the box's two decimals
    EXPECT_EQ(p.Get(Input::Z2), 120);

    const LayerDescription film = LayerDescriptionOf(*MaterialByName("gold"), 0.5);
    const LayerDescription die  = LayerDescriptionOf(*MaterialByName("silicon"), 300);
    ApplyStack(p, {water, film, die});
    EXPECT_EQ(p.specimen, (std::vector<LayerDescription>{film, die}));
    EXPECT_EQ(p.Get(Input::Z2), 1); // 0.5 µm is below the box's range
    EXPECT_EQ(p.Get(Input::Lambda2), 32.4);
    EXPECT_EQ(p.TotalDepth(), 2800.5);
    const std::vector<LayerDescription> stack = StackOf(p);
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[1], film);
    EXPECT_NEAR(stack[0].speedL, 1482, 1e-12);

    // Back to the panel's two media: the specimen goes.
    ApplyStack(p, {water, oil});
    EXPECT_TRUE(p.specimen.empty());
}

TEST(StackFile, StackOutsideThePanelsRangesIsRefused)
{
    const LayerDescription die = LayerDescriptionOf(*MaterialByName("silicon"), 300);
    struct Case
    {
        LayerDescription coupling;
        const char* message;
    };
    const std::vector<Case> cases{
        {{LayerKind::Fluid, 0.4, 1500, 0, 1000, 0, 0, ""}, "layer 1 gives z1 = 0, out of"},
        {{LayerKind::Fluid, 100, 1500, 0, 1e5, 0, 0, ""}, "layer 1 gives r1 = 150"},
        {{LayerKind::Fluid, 100, 5, 0, 1000, 0, 0, ""}, "layer 1 gives lambda1 = 0.05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Parameters p = Parameters::Defaults();
        try {
            ApplyStack(p, {c.coupling, die});
            ADD_FAILURE() << "accepted";
        } catch (const KivException& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

// The window's parameter file and the result document carry a specimen, and the wave shown,
// back to the same parameters.
TEST(StackFile, ParameterFileKeepsTheSpecimenAndTheWave)
{
    Parameters p = Parameters::Defaults();
    p.model      = Model::Refined;
    p.wave       = Wave::Shear;
    ApplyStack(p, {LayerDescriptionOf(*MaterialByName("water"), 2000),
                   LayerDescriptionOf(*MaterialByName("gold"), 0.35),
                   {LayerKind::Solid, 20, 2500, 1100, 1200, 7, 9, ""}});
    const ParametersRead read = ReadParameterFile(ParameterFileText(p));
    ASSERT_TRUE(read.layers);
    Parameters back = read.params;
    ApplyStack(back, ReadLayers(*read.layers, back.Get(Input::F)));
    EXPECT_EQ(back.specimen, p.specimen);
    EXPECT_EQ(back.wave, Wave::Shear);
    EXPECT_EQ(back.values, p.values);
    EXPECT_FALSE(ReadParameterFile(ParameterFileText(Parameters::Defaults())).layers);
    EXPECT_EQ(ParameterFileText(Parameters::Defaults()).find("wave"), std::string::npos);
}

} // namespace
} // namespace Kiv::Application::Io
