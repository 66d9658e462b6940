#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "CliSupport.h"

namespace Kiv::Application {
namespace {

using Testing::ExpectRefused;
using Testing::Json;
using Testing::NpyValues;
using Testing::Numbers;
using Testing::ParseJson;
using Testing::ReadFile;
using Testing::Refusal;
using Testing::RunSim;
using Testing::TempDir;

// Bad input is one line on standard error and status 2, before anything is computed.
TEST(VelmarisSim, RejectsBadInputWithOneClearLine)
{
    TempDir dir;
    const std::vector<Refusal> cases{
        {{}, "no command given"},
        {{"--version", "extra"}, "unexpected argument 'extra'"},
        {{"--version", "--help"}, "unexpected argument '--help'"},
        {{"--help", "exec-z"}, "unexpected argument 'exec-z'"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"exec-z", "--speed", "3"}, "unknown option '--speed'"},
        {{"exec-z", "--z1", "0"}, "--z1 0 is out of range [1, 10000]"},
        {{"exec-z", "--z1=0.4"}, "--z1 0.4 is out of range [1, 10000]"}, // rounds to 0
        {{"exec-z", "--alpha1", "20000"}, "--alpha1 20000 is out of range [0, 10000]"},
        {{"exec-z", "--lambda1", "abc"}, "--lambda1: 'abc' is not a number"},
        {{"exec-z", "--lambda1", "nan"}, "--lambda1: 'nan' is not a number"},
        {{"exec-z", "--z"}, "--z needs a value"},
        {{"exec-z", "--z1", "100", "--z1", "200"}, "--z1 is given twice"},
        {{"exec-z", "--grid", "300"}, "--grid 300: the grid size must be 256, 512 or 1024"},
        {{"exec-z", "--method", "fast"}, "--method fast: use angular-spectrum or"},
        {{"exec-z", "--transducer-method", "x"}, "--transducer-method x: use levels or"},
        {{"exec-z", "--model", "exact"}, "--model exact: use specified or refined"},
        {{"exec-z", "--attenuation=yes"}, "--attenuation takes no value"},
        {{"exec-z", "--full-width", "2400"}, "--full-width 2400 must be larger than --diameter"},
        {{"exec-z", "--z", "3300.01"},
         "--z 3300.01 lies below the bottom of medium 2: it must "
         "not exceed --z1 + --z2 = 3300"},
        {{"exec-z", "--z1", "1000", "--z", "2000"}, "must not exceed --z1 + --z2 = 1300"},
        {{"exec-z", "--trace", dir.Path() + "/t.npy"}, "--trace belongs to trace-z"},
        {{"trace-z", "--z", "5"}, "--z belongs to exec-z"},
        {{"exec-z", "--profile", dir.Path() + "/missing/p.txt"},
         "cannot write " + dir.Path() + "/missing/p.txt: No such file or directory"},
        {{"exec-z", "--profile", dir.Path()}, dir.Path() + " is a directory"},
        {{"exec-z", "--params", "/dev/zero"},
         "--params /dev/zero: cannot read the file: not a regular file"},
        {{"exec-z", "--params", "/dev/urandom"},
         "--params /dev/urandom: cannot read the file: not a regular file"},
        {{"exec-z", "--params", dir.Path()},
         "--params " + dir.Path() + ": cannot read the file: Is a directory"},
        {{"exec-z", "--params", dir.Path() + "/a\nb.json"},
         "--params \"" + dir.Path() + "/a\\nb.json\": cannot read the file: No such file"},
        {{"exec-z", "--profile", dir.Path() + "/new\n/p.txt"},
         "cannot write \"" + dir.Path() + "/new\\n/p.txt\": No such file or directory"},
        {{"exec-z", "--params", dir.Path() + "/p.json"},
         "--params " + dir.Path() + "/p.json: cannot read the file: No such file or directory"},
        {{"trace-z", "--profile", dir.Path() + "/a", "--trace", dir.Path() + "/a"},
         "--profile and --trace name the same file"},
    };
    ExpectRefused(cases);
    EXPECT_TRUE(dir.Entries().empty());
}

// A batch whose standard input is closed or a directory has no lines to read: that is said,
// with the system's reason, rather than a silent success.
TEST(VelmarisSim, BatchRefusesAnInputItCannotRead)
{
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    struct Case
    {
        int inFd;
        std::string message;
    };
    for (const Case& c :
         {Case{Testing::closedInput, "Bad file descriptor"}, Case{directory, "Is a directory"}}) {
        SCOPED_TRACE(c.message);
        const auto result = Testing::RunSimOn({"batch"}, c.inFd);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "velmaris-sim: cannot read standard input: " + c.message + "\n");
    }
    ::close(directory);
}

