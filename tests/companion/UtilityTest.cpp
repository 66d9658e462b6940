#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FifoProbe.h"
#include "companion/Algorithm.h"
#include "companion/General.h"
#include "companion/IntToIntMap.h"
#include "companion/Range.h"

using namespace Kiv::Common;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity   = std::numeric_limits<double>::infinity();
} // namespace

TEST(General, RoundTiesAwayFromZeroAndSaturates)
{
    struct Case
    {
        double x;
        int expected;
    } cases[] = {
        {0.0, 0},
        {0.49999999999999994, 0}, // largest double below 0.5: adding 0.5 would round up
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {111.5, 112}, // the transducer bar's left edge in the geometry view
        {-0.5, -1},
        {-2.5, -3},
        {-2.4, -2},
        {-2.6, -3},
        {2147483646.4, 2147483646},
        {2147483646.6, INT_MAX},
        {1e12, INT_MAX},
        {infinity, INT_MAX},
        {-2147483648.4, INT_MIN},
        {-1e12, INT_MIN},
        {-infinity, INT_MIN},
        {notANumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(General::Round(c.x), c.expected);
    }
}

TEST(General, GetMinAndMaxValues)
{
    struct Case
    {
        std::vector<double> values;
        double lower, difference;
    } cases[] = {
        {{}, 0, 0}, // empty: must not fail
        {{-3.5}, -3.5, 0},
        {{4, -1, 7, 7, -1, 2}, -1, 8},
        {{-5, -9, -2}, -9, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.size());
        const RangeD r = General::GetMinAndMaxValues(c.values);
        EXPECT_EQ(r.Lower, c.lower);
        EXPECT_EQ(r.Difference(), c.difference);
    }
}

TEST(General, StdDeviationDividesByCount)
{
    struct Case
    {
        std::vector<double> values;
        double sigma, mean;
    } cases[] = {
        {{2, 4, 4, 4, 5, 5, 7, 9}, 2.0, 5.0}, // population σ = 2; the sample σ would be 2.138
        {{1, 3}, 1.0, 2.0},
        {{6, 6, 6}, 0.0, 6.0},
        {{-3}, 0.0, -3.0},
        {{}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.size());
        double mean = -1, unused = -1;
        EXPECT_NEAR(General::StdDeviation(c.values, mean, unused), c.sigma, 1e-15);
        EXPECT_NEAR(mean, c.mean, 1e-15);
    }
}

TEST(General, GetExecutingPathIsTheTestProgramsDirectory)
{
    const std::filesystem::path dir = General::GetExecutingPath();
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::exists(dir / "test_companion"));
}

// A regular file up to the bound is read whole; anything else gives one reason and no bytes,
// and a pipe is refused without being opened, so no reader waits on it.
TEST(General, ReadSmallFileReadsOnlySmallRegularFiles)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmaris-read-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    std::ofstream(dir + "/ten") << "0123456789";
    std::ofstream(dir + "/eleven") << "0123456789A";
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    Kiv::Testing::FifoProbe probe(dir + "/pipe");
    struct Case
    {
        std::string path, bytes, error;
    };
    const Case cases[] = {
        {dir + "/ten", "0123456789", ""},
        {dir + "/eleven", "", "larger than 10 bytes"},
        {dir + "/missing", "", "No such file or directory"},
        {dir, "", "Is a directory"},
        {dir + "/pipe", "", "not a regular file"},
        {"/dev/zero", "", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto file = General::ReadSmallFile(c.path, 10);
        EXPECT_EQ(file.bytes, c.bytes);
        EXPECT_EQ(file.error, c.error);
    }
    EXPECT_FALSE(probe.Stop());
    std::filesystem::remove_all(dir);
}

