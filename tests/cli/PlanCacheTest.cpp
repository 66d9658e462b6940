#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CliSupport.h"
#include "FifoProbe.h"

namespace Kiv::Application {
namespace {

using Testing::ReadFile;
using Testing::RunSim;
using Testing::TempDir;

// The plans measured by one run serve the next: the cache appears in the user's cache directory,
// and runs on the same plans give the same bytes.
TEST(VelmarisSimPlanCache, KeptInTheCacheDirectoryAndGivesRepeatableOutput)
{
    TempDir cache;
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1), 0);
    const std::vector<std::string> args = {"exec-z", "--grid", "256", "--quiet"};

    const auto first = RunSim(args);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    const std::string path = cache.Path() + "/velmaris/fftw-wisdom";
    const std::string kept = ReadFile(path);
    EXPECT_EQ(kept.rfind("velmaris fft plans 1\n", 0), 0u);

    const auto second = RunSim(args);
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(ReadFile(path), kept) << "nothing new to keep";
    ::unsetenv("XDG_CACHE_HOME");
}

// A cache that cannot be written never fails a run.
TEST(VelmarisSimPlanCache, UnwritableCacheDoesNotFailARun)
{
    TempDir dir;
    const std::string blocker = dir.Path() + "/file";
    ASSERT_EQ(RunSim({"exec-z", "--grid", "256", "--quiet", "--profile", blocker}).exitStatus, 0);
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", blocker.c_str(), 1), 0); // a file, not a directory
    const auto result = RunSim({"exec-z", "--grid", "256", "--quiet"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ::unsetenv("XDG_CACHE_HOME");
}

// Neither the plan cache nor a parameter file is waited on: a pipe in either place is never
// opened, and the program goes on (the cache is ignored, the parameters refused).
TEST(VelmarisSimPlanCache, PipesInPlaceOfTheFilesAreNeverOpened)
{
    TempDir cache;
    ASSERT_EQ(::mkdir((cache.Path() + "/velmaris").c_str(), 0700), 0);
    const std::string plans  = cache.Path() + "/velmaris/fftw-wisdom";
    const std::string params = cache.Path() + "/p.json";
    ASSERT_EQ(::mkfifo(plans.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(params.c_str(), 0600), 0);
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1), 0);
    Kiv::Testing::FifoProbe plansProbe(plans), paramsProbe(params);

    EXPECT_EQ(RunSim({"--version"}).exitStatus, 0);
    const auto result = RunSim({"exec-z", "--params", params});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err,
              "velmaris-sim: --params " + params + ": cannot read the file: not a regular file\n");
    EXPECT_FALSE(plansProbe.Stop());
    EXPECT_FALSE(paramsProbe.Stop());
    ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace Kiv::Application