// λ1 above λ2 has no critical angle: the worker's failure text, status 1, no file.
TEST(VelmarisSim, FailedRunPrintsTheWorkersTextAndLeavesNoFile)
{
    TempDir dir;
    const auto result =
        RunSim({"exec-z", "--grid", "256", "--lambda1", "50", "--profile", dir.Path() + "/p.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("0:Critical angle is out of range."), std::string::npos)
        << result.err;
    EXPECT_TRUE(dir.Entries().empty());
}

// At z = 0 the field is the flat source: the metrics of a disc of 100s (radius 51.2 pixels of
// 23.4375 µm, widest passing column 50.5 pixels right of the centre), 102 centre-line samples
// of 100, and the cone radius (1200 + 3000·tan asin 0.375)/23.4375 ≈ 102.979 pixels.
TEST(VelmarisSim, ExecZWritesMetricsProfileAndProfileFile)
{
    TempDir dir;
    const std::string profilePath = dir.Path() + "/profile.txt";
    const auto result =
        RunSim({"exec-z", "--grid", "256", "--z", "0", "--profile", profilePath, "--threads=1"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json json = ParseJson(result.out);
    EXPECT_EQ(json["command"].String(), "exec-z");
    EXPECT_EQ(json["inputs"]["grid"].Number(), 256);
    EXPECT_EQ(json["inputs"]["z"].Number(), 0);
    EXPECT_EQ(json["inputs"]["threads"].Number(), 1);
    EXPECT_NEAR(json["d2"].Number(), 102.979, 1e-3);
    EXPECT_EQ(json["peak_height"].Number(), 100);
    EXPECT_EQ(json["beam_radius"].Number(), 2 * 50.5 * 23.4375);
    EXPECT_EQ(json["power_density_ratio"].Number(), 1);
    EXPECT_EQ(json["axis_peak"].Number(), 100);
    // The quoted pair: the disc's 100 and its diameter, between samples.
    EXPECT_EQ(json["peak_maximum"].Number(), 100);
    EXPECT_NEAR(json["beam_width"].Number(), 2400, 23.4375);
    EXPECT_TRUE(json["warnings"].Items().empty());
    EXPECT_EQ(result.err, "");
    const auto profile = Numbers(json["profile"]);
    ASSERT_EQ(profile.size(), 256u);
    EXPECT_EQ(std::count(profile.begin(), profile.end(), 100.0), 102);
    EXPECT_EQ(std::count(profile.begin(), profile.end(), 0.0), 256 - 102);

    const std::string text = ReadFile(profilePath);
    std::string expected;
    for (const double v : profile)
        expected += (v == 100 ? "100" : "0") + std::string("\r\n");
    EXPECT_EQ(text, expected);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"profile.txt"});
}

// Attenuation and the boundary's transmission only take amplitude away; NaN metrics would be
// null, which the parser would refuse as a number.
TEST(VelmarisSim, AttenuationLowersTheFieldBeyondTheBoundary)
{
    double axisPeak[2];
    for (const bool attenuation : {false, true}) {
        std::vector<std::string> args{"exec-z", "--grid", "256", "--z", "3200"};
        if (attenuation)
            args.push_back("--attenuation");
        const auto result = RunSim(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const Json json = ParseJson(result.out);
        EXPECT_EQ(std::get<bool>(json["inputs"]["attenuation"].value), attenuation);
        axisPeak[attenuation] = json["axis_peak"].Number();
        EXPECT_GT(json["peak_height"].Number(), 0);
    }
    EXPECT_LT(axisPeak[1], 0.9 * axisPeak[0]);
}

// The .npy holds H rows × N float64 values behind a 1.0 header padded to 64 bytes; its last row
// is the profile printed, its first the source's centre line.
TEST(VelmarisSim, TraceZWritesRowsAndTheTraceImage)
{
    TempDir dir;
    const std::string tracePath = dir.Path() + "/trace.npy";
    const auto result =
        RunSim({"trace-z", "--grid", "256", "--height-reso", "20", "--trace", tracePath});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Json json  = ParseJson(result.out);
    const auto& rows = json["rows"].Items();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front()["z"].Number(), 0);
    EXPECT_NEAR(rows.back()["z"].Number(), 3300, 1e-9);
    EXPECT_FALSE(json["inputs"].Has("z"));

    const std::string bytes = ReadFile(tracePath);
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::size_t headerLength =
        static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const std::string header = bytes.substr(10, headerLength);
    EXPECT_EQ((10 + headerLength) % 64, 0u);
    EXPECT_EQ(header.back(), '\n');
    EXPECT_NE(header.find("'descr': '<f8'"), std::string::npos) << header;
    EXPECT_NE(header.find("'fortran_order': False"), std::string::npos) << header;
    EXPECT_NE(header.find("'shape': (20, 256)"), std::string::npos) << header;
    ASSERT_EQ(bytes.size(), 10 + headerLength + 20 * 256 * 8);

    const auto at = [&](int y, int x) {
        std::uint64_t word = 0;
        for (int b = 7; b >= 0; --b)
            word = word << 8 |
                   static_cast<unsigned char>(bytes[10 + headerLength + (y * 256 + x) * 8 + b]);
        double v;
        std::memcpy(&v, &word, sizeof v);
        return v;
    };
    const auto profile = Numbers(json["profile"]);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(at(19, x), profile[x]) << x;
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(rows[y]["axis_peak"].Number(), std::max(at(y, 127), at(y, 128))) << y;
        // The peak maximum covers the samples beside the axis that the axis peak averages.
        EXPECT_GE(rows[y]["peak_maximum"].Number(), rows[y]["axis_peak"].Number()) << y;
        EXPECT_GT(rows[y]["beam_width"].Number(), 0) << y;
    }
    EXPECT_EQ(at(0, 128), 100);
}

// A 45° cap at N = 256 (pitch 23.4 µm against λ1/(2·sin 45°) = 10.6 µm) runs, and says once on
// stderr, even with --quiet, what its document lists under warnings; both commands alike.
TEST(VelmarisSim, UnresolvedBeamWarnsOnStderrAndInTheDocument)
{
    const std::vector<std::string> commands[] = {
        {"exec-z", "--grid", "256", "--half-angle", "45", "--quiet"},
        {"trace-z", "--grid", "256", "--half-angle", "45", "--height-reso", "20", "--quiet"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const auto result = RunSim(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const Json json      = ParseJson(result.out);
        const auto& warnings = json["warnings"].Items();
        ASSERT_EQ(warnings.size(), 1u);
        const std::string& sentence = warnings[0].String();
        EXPECT_EQ(sentence.rfind("The grid cannot resolve the beam: pitch 23.4 µm exceeds", 0), 0u)
            << sentence;
        EXPECT_EQ(result.err, "velmaris-sim: warning: " + sentence + "\n");
    }
}

// The peak height of the default lens's focus at N = 512 averages its ten central samples with
// the flanks (29.7 % against 8900 % on the axis): the document and stderr say so after the run,
// with the axis height and width the document reports. The flat default, whose axis holds
// structure finer than a pitch, the same lens under the refined model, whose boxes show the
// quoted metrics, and a trace, whose rows carry both kinds, have nothing to say about them (the
// refined lens on a pitch within λ1/2, where its rim waves, too, are exact).
TEST(VelmarisSim, MetricsWarningOnALensFocusNotOnTheFlatDefault)
{
    const auto lens = RunSim({"exec-z", "--half-angle", "22", "--z", "2950", "--quiet"});
    ASSERT_EQ(lens.exitStatus, 0) << lens.err;
    const Json json      = ParseJson(lens.out);
    const auto& warnings = json["warnings"].Items();
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& sentence = warnings[0].String();
    EXPECT_EQ(sentence.rfind("Peak Height and Beam Radius cannot describe this field: its focus is "
                             "narrower than the ten samples (117.19 µm)",
                             0),
              0u)
        << sentence;
    EXPECT_LT(json["peak_height"].Number(), 0.01 * json["peak_maximum"].Number());
    for (const char* number : {"peak_maximum", "beam_width"}) {
        std::ostringstream g5;
        g5 << std::setprecision(5) << json[number].Number();
        EXPECT_NE(sentence.find(g5.str()), std::string::npos) << number << " " << g5.str();
    }
    EXPECT_NE(sentence.find("Model ▸ Refined"), std::string::npos);
    EXPECT_EQ(lens.err, "velmaris-sim: warning: " + sentence + "\n");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"exec-z", "--quiet"},
          {"exec-z", "--half-angle", "22", "--z", "2950", "--model", "refined", "--full-width",
           "3840", "--quiet"}}) {
        SCOPED_TRACE(args.size());
        const auto result = RunSim(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(ParseJson(result.out)["warnings"].Items().empty());
        EXPECT_EQ(result.err, "");
    }
}

// A cone that cannot fit is refused before the source is made (a cap with attenuation at
// N = 1024 would take minutes), and stderr says why and what would run before the worker's own
// text.
TEST(VelmarisSim, RefusedConeSaysWhyBeforeTheWorkersText)
{
    const auto result = RunSim({"exec-z", "--grid", "1024", "--half-angle", "22", "--attenuation",
                                "--lambda1", "50", "--lambda2", "50"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "velmaris-sim: warning: The critical angle is out of range: λ1 = λ2 = "
              "50 µm gives 90°, a cone that never closes, so no Z1 fits; Model ▸ "
              "Refined has no cone.\nvelmaris-sim: 0:Critical angle is out of range.\n");
}

// A member of a stored ZIP archive, found through its central directory; empty when missing.
std::string ZipMember(const std::string& zip, const std::string& name)
{
    const auto little = [&](std::size_t at, int size) {
        std::size_t value = 0;
        for (int b = size - 1; b >= 0; --b)
            value = value << 8 | static_cast<unsigned char>(zip[at + b]);
        return value;
    };
    std::size_t entry = little(zip.size() - 22 + 16, 4);
    for (std::size_t k = 0; k < little(zip.size() - 22 + 10, 2); ++k) {
        const std::size_t nameLength = little(entry + 28, 2);
        if (zip.substr(entry + 46, nameLength) == name) {
            const std::size_t local = little(entry + 42, 4);
            return zip.substr(local + 30 + little(local + 26, 2) + little(local + 28, 2),
                              little(entry + 20, 4));
        }
        entry += 46 + nameLength + little(entry + 30, 2) + little(entry + 32, 2);
    }
    return {};
}

// --trace FILE.npz holds the trace image with its axes: x as profile_x, z as the rows' depths,
// the amplitude as the .npy of the same run; the document carries the focus of the rows.
TEST(VelmarisSim, TraceAsNpzCarriesItsAxes)
{
    TempDir dir;
    const std::vector<std::string> args = {"trace-z", "--grid", "256", "--height-reso", "20"};
    auto npzArgs = args, npyArgs = args;
    npzArgs.insert(npzArgs.end(), {"--trace", dir.Path() + "/t.npz"});
    npyArgs.insert(npyArgs.end(), {"--trace", dir.Path() + "/t.npy"});
    const auto npz = RunSim(npzArgs), npy = RunSim(npyArgs);
    ASSERT_EQ(npz.exitStatus, 0) << npz.err;
    ASSERT_EQ(npy.exitStatus, 0) << npy.err;
    const std::string zip = ReadFile(dir.Path() + "/t.npz");
    const Json json       = ParseJson(npz.out);
    EXPECT_EQ(NpyValues(ZipMember(zip, "x.npy")), Numbers(json["profile_x"]));
    std::vector<double> z;
    for (const Json& row : json["rows"].Items())
        z.push_back(row["z"].Number());
    EXPECT_EQ(NpyValues(ZipMember(zip, "z.npy")), z);
    EXPECT_EQ(ZipMember(zip, "amplitude.npy"), ReadFile(dir.Path() + "/t.npy"));
    const Json& focus = json["focus"];
    for (const char* field : {"depth", "amplitude", "width_3db", "width_6db"})
        EXPECT_GT(focus[field].Number(), 0) << field;
}

// Ctrl+C, a kill or a closed terminal during a long trace stops the worker and leaves neither
// output nor temporary files, which are made only when the outputs are written (a process
// killed outright while it computes leaves none either); the exit status names the signal.
TEST(VelmarisSim, InterruptStopsCleanlyWithoutFiles)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        TempDir dir;
        const pid_t pid =
            Testing::StartSim({"trace-z", "--height-reso", "4000", "--trace", dir.Path() + "/t.npy",
                               "--profile", dir.Path() + "/p.txt"});
        ASSERT_TRUE(Testing::WaitUntilCaught(pid, signal));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(dir.Entries().empty());
        ::kill(pid, signal);
        EXPECT_EQ(Testing::Finish(pid, 30), 128 + signal);
        EXPECT_TRUE(dir.Entries().empty());
    }
}

