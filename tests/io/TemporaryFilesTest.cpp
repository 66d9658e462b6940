#include "io/TemporaryFiles.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

namespace Kiv::Application::Io {
namespace {

namespace fs = std::filesystem;

// What a signal handler removes: the files still listed, not those taken off the list.
TEST(TemporaryFiles, RemovesTheListedFilesOnly)
{
    std::string dir = (fs::temp_directory_path() / "velmaris-temporary.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    std::string kept = dir + "/.kept.XXXXXX", listed = dir + "/.listed.XXXXXX";
    for (std::string* name : {&kept, &listed}) {
        const int fd = MakeTemporaryFile(*name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_TRUE(fs::exists(*name));
    }
    ForgetTemporaryFile(kept);
    RemoveTemporaryFilesNow();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(listed));
    ForgetTemporaryFile(listed);
    fs::remove_all(dir);
}

} // namespace
} // namespace Kiv::Application::Io
