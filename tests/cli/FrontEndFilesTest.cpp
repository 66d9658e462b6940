#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "CliSupport.h"

namespace Kiv::Application {
namespace {

using Testing::Json;
using Testing::ParseJson;
using Testing::ReadFile;
using Testing::RunSim;
using Testing::TempDir;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A result's inputs fed back with --params give the same run: every input the same, and the
// metrics equal up to the last bits of the measured FFT plans.
TEST(FrontEndFiles, ParamsFileReproducesAResultAndOptionsOverrideIt)
{
    TempDir dir;
    const auto first =
        RunSim({"exec-z", "--grid", "256", "--z", "1000.25", "--alpha1", "0.05", "--attenuation",
                "--half-angle", "30", "--threads", "1", "--model", "refined"});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const std::string saved = dir.Path() + "/result.json";
    Write(saved, first.out);
    const Json a = ParseJson(first.out);
    EXPECT_EQ(a["inputs"]["alpha1"].Number(), 0.1); // rounded as the spin box holds it
    EXPECT_EQ(a["inputs"]["z"].Number(), 1000.25);
    EXPECT_EQ(a["inputs"]["model"].String(), "refined");

    const auto again = RunSim({"exec-z", "--params", saved});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const Json b = ParseJson(again.out);
    for (const auto& [key, value] : std::get<Json::Object>(a["inputs"].value)) {
        SCOPED_TRACE(key);
        ASSERT_EQ(value.value.index(), b["inputs"][key].value.index());
        if (std::holds_alternative<double>(value.value)) {
            EXPECT_EQ(value.Number(), b["inputs"][key].Number());
        }
        if (std::holds_alternative<std::string>(value.value)) {
            EXPECT_EQ(value.String(), b["inputs"][key].String());
        }
    }
    for (const char* metric : {"peak_height", "beam_radius", "power_density_ratio", "axis_peak"})
        EXPECT_NEAR(b[metric].Number(), a[metric].Number(), 1e-9 * a[metric].Number()) << metric;

    const auto over = RunSim({"exec-z", "--params=" + saved, "--z", "0", "--no-attenuation",
                              "--transducer", "flat", "--model", "specified"});
    ASSERT_EQ(over.exitStatus, 0) << over.err;
    const Json c = ParseJson(over.out);
    EXPECT_EQ(c["inputs"]["z"].Number(), 0);
    EXPECT_EQ(c["inputs"]["transducer"].String(), "flat");
    EXPECT_EQ(c["inputs"]["model"].String(), "specified");
    EXPECT_FALSE(std::get<bool>(c["inputs"]["attenuation"].value));
    EXPECT_EQ(c["inputs"]["grid"].Number(), 256);
    EXPECT_EQ(c["peak_height"].Number(), 100);

    Write(dir.Path() + "/bad.json", R"({"parameters_version": 1, "diameter": "big"})");
    const auto bad = RunSim({"exec-z", "--params", dir.Path() + "/bad.json"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(bad.err, "velmaris-sim: --params " + dir.Path() +
                           "/bad.json: field \"diameter\": a number is expected, not string\n");
}

// One result per line, in order, with the same document a single run prints; bad lines give
// an error object with their number and the batch goes on; the exit status tells.
TEST(FrontEndFiles, BatchRunsEveryLineAndReportsBadOnes)
{
    const std::string input = "{\"command\": \"exec-z\", \"grid\": 256, \"z\": 0}\n"
                              "{\"command\": \"exec-z\", \"grid\": 256\n"
                              "\n"
                              "{\"command\": \"exec-z\", \"grid\": 256, \"z1\": 0}\n"
                              "{\"command\": \"scan\", \"grid\": 256}\n"
                              "{\"grid\": 256}\n"
                              "{\"command\": \"exec-z\", \"grid\": 256, \"lambda1\": 50}\n"
                              "{\"command\": \"trace-z\", \"grid\": 256, \"height_reso\": 20, "
                              "\"model\": \"refined\"}\n";
    const auto result       = RunSim({"batch", "--quiet", "--threads", "1"}, input, "");
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    struct Expected
    {
        int line;
        const char* error; // nullptr: a result
    };
    const Expected expected[] = {
        {1, nullptr},
        {2, "not JSON: at line 1, column"},
        {4, "field \"z1\": 0 is out of range [1, 10000]"},
        {5, "field \"command\": unknown command \"scan\"; use \"exec-z\", \"trace-z\", \"vz\" "
            "or \"ascan\""},
        {6, "field \"command\": missing"},
        {7, "0:Critical angle is out of range."},
        {8, nullptr},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].substr(0, 120));
        const Json json = ParseJson(lines[i]);
        if (expected[i].error) {
            EXPECT_EQ(json["line"].Number(), expected[i].line);
            EXPECT_NE(json["error"].String().find(expected[i].error), std::string::npos);
        } else {
            EXPECT_EQ(json["program"].String(), "velmaris-sim");
            EXPECT_EQ(json["inputs"]["grid"].Number(), 256);
        }
    }
    EXPECT_EQ(ParseJson(lines[0])["peak_height"].Number(), 100);
    EXPECT_EQ(ParseJson(lines[6])["rows"].Items().size(), 20u);
    EXPECT_EQ(ParseJson(lines[0])["inputs"]["model"].String(), "specified");
    EXPECT_EQ(ParseJson(lines[6])["inputs"]["model"].String(), "refined");

    // The same run alone prints the same document, on more lines.
    const auto single = RunSim({"exec-z", "--grid", "256", "--z", "0", "--threads", "1"});
    const Json one = ParseJson(single.out), first = ParseJson(lines[0]);
    EXPECT_EQ(one["inputs"]["z"].Number(), first["inputs"]["z"].Number());
    EXPECT_EQ(one["beam_radius"].Number(), first["beam_radius"].Number());

    const auto good = RunSim({"batch", "--quiet"}, "{\"command\":\"exec-z\",\"grid\":256}\n", "");
    EXPECT_EQ(good.exitStatus, 0) << good.err;
    EXPECT_EQ(RunSim({"batch", "--grid", "256"}).exitStatus, 2);
}

// Every batch output line is UTF-8, also the error of a line whose bytes are not, so that a JSON
// Lines reader takes the whole output. Here every message is ASCII but for the quoted input.
TEST(FrontEndFiles, BatchOutputIsUtf8WhateverTheInput)
{
    const std::string input = "\xff\n{\"command\": \"exec-z\", \"z\xff\": 1}\n";
    const auto result       = RunSim({"batch", "--quiet"}, input, "");
    EXPECT_EQ(result.exitStatus, 1);
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(std::all_of(lines[i].begin(), lines[i].end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        EXPECT_EQ(ParseJson(lines[i])["line"].Number(), double(i + 1));
    }
}

// A line longer than any run's inputs is refused without being parsed, whose memory would be
// some 35 times its length; the batch goes on with the next line.
TEST(FrontEndFiles, BatchRefusesALineLongerThanAnyRunsInputs)
{
    const std::string input = std::string(4 << 20, ' ') + "{}\n[]\n";
    const auto result       = RunSim({"batch", "--quiet"}, input, "");
    EXPECT_EQ(result.exitStatus, 1);
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(ParseJson(lines[0])["error"].String(),
              "the line is longer than 4 MiB; a line holds one run's inputs");
    EXPECT_EQ(ParseJson(lines[1])["line"].Number(), 2);
}

// A batch line whose inputs carry a warning prints it on stderr under its line number, and its
// document lists it; a line without one lists none. (The cap's plane lies 700 µm before its
// focus, where its metrics still describe the field and add no warning of their own.)
TEST(FrontEndFiles, BatchWarnsPerLine)
{
    const std::string input =
        "{\"command\": \"exec-z\", \"grid\": 256, \"z\": 0}\n"
        "{\"command\": \"exec-z\", \"grid\": 256, \"half_angle\": 45, \"z\": 500}\n";
    const auto result = RunSim({"batch", "--quiet", "--threads", "1"}, input, "");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(ParseJson(lines[0])["warnings"].Items().empty());
    const Json second    = ParseJson(lines[1]);
    const auto& warnings = second["warnings"].Items();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(result.err, "velmaris-sim: line 2: warning: " + warnings[0].String() + "\n");
}

// The front end's outputs: a device or pipe is written in place and stays what it was, a
// failed write anywhere (stdout included) changes no file and says why in one line, and one
// file named twice is refused before anything runs.
TEST(FrontEndFiles, OutputsAreAllOrNothingAndNeverReplaceDevices)
{
    TempDir dir;
    const std::string profile = dir.Path() + "/p.txt", trace = dir.Path() + "/t.npy";
    Write(profile, "old profile");
    Write(trace, "old trace");
    const std::vector<std::string> run{"trace-z", "--grid", "256", "--height-reso", "20"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = run;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };

    // A full device among the outputs: nothing else changes, the device stays a device.
    auto r = RunSim(with({"--profile", profile, "--trace", "/dev/full"}));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "velmaris-sim: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(ReadFile(profile), "old profile");
    // Standard output on a full device.
    r = RunSim(with({"--profile", profile, "--trace", trace}), "", "/dev/full");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "velmaris-sim: cannot write standard output: No space left on device\n");
    EXPECT_EQ(ReadFile(profile), "old profile");
    EXPECT_EQ(ReadFile(trace), "old trace");
    // The same file by two names.
    r = RunSim(with({"--profile", profile, "--trace", dir.Path() + "/./p.txt"}));
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    // Standard output into a file also named as an output.
    r = RunSim(with({"--profile", profile}), "", profile);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(ReadFile(profile), "old profile");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"p.txt", "t.npy"}));

    // Devices of our own (as root) and /dev/null: written, not replaced.
    std::string device = "/dev/null";
    if (::geteuid() == 0 &&
        ::mknod((dir.Path() + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        device = dir.Path() + "/null";
    std::filesystem::create_symlink("p.txt", dir.Path() + "/link");
    r = RunSim(with({"--profile", dir.Path() + "/link", "--trace", device}));
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() + "/link"));
    const std::string written = ReadFile(profile);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 256);
    EXPECT_EQ(ReadFile(trace), "old trace");
}

} // namespace
} // namespace Kiv::Application
