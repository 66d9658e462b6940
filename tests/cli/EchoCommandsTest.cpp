#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliSupport.h"

// vz and ascan end to end: the same stack given every way gives the same curve, a batch line
// gives the command's document, bad input is refused before anything is computed, and a signal
// stops a long run at once.
namespace Kiv::Application {
namespace {

using Testing::ExpectRefused;
using Testing::Json;
using Testing::NpyValues;
using Testing::Numbers;
using Testing::ParseJson;
using Testing::Refusal;
using Testing::RunSim;
using Testing::TempDir;

std::string Write(const TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.Path() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// A small, quick scene: a 2 mm bowl of 30° over fused silica.
const std::vector<std::string> lens{"--diameter", "2000", "--half-angle", "30"};
// One line, as a batch line holds it.
const char* stackJson = R"([{"material": "water", "thickness": 2500}, )"
                        R"({"material": "fused-silica", "thickness": 1000}])";

Json RunLens(std::vector<std::string> args)
{
    args.insert(args.end(), lens.begin(), lens.end());
    const auto result = RunSim(args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return ParseJson(result.out);
}

// The stack from a parameter file, from --layer and from a batch line gives the same curve bit
// for bit; K steps give K + 1 positions from --z-from to --z-to, each the decimal it names at
// whole steps; v_db is 0 at the largest magnitude and 20·log10 of the ratio elsewhere (1e-12:
// one logarithm); the silica's leaky wave is found, slower than its shear wave (3764 m/s).
TEST(EchoCommands, VzOfOneStackGivenEveryWayAgrees)
{
    TempDir dir;
    const std::string params =
        Write(dir, "p.json", std::string(R"({"layers": )") + stackJson + "}");
    const std::vector<std::string> range{"--z-from", "0",   "--z-to",      "2000",
                                         "--steps",  "400", "--frequency", "50"};
    std::vector<std::string> fromFile{"vz", "--params", params};
    fromFile.insert(fromFile.end(), range.begin(), range.end());
    std::vector<std::string> fromLayers{"vz", "--layer", "water,thickness=2500", "--layer",
                                        "fused-silica,thickness=1000"};
    fromLayers.insert(fromLayers.end(), range.begin(), range.end());
    const Json file = RunLens(fromFile), layers = RunLens(fromLayers);
    const auto batch =
        RunSim({"batch"},
               std::string(R"({"command": "vz", "frequency": 50, "diameter": 2000,)") +
                   R"( "half_angle": 30, "z_from": 0, "z_to": 2000, "steps": 400, "layers": )" +
                   stackJson + "}\n",
               "");
    ASSERT_EQ(batch.exitStatus, 0) << batch.err << batch.out;
    ASSERT_EQ(std::count(batch.out.begin(), batch.out.end(), '\n'), 1);
    const Json line = ParseJson(batch.out);

    const auto z = Numbers(file["z"]);
    ASSERT_EQ(z.size(), 401u);
    EXPECT_EQ(z.front(), 0);
    EXPECT_EQ(z[100], 500);
    EXPECT_EQ(z.back(), 2000);
    for (const char* field : {"z", "v_magnitude", "v_phase"}) {
        EXPECT_EQ(Numbers(file[field]), Numbers(layers[field])) << field;
        EXPECT_EQ(Numbers(file[field]), Numbers(line[field])) << field;
    }
    const auto magnitude = Numbers(file["v_magnitude"]), db = Numbers(file["v_db"]);
    const double largest = *std::max_element(magnitude.begin(), magnitude.end());
    for (std::size_t i = 0; i < db.size(); ++i)
        EXPECT_NEAR(db[i], 20 * std::log10(magnitude[i] / largest), 1e-12);
    EXPECT_EQ(*std::max_element(db.begin(), db.end()), 0);
    EXPECT_EQ(file["rayleigh_speed"].Number(), line["rayleigh_speed"].Number());
    EXPECT_GT(file["rayleigh_speed"].Number(), 3000);
    EXPECT_LT(file["rayleigh_speed"].Number(), 3764);
    EXPECT_GT(file["period"].Number(), 0);
}

// A flat disc has no focus to beat against: no Rayleigh speed, and null, not a number.
TEST(EchoCommands, VzOfADiscShowsNoRayleighWave)
{
    const auto result = RunSim({"vz", "--frequency", "20", "--layer", "water,thickness=2000",
                                "--layer", "aluminium,thickness=500", "--steps", "100"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json json = ParseJson(result.out);
    for (const char* field : {"rayleigh_speed", "rayleigh_speed_uncertainty", "period",
                              "period_uncertainty", "focal_distance"})
        EXPECT_TRUE(json[field].IsNull()) << field;
}

// The Gaussian pulse takes its centre from --frequency and half of it as its width unless
// given, and a pulse file of the same Gaussian's samples gives the same echoes (1e-3 of the
// largest: the samples are joined by straight lines, 0.1 MHz apart against a 10 MHz width);
// the batch line's ascan is the command's.
TEST(EchoCommands, AScanPulseFromOptionsOrFile)
{
    TempDir dir;
    const std::string params =
        Write(dir, "p.json", std::string(R"({"layers": )") + stackJson + "}");
    const Json plain =
        RunLens({"ascan", "--params", params, "--frequency", "20", "--frequencies", "32"});
    EXPECT_EQ(plain["centre_frequency"].Number(), 20);
    EXPECT_EQ(plain["bandwidth"].Number(), 10);
    EXPECT_EQ(plain["distance"].Number(), 2500);

    std::string f = "[", a = "[";
    const double sigma = 10 / (2 * std::sqrt(2 * std::log(2.0)));
    for (int i = 0; i <= 400; ++i) {
        const double mhz = i * 0.1, d = (mhz - 20) / sigma;
        f += (i ? ", " : "") + std::to_string(mhz);
        a += (i ? ", " : "") + std::to_string(std::exp(-d * d / 2));
    }
    const std::string pulse = R"({"frequency": )" + f + R"(], "amplitude": )" + a + "]}";
    const Json given = RunLens({"ascan", "--params", params, "--frequency", "20", "--frequencies",
                                "32", "--pulse", Write(dir, "pulse.json", pulse)});
    EXPECT_EQ(given["pulse"].String(), "given");
    const auto& e1 = plain["echoes"].Items();
    const auto& e2 = given["echoes"].Items();
    ASSERT_FALSE(e1.empty());
    ASSERT_EQ(e1.size(), e2.size());
    double largest = 0;
    for (const Json& echo : e1)
        largest = std::max(largest, echo["amplitude"].Number());
    for (std::size_t i = 0; i < e1.size(); ++i) {
        EXPECT_NEAR(e1[i]["t"].Number(), e2[i]["t"].Number(), 1e-3);
        EXPECT_NEAR(e1[i]["amplitude"].Number(), e2[i]["amplitude"].Number(), 1e-3 * largest);
    }
    for (std::size_t i = 1; i < e1.size(); ++i)
        EXPECT_GT(e1[i]["t"].Number(), e1[i - 1]["t"].Number());

    const auto batch =
        RunSim({"batch"},
               std::string(
                   R"({"command": "ascan", "frequency": 20, "diameter": 2000, "half_angle": 30,)") +
                   R"( "frequencies": 32, "layers": )" + stackJson + "}\n",
               "");
    ASSERT_EQ(batch.exitStatus, 0) << batch.err << batch.out;
    const Json line = ParseJson(batch.out);
    EXPECT_EQ(Numbers(line["signal"]), Numbers(plain["signal"]));
    EXPECT_EQ(Numbers(line["t"]), Numbers(plain["t"]));
}

// Input that cannot run fails with one line naming the option and status 2, nothing written.
TEST(EchoCommands, RefusesWhatItCannotCompute)
{
    TempDir dir;
    const std::string badPulse =
        Write(dir, "bad.json", R"({"frequency": [1, 2], "amplitude": [1]})");
    const std::vector<Refusal> cases{
        {{"vz", "--z-from", "10", "--z-to", "5"}, "--z-to 5 must exceed --z-from 10"},
        {{"vz", "--z-from", "4000"}, "(--z-to is the coupling fluid's thickness)"},
        {{"vz", "--steps", "0"}, "--steps 0 is out of range [1, 100000]"},
        {{"vz", "--steps", "2.5"}, "--steps 2.5 is not a whole number"},
        {{"vz", "--transducer", "flat", "--half-angle", "30"}, "--half-angle makes a cap"},
        {{"vz", "--bandwidth", "5"}, "--bandwidth belongs to ascan"},
        {{"ascan", "--steps", "5"}, "--steps belongs to vz"},
        {{"vz", "--angle-step", "1"}, "--angle-step belongs to reflectance"},
        {{"ascan", "--grid", "256"}, "--grid belongs to exec-z and trace-z"},
        {{"exec-z", "--z-to", "5"}, "--z-to belongs to vz and ascan"},
        {{"exec-z", "--two-way"}, "--two-way belongs to trace-z"},
        {{"ascan", "--centre-frequency", "0"}, "--centre-frequency 0 is out of range"},
        {{"ascan", "--frequencies", "1"}, "--frequencies 1 is out of range [2, 100000]"},
        {{"ascan", "--pulse", badPulse}, "differ in length"},
        {{"ascan", "--pulse", dir.Path() + "/none.json"}, "cannot read the file"},
        {{"ascan", "--pulse", badPulse, "--bandwidth", "3"}, "it contradicts --centre-frequency"},
        {{"vz", "--layer", "water,thickness=1", "--layer", "gold"},
         "the thickness (um) is required"},
    };
    ExpectRefused(cases);
}

// A bad batch line names its field and the batch goes on; an echo field on an exec-z line is
// unknown there.
TEST(EchoCommands, BatchLinesNameTheirFields)
{
    const std::string lines = R"({"command": "vz", "steps": 2.5}
{"command": "vz", "centre_frequency": 20}
{"command": "ascan", "pulse": {"frequency": [1, 2]}}
{"command": "ascan", "bandwidth": 2, "pulse": {"frequency": [1, 2], "amplitude": [1, 1]}}
{"command": "exec-z", "z_to": 5}
{"command": "vz", "frequency": 20, "steps": 20, "z_from": 100, "z_to": 200}
)";
    const auto result       = RunSim({"batch"}, lines, "");
    EXPECT_EQ(result.exitStatus, 1);
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = result.out.find('\n', at)) != std::string::npos;
         at             = end + 1)
        out.push_back(result.out.substr(at, end - at));
    ASSERT_EQ(out.size(), 6u) << result.out;
    const std::string expected[] = {
        "field \"steps\" is not a whole number", "field \"centre_frequency\": belongs to ascan",
        "a pulse needs \"frequency\" and \"amplitude\"", "it contradicts \"centre_frequency\"",
        "field \"z_to\": unknown field"};
    for (std::size_t i = 0; i < 5; ++i) {
        const Json json = ParseJson(out[i]);
        EXPECT_EQ(json["line"].Number(), static_cast<double>(i + 1));
        EXPECT_NE(json["error"].String().find(expected[i]), std::string::npos)
            << json["error"].String();
    }
    EXPECT_EQ(Numbers(ParseJson(out[5])["z"]).size(), 21u);
}

// trace-z --two-way: the trace file holds the pulse-echo response, the field times itself on
// the source's scale (a²/100), and the focus its widths and depth of field: its −6 dB is the
// field's −3 dB. Without the switch the document has no two_way, as before.
TEST(EchoCommands, TwoWayTrace)
{
    TempDir dir;
    const std::vector<std::string> args{"trace-z", "--grid",       "256", "--height-reso",
                                        "24",      "--half-angle", "22",  "--quiet"};
    const auto run = [&](const std::string& file, bool twoWay) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--trace", dir.Path() + "/" + file});
        if (twoWay)
            all.push_back("--two-way");
        const auto result = RunSim(all);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return ParseJson(result.out);
    };
    const Json one = run("one.npy", false), two = run("two.npy", true);
    const auto field = NpyValues(Testing::ReadFile(dir.Path() + "/one.npy"));
    const auto echo  = NpyValues(Testing::ReadFile(dir.Path() + "/two.npy"));
    ASSERT_EQ(field.size(), 24u * 256u);
    ASSERT_EQ(echo.size(), field.size());
    for (std::size_t i = 0; i < field.size(); ++i)
        EXPECT_EQ(echo[i], field[i] * field[i] / 100) << i;
    EXPECT_FALSE(one["focus"].Has("two_way"));
    const Json& focus = two["focus"];
    EXPECT_EQ(focus["two_way"]["width_6db"].Number(), focus["width_3db"].Number());
    EXPECT_LT(focus["two_way"]["width_3db"].Number(), focus["width_3db"].Number());
    EXPECT_LT(focus["two_way"]["depth_of_field"].Number(), focus["depth_of_field"].Number());
    EXPECT_EQ(focus["depth"].Number(), one["focus"]["depth"].Number());

    // A batch line asks for it by its field; exec-z has no focus to give it.
    const auto batch   = RunSim({"batch"},
                                R"({"command": "trace-z", "grid": 256, "height_reso": 24, )"
                                  R"("half_angle": 22, "two_way": true})"
                                  "\n"
                                  R"({"command": "exec-z", "two_way": true})"
                                  "\n",
                                "");
    const auto lineEnd = batch.out.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << batch.out;
    EXPECT_EQ(ParseJson(batch.out.substr(0, lineEnd))["focus"]["two_way"]["width_6db"].Number(),
              focus["two_way"]["width_6db"].Number());
    EXPECT_NE(batch.out.find("\"two_way\\\": belongs to trace-z"), std::string::npos) << batch.out;
}

// Ctrl+C, a kill or a closed terminal during a long A-scan ends it promptly with the signal's
// status and no output. The bound is 2 s for a loaded machine; the run itself takes minutes.
TEST(EchoCommands, InterruptStopsALongAScanAtOnce)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t pid = Testing::StartSim({"ascan", "--half-angle", "30"});
        ASSERT_TRUE(Testing::WaitUntilCaught(pid, signal));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        ::kill(pid, signal);
        EXPECT_EQ(Testing::Finish(pid, 30), 128 + signal);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(),
                  2.0);
    }
}

} // namespace
} // namespace Kiv::Application
