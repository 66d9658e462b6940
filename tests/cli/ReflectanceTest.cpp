#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"

// The reflectance command end to end: what it prints for a stack from a file, from the
// command line and from the panel, and the stacks it refuses.
namespace Kiv::Application {
namespace {

using Testing::ExpectRefused;
using Testing::Json;
using Testing::Numbers;
using Testing::ParseJson;
using Testing::Refusal;
using Testing::RunSim;
using Testing::TempDir;

constexpr double degree = 3.141592653589793 / 180;

std::string WriteParams(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/params.json";
    std::ofstream(path) << text;
    return path;
}

// Water on aluminium from a parameter file: the angles 0 to 89.9 by 0.1, each the decimal it
// names; normal incidence as the impedances give it; no loss, so the shares of the energy sum
// to 1 (1e-12: the balance of the plane-wave solve); the critical angles by Snell's law.
TEST(Reflectance, ParameterFileStackGivesTheArrays)
{
    TempDir dir;
    const std::string params = WriteParams(dir, R"({"frequency": 100, "layers": [
        {"material": "water", "thickness": 3000}, {"material": "aluminium", "thickness": 300}]})");
    const auto result        = RunSim({"reflectance", "--params", params});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json json = ParseJson(result.out);
    EXPECT_EQ(json["command"].String(), "reflectance");
    const auto angle = Numbers(json["angle"]);
    ASSERT_EQ(angle.size(), 900u);
    for (std::size_t i = 0; i < angle.size(); ++i)
        EXPECT_EQ(angle[i], static_cast<double>(i) / 10);
    const auto magnitude = Numbers(json["magnitude"]),
               reflected = Numbers(json["energy_reflected"]);
    const auto l = Numbers(json["energy_longitudinal"]), s = Numbers(json["energy_shear"]);
    const double z1 = 998 * 1482.0, z2 = 2700 * 6420.0;
    EXPECT_NEAR(magnitude[0], (z2 - z1) / (z2 + z1), 1e-14);
    for (std::size_t i = 0; i < angle.size(); ++i)
        EXPECT_NEAR(reflected[i] + l[i] + s[i], 1, 1e-12) << angle[i];
    EXPECT_NEAR(json["critical_angle_longitudinal"].Number(), std::asin(1482.0 / 6420) / degree,
                1e-12);
    EXPECT_NEAR(json["critical_angle_shear"].Number(), std::asin(1482.0 / 3040) / degree, 1e-12);
    EXPECT_EQ(json["layers"].Items().size(), 2u);
    EXPECT_EQ(Numbers(json["phase"]).size(), 900u);
}

// The same stack from --layer, from --specimen below a medium 1 of the same water, and from
// the file gives the same document, bit for bit; --angle-step and --angle-max pick the angles.
TEST(Reflectance, EveryWayToGiveAStackAgrees)
{
    TempDir dir;
    const std::string params = WriteParams(dir, R"({"layers": [
        {"material": "water", "thickness": 3000}, {"material": "steel", "thickness": 300}]})");
    const std::vector<std::string> angles{"--angle-step", "2.5", "--angle-max", "60"};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "reflectance");
        args.insert(args.end(), angles.begin(), angles.end());
        const auto result = RunSim(args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return ParseJson(result.out);
    };
    const Json file   = run({"--params", params});
    const Json layers = run({"--layer", "water,thickness=3000", "--layer", "steel,thickness=300"});
    // Medium 1 as the water of the table: λ = 1482/100 µm, R = 998·1482 kg/(m² s).
    const Json specimen =
        run({"--lambda1", "14.82", "--r1", "1.48", "--z2", "300", "--specimen", "steel"});
    EXPECT_EQ(Numbers(file["angle"]).size(), 25u);
    EXPECT_EQ(Numbers(file["angle"]).back(), 60);
    EXPECT_EQ(Numbers(file["magnitude"]), Numbers(layers["magnitude"]));
    EXPECT_EQ(Numbers(file["phase"]), Numbers(layers["phase"]));
    // R1 of the panel has two decimals: 1.48 against the table's 1.479036.
    const auto a = Numbers(file["magnitude"]), b = Numbers(specimen["magnitude"]);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-4);
}

// Without a stack the panel's two fluids: normal incidence (R2 − R1)/(R2 + R1) exactly as the
// inputs give the impedances, and no solid, so no critical or Rayleigh angle of one.
TEST(Reflectance, PanelMediaWithoutAStack)
{
    const auto result = RunSim({"reflectance", "--r1", "1.5", "--r2", "4.9"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json json = ParseJson(result.out);
    EXPECT_NEAR(Numbers(json["magnitude"])[0], 3.4 / 6.4, 1e-15);
    EXPECT_TRUE(json["critical_angle_shear"].IsNull());
    EXPECT_TRUE(json["rayleigh_angle"].IsNull());
    EXPECT_EQ(Numbers(json["energy_shear"]), std::vector<double>(900, 0.0));
}

// A stack that cannot be computed, or options of another command, fail with one line and
// status 2 before anything is written; exec-z and trace-z do not take a stack.
TEST(Reflectance, RefusesWhatItCannotCompute)
{
    TempDir dir;
    const std::string params = WriteParams(
        dir, R"({"layers": [{"material": "water", "thickness": 1}, {"material": "gold"}]})");
    const std::string stackFile = dir.Path() + "/stack.json";
    std::ofstream(stackFile) << R"({"layers": [{"material": "water", "thickness": 1},
                                               {"material": "gold", "thickness": 1}]})";
    const std::vector<Refusal> cases{
        {{"reflectance", "--params", params}, "layer 2: \"thickness\": the thickness (um)"},
        {{"reflectance", "--layer", "water,thickness=1", "--layer", "mithril,thickness=2"},
         "--layer mithril,thickness=2: \"material\": unknown material"},
        {{"reflectance", "--layer", "gold,thickness=1", "--layer", "water,thickness=1"},
         "--layer: layer 1: the coupling medium"},
        {{"reflectance", "--layer", "water,thickness=1"}, "1 to 63 layers below it, not 1"},
        {{"reflectance", "--specimen", "steel,speed_s=6000"}, "shear speed must lie"},
        {{"reflectance", "--specimen", "steel", "--layer", "water,thickness=1"},
         "contradicts --layer"},
        {{"reflectance", "--angle-step", "0"}, "--angle-step 0 is out of range"},
        {{"reflectance", "--angle-max", "90"}, "--angle-max 90 is out of range"},
        {{"reflectance", "--grid", "256"}, "--grid belongs to exec-z and trace-z"},
        // Runs take a stack under the refined model only, and say which model to choose.
        {{"exec-z", "--specimen", "steel"}, "--specimen: a stack of solids"},
        {{"trace-z", "--params", stackFile}, "refined model only; use --model refined"},
        {{"exec-z", "--angle-step", "1"}, "--angle-step belongs to reflectance"},
    };
    ExpectRefused(cases);
}

} // namespace
} // namespace Kiv::Application