// A name that prints as one line is shown as it is; any other is quoted with escapes, so that
// it can neither split a message nor cut it short, and stays UTF-8.
TEST(General, QuoteNameKeepsAMessageOnOneLine)
{
    struct Case
    {
        std::string name, shown;
    };
    const Case cases[] = {
        {"/data/p 1.txt", "/data/p 1.txt"},
        {"caf\xc3\xa9.json", "caf\xc3\xa9.json"},
        {"a\nb", "\"a\\nb\""},
        {"tab\there\r", "\"tab\\there\\r\""},
        {"say \"x\"\n", "\"say \\\"x\\\"\\n\""},
        {"back\\slash\x7f", "\"back\\\\slash\\x7f\""},
        {"\xff\x01", "\"\\xff\\x01\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(General::QuoteName(c.name), c.shown);
    }
}

TEST(Algorithm, QuickSortSortsTheInclusiveSubRangeOnly)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-100, 100);
    std::uniform_int_distribution<int> small(0, 4);
    auto makeRandom = [&](int n) {
        std::vector<double> v(n);
        for (double& x : v)
            x = uniform(random);
        return v;
    };
    auto makeDuplicates = [&](int n) {
        std::vector<double> v(n);
        for (double& x : v)
            x = small(random);
        return v;
    };
    std::vector<double> sorted(300), reversed(300);
    for (int i = 0; i < 300; ++i) {
        sorted[i]   = i;
        reversed[i] = 300 - i;
    }

    struct Case
    {
        const char* name;
        std::vector<double> values;
        int first, last;
    } cases[] = {
        {"random, whole", makeRandom(1000), 0, 999},
        {"duplicates, whole", makeDuplicates(1000), 0, 999},
        {"all equal", std::vector<double>(257, 1.25), 0, 256},
        {"sorted", sorted, 0, 299},
        {"reversed", reversed, 0, 299},
        {"random, inner sub-range", makeRandom(50), 10, 39},
        {"duplicates, tail sub-range", makeDuplicates(50), 20, 49},
        {"one element", makeRandom(5), 2, 2},
        {"last = first - 1 sorts nothing", makeRandom(5), 3, 2},
        {"empty array, last = first - 1", {}, 0, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> expected = c.values;
        if (c.last >= c.first)
            std::sort(expected.begin() + c.first, expected.begin() + c.last + 1);
        Algorithm::QuickSort(c.values, c.first, c.last);
        EXPECT_EQ(c.values, expected);
    }
}

TEST(Algorithm, QuickSortRejectsBoundsOutsideTheArray)
{
    std::vector<double> v{3, 1, 2};
    EXPECT_THROW(Algorithm::QuickSort(v, 0, 3), std::out_of_range);
    EXPECT_THROW(Algorithm::QuickSort(v, -1, 2), std::out_of_range);
    EXPECT_EQ(v, (std::vector<double>{3, 1, 2}));
}

TEST(Range, ContainsBothEndsAndNothingBeyond)
{
    const Range r(-2, 5);
    struct IntCase
    {
        int v;
        bool inside;
    } intCases[] = {{-3, false}, {-2, true}, {0, true}, {5, true}, {6, false}};
    for (const auto& c : intCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(r.Contains(c.v), c.inside);
    }
    EXPECT_TRUE(Range(4, 4).Contains(4));

    const RangeD d(0.1, 0.3);
    struct DoubleCase
    {
        double v;
        bool inside;
    } doubleCases[] = {
        {std::nextafter(0.1, 0.0), false}, {0.1, true},        {0.2, true}, {0.3, true},
        {std::nextafter(0.3, 1.0), false}, {notANumber, false}};
    for (const auto& c : doubleCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(d.Contains(c.v), c.inside);
    }
}

TEST(IntToIntMap, ThickFToXIsMonotoneAndHitsBothEnds)
{
    struct Case
    {
        Range first, second;
    } cases[] = {
        {{0, 499}, {5, 248}}, // more trace rows than bitmap rows
        {{0, 49}, {5, 248}},  // fewer trace rows than bitmap rows
        {{0, 243}, {5, 248}}, // one to one
        {{0, 0}, {5, 248}},   // a single trace row
        {{0, 1023}, {5, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "first [" << c.first.Lower << ", " << c.first.Upper << "], second ["
                     << c.second.Lower << ", " << c.second.Upper << "]");
        const IntToIntMap map(c.first, c.second);
        EXPECT_EQ(map.ThickFToX(c.second.Lower), c.first.Lower);
        EXPECT_EQ(map.ThickFToX(c.second.Upper), c.first.Upper);
        int previous = c.first.Lower;
        for (int v = c.second.Lower; v <= c.second.Upper; ++v) {
            const int x = map.ThickFToX(v);
            ASSERT_TRUE(c.first.Contains(x)) << "v = " << v;
            ASSERT_GE(x, previous) << "v = " << v;
            previous = x;
        }
    }
}

TEST(IntToIntMap, ThickFToXFollowsTheLineBetweenTheEnds)
{
    // Trace rows [0, 499] over bitmap rows [5, 248]: each bitmap row shows a trace row within
    // one row of the line t = (y − 5)·499/243.
    const IntToIntMap map(Range(0, 499), Range(5, 248));
    for (int y = 5; y <= 248; ++y) {
        const double line = (y - 5) * 499.0 / 243.0;
        EXPECT_LE(std::abs(map.ThickFToX(y) - line), 1.0) << "y = " << y;
    }
    // When second is the longer range, every value of first is reached.
    const IntToIntMap narrow(Range(0, 49), Range(5, 248));
    std::vector<bool> reached(50, false);
    for (int y = 5; y <= 248; ++y)
        reached[narrow.ThickFToX(y)] = true;
    EXPECT_TRUE(std::all_of(reached.begin(), reached.end(), [](bool r) { return r; }));
}
