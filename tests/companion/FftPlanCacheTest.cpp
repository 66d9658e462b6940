#include "companion/FftPlanCache.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "companion/Fft.h"
#include "companion/SimpleImage.h"

using namespace Kiv::Image;
using namespace Kiv::SignalProcess;
namespace fs = std::filesystem;

namespace {

class PlanCacheTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velmaris-plans-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Plans (once per process) and runs a transform of size n on one thread.
void Transform(int n)
{
    SimpleImageC g(n, n);
    Fft2DInPlace(g, 1);
}

// A forward and inverse transform still give the grid back: plans are measured afresh when a
// cache is refused.
void ExpectTransformsWork()
{
    SimpleImageC g(8, 8);
    for (std::size_t i = 0; i < g.Length(); ++i)
        g.Data()[i] = Complex(double(i), -double(i % 3));
    const SimpleImageC back = IFft2D(Fft2D(g));
    for (std::size_t i = 0; i < g.Length(); ++i)
        EXPECT_LT(std::abs(back.Data()[i] - g.Data()[i]), 1e-12);
}

TEST_F(PlanCacheTest, SavedPlansLoadBackAndAreWrittenOnlyWhenNew)
{
    Transform(16);
    const std::string path = Path("cache/velmaris/fftw-wisdom");
    ASSERT_TRUE(SavePlanCache(path)) << "the directories are made on the way";
    EXPECT_EQ(Read(path).rfind("velmaris fft plans 1\n", 0), 0u);
    EXPECT_FALSE(SavePlanCache(path)) << "no new plans since the save";
    EXPECT_TRUE(LoadPlanCache(path));
    Transform(32);
    EXPECT_TRUE(SavePlanCache(path)) << "a new size was planned";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "cache/velmaris"), {}), 1)
        << "no temporary file is left beside the cache";
}

// Every file that cannot be used is ignored: the load says so and planning goes on as usual.
TEST_F(PlanCacheTest, UnusableFilesAreIgnored)
{
    Transform(128); // a size no other test plans, so the save has something new to write
    const std::string good = Path("good");
    ASSERT_TRUE(SavePlanCache(good));
    const std::string text = Read(good);
    const auto body        = text.find("\n(") + 1;
    ASSERT_GT(body, 0u);

    const std::function<std::string(std::string)> broken[] = {
        [](std::string) { return std::string(); },
        [](std::string) { return std::string("not a plan record\n"); },
        [&](std::string t) { return t.substr(0, t.size() - 10); },           // cut short
        [&](std::string t) { return (t[body + 3] = 'X', t); },               // checksum fails
        [](std::string t) { return t.insert(t.find("fftw ") + 5, "0.0-"); }, // other library
        [](std::string t) { return (t[t.find("machine ") + 8] = '#', t); },  // other machine
        [&](std::string t) { return t.substr(body); }, // the bare record without our header
    };
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string path = Path("broken" + std::to_string(i));
        Write(path, broken[i](text));
        EXPECT_FALSE(LoadPlanCache(path));
        ExpectTransformsWork();
    }
    EXPECT_FALSE(LoadPlanCache(Path("missing")));
    EXPECT_FALSE(LoadPlanCache(dir_.string())) << "a directory";
    EXPECT_FALSE(LoadPlanCache(""));
    ExpectTransformsWork();
}

TEST_F(PlanCacheTest, UnwritablePlacesAreIgnored)
{
    Transform(4); // a size no other test plans, so each save tries to write
    Write(Path("file"), "x");
    EXPECT_FALSE(SavePlanCache(Path("file/below/fftw-wisdom"))) << "a file in the way";
    EXPECT_FALSE(SavePlanCache(dir_.string())) << "a directory in the way";
    EXPECT_FALSE(SavePlanCache(""));
}

// Processes that finish at once each replace the file whole: whichever wins, it loads. Each
// round is a race of its own on a fresh file, between children of a parent that loads nothing
// until the end, so that none inherits another round's plans. The children plan sizes whose
// records differ in length, then save together when released.
TEST_F(PlanCacheTest, ProcessesSavingAtOnceLeaveAWholeFile)
{
    constexpr int sizes[] = {2, 8, 64}; // sizes no other test here plans on one thread
    constexpr int rounds  = 20;
    const auto roundPath  = [this](int round) { return Path("shared" + std::to_string(round)); };
    for (int round = 0; round < rounds; ++round) {
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        std::vector<pid_t> children;
        for (const int n : sizes) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                Transform(n);
                char byte = 0;
                // Released when the parent closes the last write end: read sees the end.
                if (::close(release[1]) != 0 || ::write(ready[1], "r", 1) != 1 ||
                    ::read(release[0], &byte, 1) != 0)
                    ::_exit(2);
                ::_exit(SavePlanCache(roundPath(round)) ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(ready[1]);
        for (std::size_t c = 0; c < children.size(); ++c) {
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        }
        ::close(release[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        ::close(ready[0]);
        ::close(release[0]);
    }
    for (int round = 0; round < rounds; ++round)
        EXPECT_TRUE(LoadPlanCache(roundPath(round))) << "round " << round;
}

} // namespace
