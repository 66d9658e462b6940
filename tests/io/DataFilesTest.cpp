#include "io/DataFiles.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "companion/KivException.h"
#include "io/Json.h"
#include "io/ResultDocument.h"
#include "io/RunRecord.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Io {
namespace {

// The profile file is the window's clipboard text: fifteen digits, '.' separator, CR LF after
// every value including the last. The CSV has a header and the lateral position and value of
// each sample, in the exact shortest form.
TEST(DataFiles, ProfileTextAndCsv)
{
    EXPECT_EQ(ProfileText({0.1, 1.5e-05, 123456789012345, 0, 1.0 / 3, 2e15}),
              "0.1\r\n1.5E-05\r\n123456789012345\r\n0\r\n0.333333333333333\r\n2E+15\r\n");
    EXPECT_EQ(ProfileText({}), "");
    EXPECT_EQ(ProfileCsv({0.1, 1.0 / 3, -0.0, 1.5e-05}, {-1.5, -0.5, 0.5, 1.5}),
              "x_um,profile\n-1.5,0.1\n-0.5,0.3333333333333333\n0.5,0\n1.5,1.5e-05\n");
}

// Inputs, units, pitch and the lateral coordinate of every profile sample; numbers exact.
TEST(DataFiles, ResultDocumentNamesProgramUnitsAndCoordinates)
{
    RunResult r;
    r.params.fullPixelWidth = 256;
    r.params.Set(Input::Z, 1000.25);
    r.d2      = 102.5;
    r.threads = 2;
    r.info    = BeamInfo(99.5, 1183.59375, 0.75);
    r.profile.assign(256, 0);
    r.profile[128]      = 42;
    const JsonValue doc = ParseJson(ResultJson(r, "velmaris-sim"));
    EXPECT_EQ(doc["program"].String(), "velmaris-sim");
    EXPECT_EQ(doc["version"].String(), "1.0.0.0");
    EXPECT_EQ(doc["command"].String(), "exec-z");
    EXPECT_EQ(doc["units"]["alpha1"].String(), "E-15 s^2/m");
    EXPECT_EQ(doc["units"]["beam_radius"].String(), "um");
    EXPECT_EQ(doc["inputs"]["alpha1"].Number(), 21.1);
    EXPECT_EQ(doc["inputs"]["z"].Number(), 1000.25);
    EXPECT_EQ(doc["inputs"]["threads"].Number(), 2);
    EXPECT_EQ(doc["pixel_pitch"].Number(), 6000.0 / 256);
    EXPECT_EQ(doc["beam_radius"].Number(), 1183.59375);
    const auto& x = doc["profile_x"].Items();
    ASSERT_EQ(x.size(), 256u);
    EXPECT_EQ(x[0].Number(), -127.5 * 6000.0 / 256);
    EXPECT_EQ(x[128].Number(), 0.5 * 6000.0 / 256);
    EXPECT_EQ(doc["profile"].Items()[128].Number(), 42);

    r.command             = RunResult::Command::TraceZ;
    r.rows                = {{0, BeamInfo(100, 10, 1), 100}, {3300, BeamInfo(5, 20, 0.5), 4}};
    const JsonValue trace = ParseJson(JsonCompact(ResultJson(r, "velmaris")));
    EXPECT_EQ(trace.Find("peak_height"), nullptr);
    EXPECT_EQ(trace["inputs"].Find("z"), nullptr);
    ASSERT_EQ(trace["rows"].Items().size(), 2u);
    EXPECT_EQ(trace["rows"].Items()[1]["z"].Number(), 3300);
    EXPECT_EQ(trace["rows"].Items()[1]["axis_peak"].Number(), 4);
}

std::vector<std::string> Keys(const JsonValue& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.Members())
        keys.push_back(key);
    return keys;
}