// Ctrl+C at any moment of a steep, wide cap on the largest grid ends the process promptly, from
// the signal through the worker's stop to the exit, whichever phase the run is in: the three
// moments land in the height table and level map, in the plans and in the level sums. That each
// long loop polls is checked where it lives (the cap's tests); this checks the chain. On a quiet
// machine the exit comes within 0.1 s. The bound is 2 s because a loaded 2-core CI machine
// (sanitizer builds beside it) may leave a process unscheduled for a good part of a second; the
// level sums alone, if they stopped polling, would hold on for some 30 s.
TEST(VelmarisSim, InterruptOfASteepCapEndsPromptlyInEveryPhase)
{
    for (const int delayMs : {50, 300, 1000}) {
        SCOPED_TRACE(delayMs);
        TempDir dir;
        // A shallow medium 1 lets the wide cone fit, so the run is not refused before its source.
        const pid_t pid =
            Testing::StartSim({"exec-z", "--half-angle", "45", "--diameter", "5900", "--z1", "100",
                               "--grid", "1024", "--profile", dir.Path() + "/p.txt"});
        // The interrupt handler is in place as the run begins.
        ASSERT_TRUE(Testing::WaitUntilCaught(pid, SIGINT));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const auto interrupted = std::chrono::steady_clock::now();
        ::kill(pid, SIGINT);
        const int status = Testing::Finish(pid, 30);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
        EXPECT_EQ(status, 130);
        EXPECT_LT(seconds, 2.0);
        EXPECT_TRUE(dir.Entries().empty());
    }
}

