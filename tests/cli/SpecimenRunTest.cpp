#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"

// Exec Z and Trace Z through a specimen end to end: the document's layers, wave and both
// parts' centre lines, the ways to give a stack, and the stacks a run refuses.
namespace Kiv::Application {
namespace {

using Testing::ExpectRefused;
using Testing::Json;
using Testing::Numbers;
using Testing::ParseJson;
using Testing::Refusal;
using Testing::RunSim;
using Testing::TempDir;

const std::vector<std::string> lensOnAluminium{
    "--model", "refined", "--grid", "256", "--half-angle", "22", "--z1", "2000", "--quiet"};

std::vector<std::string> Args(std::vector<std::string> head, std::vector<std::string> tail = {})
{
    head.insert(head.end(), lensOnAluminium.begin(), lensOnAluminium.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A depth in the aluminium below a lens: the document lists the whole stack and the wave, and
// holds both parts' centre lines; shown together their profile is the root of the summed
// intensities, sample by sample (the rows beside the axis are equal in a mirror-symmetric
// field, so each centre line is the magnitude of one row: rounding only).
TEST(SpecimenRun, ExecZHoldsBothPartsOfTheField)
{
    const auto result =
        RunSim(Args({"exec-z", "--specimen", "aluminium,thickness=800", "--z", "2300"}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json json = ParseJson(result.out);
    ASSERT_EQ(json["layers"].Items().size(), 2u);
    EXPECT_EQ(json["layers"].Items()[1]["material"].String(), "aluminium");
    EXPECT_EQ(json["inputs"]["wave"].String(), "both");
    const auto profile = Numbers(json["profile"]);
    const auto l = Numbers(json["profile_longitudinal"]), s = Numbers(json["profile_shear"]);
    ASSERT_EQ(profile.size(), 256u);
    ASSERT_EQ(l.size(), 256u);
    ASSERT_EQ(s.size(), 256u);
    for (std::size_t x = 0; x < profile.size(); ++x)
        EXPECT_NEAR(profile[x], std::hypot(l[x], s[x]), 1e-13 * profile[128]) << x;
    EXPECT_GT(s[128], 0.1 * l[128]) << "the lens's steep rays enter as shear waves";
    EXPECT_NE(result.err.find("longitudinal critical angle"), std::string::npos) << result.err;
}

// The same stack from a parameter file, from --layer and from the result document read back
// as parameters gives the same document; --wave picks the part the profile shows.
TEST(SpecimenRun, EveryWayToGiveAStackAgrees)
{
    TempDir dir;
    const std::string file = dir.Path() + "/stack.json";
    std::ofstream(file) << R"({"model": "refined", "wave": "shear", "layers": [
        {"kind": "fluid", "thickness": 2000, "speed": 1500, "density": 1000, "alpha": 21.1},
        {"material": "aluminium", "thickness": 800}]})";
    const std::vector<std::string> tail{"--grid", "256",  "--half-angle", "22",
                                        "--z",    "2300", "--quiet"};
    std::vector<std::string> args{"exec-z", "--params", file};
    args.insert(args.end(), tail.begin(), tail.end());
    const auto fromFile = RunSim(args);
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    const Json json = ParseJson(fromFile.out);
    EXPECT_EQ(Numbers(json["profile"]), Numbers(json["profile_shear"]));
    const auto fromLayers = RunSim({"exec-z", "--model", "refined", "--wave", "shear", "--layer",
                                    "fluid,thickness=2000,speed=1500,density=1000,alpha=21.1",
                                    "--layer", "aluminium,thickness=800", "--grid", "256",
                                    "--half-angle", "22", "--z", "2300", "--quiet"});
    EXPECT_EQ(fromLayers.out, fromFile.out) << fromLayers.err;
    const std::string document = dir.Path() + "/result.json";
    std::ofstream(document) << fromFile.out;
    const auto again = RunSim({"exec-z", "--params", document, "--quiet"});
    EXPECT_EQ(again.out, fromFile.out) << again.err;
}

// A trace runs from the transducer to the bottom of the stack's shown depth, and its document
// holds both parts at the last row; a batch line with the layers runs the same.
TEST(SpecimenRun, TraceReachesTheBottomOfTheStack)
{
    const auto trace =
        RunSim({"trace-z", "--model", "refined", "--grid", "256", "--height-reso", "40", "--layer",
                "water,thickness=2000", "--layer", "gold,thickness=0.5", "--layer",
                "silicon,thickness=500", "--quiet"});
    ASSERT_EQ(trace.exitStatus, 0) << trace.err;
    const Json json  = ParseJson(trace.out);
    const auto& rows = json["rows"].Items();
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows.back()["z"].Number(), 2500.5);
    EXPECT_EQ(Numbers(json["profile_shear"]).size(), 256u);
    EXPECT_NE(trace.err.find("Layer 2 (gold, 0.5 µm) is thinner"), std::string::npos) << trace.err;

    // One line of a batch: the inputs object with the layers.
    const std::string line = R"({"command": "trace-z", "model": "refined", "grid": 256, )"
                             R"("height_reso": 40, "layers": [{"material": "water", )"
                             R"("thickness": 2000}, {"material": "gold", "thickness": 0.5}, )"
                             R"({"material": "silicon", "thickness": 500}]})";
    const auto batch       = RunSim({"batch", "--quiet"}, line + "\n", "");
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    const Json fromLine = ParseJson(batch.out);
    EXPECT_EQ(Numbers(fromLine["profile"]), Numbers(json["profile"]));
    EXPECT_EQ(Numbers(fromLine["profile_longitudinal"]), Numbers(json["profile_longitudinal"]));
}

// Stacks a run cannot take, each with one line that says why.
TEST(SpecimenRun, RefusesWhatContradictsTheStack)
{
    const std::vector<Refusal> cases{
        {{"exec-z", "--model", "refined", "--specimen", "steel", "--lambda2", "30"},
         "--lambda2 contradicts --specimen, whose layers hold medium 2"},
        {{"exec-z", "--model", "refined", "--layer", "water,thickness=100", "--layer",
          "steel,thickness=100", "--z1", "100"},
         "--z1 contradicts --layer"},
        {{"exec-z", "--model", "refined", "--specimen", "steel", "--wave", "sideways"},
         "--wave sideways: use longitudinal, shear or both"},
        {{"exec-z", "--model", "refined", "--specimen", "steel,thickness=10", "--z", "3011"},
         "lies below the bottom of the stack"},
        {{"trace-z", "--model", "refined", "--layer", "water,thickness=0.2", "--layer",
          "steel,thickness=100"},
         "layer 1 gives z1 = 0, out of its range"},
        {{"reflectance", "--wave", "shear"}, "--wave belongs to exec-z and trace-z"},
    };
    ExpectRefused(cases);
}

} // namespace
} // namespace Kiv::Application