// The quoted metrics follow the four older ones, in the document and in every row, and keep
// their units; warnings come after d2 as a list of sentences (empty when none) that survives the
// one-line form of a batch unchanged; a width the grid cannot show is null.
TEST(DataFiles, ResultDocumentCarriesQuotedMetricsAndWarnings)
{
    RunResult r;
    BeamInfo info(822, 54.6875, 0.5);
    info.PeakMaximum(1099.25);
    info.BeamWidth(59.5);
    r.info                                    = info;
    r.axisPeak                                = 1099;
    const std::vector<std::string> metricKeys = {"peak_height",         "beam_radius",
                                                 "power_density_ratio", "axis_peak",
                                                 "peak_maximum",        "beam_width"};
    std::vector<std::string> top              = {"program", "version",     "command", "units",
                                                 "inputs",  "pixel_pitch", "d2",      "warnings"};
    top.insert(top.end(), metricKeys.begin(), metricKeys.end());
    top.insert(top.end(), {"profile_x", "profile"});

    const JsonValue exec = ParseJson(ResultJson(r, "velmaris-sim"));
    EXPECT_EQ(Keys(exec), top);
    EXPECT_EQ(exec["peak_maximum"].Number(), 1099.25);
    EXPECT_EQ(exec["beam_width"].Number(), 59.5);
    EXPECT_EQ(exec["units"]["peak_maximum"].String(), "% of the source amplitude");
    EXPECT_EQ(exec["units"]["beam_width"].String(), "um");
    EXPECT_TRUE(exec["warnings"].IsArray());
    EXPECT_TRUE(exec["warnings"].Items().empty());

    r.command             = RunResult::Command::TraceZ;
    r.rows                = {{0, BeamInfo(100, 10, 1), 100}, {3300, info, 4}};
    r.warnings            = {"Pitch \"11.7 µm\" exceeds λ1/(2·sin 45°).", "A second\\one."};
    const JsonValue trace = ParseJson(JsonCompact(ResultJson(r, "velmaris-sim")));
    const auto& rows      = trace["rows"].Items();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> rowKeys = {"z"};
    rowKeys.insert(rowKeys.end(), metricKeys.begin(), metricKeys.end());
    EXPECT_EQ(Keys(rows[1]), rowKeys);
    EXPECT_TRUE(rows[0]["beam_width"].IsNull()); // a record never measured: NaN
    EXPECT_EQ(rows[1]["beam_width"].Number(), 59.5);
    ASSERT_EQ(trace["warnings"].Items().size(), 2u);
    EXPECT_EQ(trace["warnings"].Items()[0].String(), r.warnings[0]);
    EXPECT_EQ(trace["warnings"].Items()[1].String(), r.warnings[1]);
}

// A run's record takes its warnings from the inputs when it begins: none for the defaults, one
// for a 45° cap at the default grid.
TEST(DataFiles, RunRecordCarriesTheWarningsOfItsInputs)
{
    Parameters steep = Parameters::Defaults();
    steep.Set(Flag::HalfAngle, true);
    steep.Set(Input::HalfAngle, 45);
    RunRecord record;
    record.Begin(false, Parameters::Defaults());
    EXPECT_TRUE(record.Result().warnings.empty());
    record.Begin(true, steep);
    ASSERT_EQ(record.Result().warnings.size(), 1u);
    EXPECT_EQ(record.Result().warnings[0], *ResolutionWarning(steep));
    record.Begin(false, Parameters::Defaults());
    EXPECT_TRUE(record.Result().warnings.empty()) << "a new run forgets the last one's";
}

// A run that memory could not hold says for what size: its fields of N² complex doubles and its
// trace image of H × N doubles. Any other failure is passed on as it is.
TEST(DataFiles, FailureTextSaysWhatSizeMemoryCouldNotHold)
{
    Parameters p     = Parameters::Defaults();
    p.fullPixelWidth = 1024;
    p.Set(Input::HeightReso, 4000);
    EXPECT_EQ(FailureText(Kiv::Common::outOfMemoryFailure, p),
              "1:Memory ran out for a run on a 1024 x 1024 grid (16 MiB a field) with a trace "
              "image of 4000 rows (31 MiB).");
    EXPECT_EQ(FailureText("0:Critical angle is out of range.", p),
              "0:Critical angle is out of range.");
}

// A trace document's focus, in the units it names, and the wavelengths echoed as speeds λ·f.
TEST(DataFiles, ResultDocumentCarriesFocusAndSpeeds)
{
    RunResult r;
    r.command = RunResult::Command::TraceZ;
    r.params.Set(Input::F, 50);
    r.rows = {{0, BeamInfo(100, 10, 1), 100}};
    FocusSummary focus;
    focus.depthUm        = 2961.5;
    focus.amplitude      = 4295.25;
    focus.width3DbUm     = 40.5;
    focus.width6DbUm     = 55;
    focus.depthOfFieldUm = std::numeric_limits<double>::quiet_NaN();
    r.focus              = focus;
    const JsonValue doc  = ParseJson(ResultJson(r, "velmaris-sim"));
    EXPECT_EQ(doc["inputs"]["speed1"].Number(), 750);
    EXPECT_EQ(doc["inputs"]["speed2"].Number(), 2000);
    EXPECT_EQ(doc["units"]["speed1"].String(), "m/s");
    EXPECT_NE(doc["units"]["focus"].String().find("depth_of_field in um"), std::string::npos);
    const JsonValue& f = doc["focus"];
    EXPECT_EQ(Keys(f), (std::vector<std::string>{"depth", "amplitude", "width_3db", "width_6db",
                                                 "depth_of_field"}));
    EXPECT_EQ(f["depth"].Number(), 2961.5);
    EXPECT_EQ(f["amplitude"].Number(), 4295.25);
    EXPECT_EQ(f["width_3db"].Number(), 40.5);
    EXPECT_EQ(f["width_6db"].Number(), 55);
    EXPECT_TRUE(f["depth_of_field"].IsNull());
    r.focus.reset();
    EXPECT_TRUE(ParseJson(ResultJson(r, "velmaris-sim"))["focus"].IsNull());
    r.command = RunResult::Command::ExecZ;
    EXPECT_EQ(ParseJson(ResultJson(r, "velmaris-sim")).Find("focus"), nullptr);
}