// One Ctrl+C stops a program whose output waits on a reader that does not read: the file it
// had put in place is put back and no temporary file is left. Standard output is a pipe of one
// page that nobody reads, which a result document overfills.
TEST(VelmarisSim, InterruptWhileTheOutputWaitsOnAReader)
{
    TempDir dir;
    const std::string profile = dir.Path() + "/p.txt";
    struct Case
    {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"exec-z", "--grid", "256", "--profile", profile}, ""},
        {{"batch", "--quiet"}, "{\"command\": \"exec-z\", \"grid\": 256}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::ofstream(profile) << "old";
        FILE* in = std::tmpfile();
        std::fputs(c.input.c_str(), in);
        std::rewind(in);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::fcntl(out[1], F_SETPIPE_SZ, 4096), 4096);
        const pid_t pid = Testing::StartSim(c.args, ::fileno(in), out[1]);
        ::close(out[1]);
        std::fclose(in);
        int queued = 0;
        for (int i = 0; i < 3000 && queued < 4096; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::ioctl(out[0], FIONREAD, &queued);
        }
        ASSERT_EQ(queued, 4096) << "the output waits on the full pipe";
        ::kill(pid, SIGINT);
        EXPECT_EQ(Testing::Finish(pid, 10), 130);
        ::close(out[0]);
        EXPECT_EQ(ReadFile(profile), "old");
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"p.txt"});
    }
}

} // namespace
} // namespace Kiv::Application