// Little-endian integers of an archive, and the CRC-32 of its members bit by bit (polynomial
// 0xEDB88320), the literal form of the table the writer uses.
std::uint32_t Little(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int b = size - 1; b >= 0; --b)
        value = value << 8 | static_cast<unsigned char>(bytes[at + b]);
    return value;
}
std::uint32_t BitwiseCrc32(const std::string& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The .npz is a ZIP of stored members x, z and amplitude, each a .npy of its own, found again
// through the central directory with their sizes and checksums; the amplitude is the .npy of
// the trace alone.
TEST(DataFiles, NpzHoldsTheTraceWithItsAxes)
{
    Kiv::Image::SimpleImage image(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image(y, x) = y * 10 + x + 0.5;
    const std::vector<double> x{-10, 0, 10}, z{0, 3300};
    const std::string zip = NpzBytes(image, x, z);

    const std::size_t end = zip.size() - 22;
    ASSERT_EQ(Little(zip, end, 4), 0x06054b50u);
    ASSERT_EQ(Little(zip, end + 10, 2), 3u);
    std::size_t entry                                               = Little(zip, end + 16, 4);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"x.npy", "'shape': (3,)"}, {"z.npy", "'shape': (2,)"}, {"amplitude.npy", ""}};
    std::vector<std::string> members;
    for (const auto& [name, shape] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Little(zip, entry, 4), 0x02014b50u);
        EXPECT_EQ(Little(zip, entry + 10, 2), 0u); // stored
        const std::uint32_t crc = Little(zip, entry + 16, 4), size = Little(zip, entry + 20, 4);
        const std::size_t nameLength = Little(zip, entry + 28, 2);
        EXPECT_EQ(zip.substr(entry + 46, nameLength), name);
        const std::size_t local = Little(zip, entry + 42, 4);
        ASSERT_EQ(Little(zip, local, 4), 0x04034b50u);
        const std::size_t data =
            local + 30 + Little(zip, local + 26, 2) + Little(zip, local + 28, 2);
        members.push_back(zip.substr(data, size));
        EXPECT_EQ(BitwiseCrc32(members.back()), crc);
        EXPECT_NE(members.back().find(shape), std::string::npos);
        entry += 46 + nameLength;
    }
    EXPECT_EQ(members[2], NpyBytes(image));
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string& npy          = members[k];
        const std::size_t data          = 10 + Little(npy, 8, 2);
        const std::vector<double>& axis = k == 0 ? x : z;
        ASSERT_EQ(npy.size(), data + axis.size() * 8);
        for (std::size_t i = 0; i < axis.size(); ++i) {
            double v;
            std::memcpy(&v, npy.data() + data + 8 * i, 8);
            EXPECT_EQ(v, axis[i]);
        }
    }
}

TEST(DataFiles, NpyHeaderShapeAndValues)
{
    Kiv::Image::SimpleImage image(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image(y, x) = y * 10 + x + 0.5;
    const std::string bytes = NpyBytes(image);
    const std::size_t data  = 10 + (static_cast<unsigned char>(bytes[8]) | bytes[9] << 8);
    EXPECT_EQ(data % 64, 0u);
    ASSERT_EQ(bytes.size(), data + 6 * 8);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    EXPECT_NE(bytes.find("'shape': (2, 3)"), std::string::npos);
    EXPECT_EQ(bytes[data - 1], '\n');
    double last;
    std::memcpy(&last, bytes.data() + data + 5 * 8, 8);
    EXPECT_EQ(last, 12.5);
}

} // namespace
} // namespace Kiv::Application::Io
