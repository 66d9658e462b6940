#include "io/OutputSet.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Kiv::Application::Io {
namespace {

namespace fs = std::filesystem;

struct TempDir
{
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "velmaris-io.XXXXXX").string();
        path                = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        fs::permissions(path, fs::perms::owner_all);
        fs::remove_all(path);
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

// Each kind of target, written alone (success) and together with a device that refuses every
// byte (a failing commit). A regular target changes only on success; no other target is ever
// replaced; no temporary file is left either way.
TEST(OutputSet, EachTargetKindOnSuccessAndOnAFailingCommit)
{
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(fs::exists("/dev/full"));
    enum class Kind { Regular, NewFile, Symlink, CharDevice, Pipe, ReadOnlyDirectory };
    struct Case
    {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"regular", Kind::Regular}, {"new file", Kind::NewFile},
        {"symlink", Kind::Symlink}, {"character device", Kind::CharDevice},
        {"pipe", Kind::Pipe},       {"read-only directory", Kind::ReadOnlyDirectory},
    };
    for (const Case& c : cases) {
        for (const bool failing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (failing ? ", failing commit" : ", success"));
            TempDir dir;
            std::string target = dir.path + "/out.txt";
            std::string pipeText;
            std::thread reader;
            std::vector<std::string> expectedEntries{"out.txt"};
            switch (c.kind) {
            case Kind::Regular:
                Write(target, "old");
                break;
            case Kind::NewFile:
                break;
            case Kind::Symlink:
                Write(dir.path + "/real.txt", "old");
                fs::create_symlink("real.txt", target);
                expectedEntries = {"out.txt", "real.txt"};
                break;
            case Kind::CharDevice:
                // A null device of our own: writes succeed and vanish.
                if (!IsRoot() || ::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                    continue;
                break;
            case Kind::Pipe:
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
                reader = std::thread([&] { pipeText = Read(target); });
                break;
            case Kind::ReadOnlyDirectory:
                fs::create_directory(dir.path + "/ro");
                fs::permissions(dir.path + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
                target          = dir.path + "/ro/out.txt";
                expectedEntries = {"ro"};
                break;
            }

            OutputSet set;
            std::vector<std::string> contents;
            if (failing) {
                set.Add("/dev/full");
                contents.push_back("x");
            }
            if (c.kind == Kind::ReadOnlyDirectory && !IsRoot()) {
                EXPECT_THROW(
                    try { set.Add(target); } catch (const OutputError& e) {
                        EXPECT_EQ(std::string(e.what()),
                                  "cannot write " + target + ": Permission denied");
                        throw;
                    },
                    OutputError);
                continue;
            }
            set.Add(target);
            contents.push_back("new");
            if (failing) {
                try {
                    set.Commit(contents);
                    ADD_FAILURE() << "committed";
                } catch (const OutputError& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "cannot write /dev/full: No space left on device");
                }
            } else {
                set.Commit(contents);
            }
            if (reader.joinable())
                reader.join();

            const std::string expected = failing ? "old" : "new";
            struct stat info
            {
            };
            const bool made = c.kind == Kind::NewFile || c.kind == Kind::ReadOnlyDirectory;
            if (made && failing) {
                EXPECT_NE(::lstat(target.c_str(), &info), 0);
                EXPECT_EQ(dir.Entries(),
                          c.kind == Kind::NewFile ? std::vector<std::string>{} : expectedEntries);
                continue;
            }
            ASSERT_EQ(::lstat(target.c_str(), &info), 0);
            switch (c.kind) {
            case Kind::Regular:
                EXPECT_TRUE(S_ISREG(info.st_mode));
                EXPECT_EQ(Read(target), expected);
                break;
            case Kind::NewFile:
            case Kind::ReadOnlyDirectory:
                EXPECT_EQ(Read(target), "new");
                break;
            case Kind::Symlink:
                EXPECT_TRUE(S_ISLNK(info.st_mode));
                EXPECT_EQ(Read(dir.path + "/real.txt"), expected);
                break;
            case Kind::CharDevice:
                EXPECT_TRUE(S_ISCHR(info.st_mode));
                break;
            case Kind::Pipe:
                EXPECT_TRUE(S_ISFIFO(info.st_mode));
                EXPECT_EQ(pipeText, failing ? "" : "new");
                break;
            }
            if (c.kind != Kind::ReadOnlyDirectory)
                EXPECT_EQ(dir.Entries(), expectedEntries);
            else
                EXPECT_TRUE(fs::exists(target));
        }
    }
}

// The missing new file of a failing commit: nothing appears at all, not even a temporary file
// before the commit, which makes them only when it writes.
TEST(OutputSet, AFailingCommitMakesNoNewFile)
{
    TempDir dir;
    OutputSet set;
    set.Add(dir.path + "/a.txt");
    set.Add("/dev/full");
    EXPECT_TRUE(dir.Entries().empty());
    EXPECT_THROW(set.Commit({"a", "b"}), OutputError);
    EXPECT_TRUE(dir.Entries().empty());
}

// A temporary file that cannot be filled (file size limit) fails before any in-place target is
// written: the pipe reads nothing, the old file stays.
TEST(OutputSet, TemporaryFileFailureComesBeforeInPlaceWrites)
{
    TempDir dir;
    const std::string file = dir.path + "/big.bin", fifo = dir.path + "/fifo";
    Write(file, "old");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got = "unread";
    std::thread reader([&] { got = Read(fifo); });
    {
        OutputSet set;
        set.Add(fifo);
        set.Add(file);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small   = old;
        small.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            set.Commit({"to the pipe", std::string(5000, 'x')});
            ADD_FAILURE() << "committed";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write " + file + ": File too large");
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    reader.join();
    EXPECT_EQ(got, "");
    EXPECT_EQ(Read(file), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big.bin", "fifo"}));
}

// A rename refused at the end (here a directory put in the last file's place after the check)
// puts back the file already replaced, and the pipe, written last, gets nothing.
TEST(OutputSet, ARefusedRenamePutsEveryFileBack)
{
    TempDir dir;
    const std::string first = dir.path + "/a.txt", last = dir.path + "/b.txt";
    const std::string fifo = dir.path + "/fifo";
    Write(first, "old");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got = "unread";
    std::thread reader([&] { got = Read(fifo); });
    {
        OutputSet set;
        set.Add(first);
        set.Add(last);
        set.Add(fifo);
        fs::create_directory(last);
        EXPECT_THROW(set.Commit({"new a", "new b", "to the pipe"}), OutputError);
    }
    reader.join();
    EXPECT_EQ(got, "");
    EXPECT_EQ(Read(first), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.txt", "b.txt", "fifo"}));
}

// Two outputs naming one file are refused when added, whatever the spelling.
TEST(OutputSet, RefusesTwoOutputsNamingTheSameFile)
{
    TempDir dir;
    const std::string a = dir.path + "/a.txt";
    Write(a, "old");
    fs::create_symlink("a.txt", dir.path + "/link");
    fs::create_directory(dir.path + "/sub");
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        std::string first, second;
    };
    const Case cases[] = {
        {a, dir.path + "/./a.txt"},
        {a, dir.path + "/link"},
        {dir.path + "/new.txt", dir.path + "/sub/../new.txt"},
        {"/dev/null", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        OutputSet set;
        set.Add(c.first);
        try {
            set.Add(c.second);
            ADD_FAILURE() << "accepted";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), c.second + " and " + c.first + " name the same file");
        }
    }
    // Standard output on the same regular file is refused; on the same device it is shared.
    {
        const int fd = ::open(a.c_str(), O_WRONLY);
        OutputSet set;
        set.Add(a);
        EXPECT_THROW(set.AddDescriptor(fd, "standard output"), OutputError);
        ::close(fd);
    }
    {
        const int fd = ::open("/dev/null", O_WRONLY);
        OutputSet set;
        set.AddDescriptor(fd, "standard output");
        set.Add("/dev/null");
        set.Commit({"a", "b"});
        ::close(fd);
    }
    EXPECT_EQ(Read(a), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.txt", "fifo", "link", "sub"}));
}

TEST(OutputSet, RefusesTargetsThatCannotBeWritten)
{
    TempDir dir;
    struct Case
    {
        std::string path, message;
    };
    const Case cases[] = {
        {dir.path, dir.path + " is a directory"},
        {dir.path + "/missing/p.txt",
         "cannot write " + dir.path + "/missing/p.txt: No such file or directory"},
        {dir.path + "/", dir.path + "/ is a directory"},
        {"", "cannot write '': it names no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OutputSet set;
        try {
            set.Add(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_TRUE(dir.Entries().empty());
}

// A file that may be written in a folder that may not is refused with the reason: it is
// replaced through a new file beside it. Root may write anywhere, so the try runs in a child
// that is an ordinary user.
TEST(OutputSet, AWritableFileInAReadOnlyFolderNamesTheFolder)
{
    TempDir dir;
    const std::string folder = dir.path + "/ro", file = folder + "/f.txt";
    fs::create_directory(folder);
    Write(file, "old");
    fs::permissions(file, fs::perms::all & ~fs::perms::others_exec & ~fs::perms::group_exec &
                              ~fs::perms::owner_exec);
    fs::permissions(folder, fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write &
                                ~fs::perms::others_write);
    fs::permissions(dir.path, fs::perms::all);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string message = "accepted";
        if (::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            try {
                OutputSet().Add(file);
            } catch (const OutputError& e) {
                message = e.what();
            }
        }
        ::_exit(::write(pipe[1], message.data(), message.size()) < 0);
    }
    ::close(pipe[1]);
    char text[512];
    const ssize_t length = ::read(pipe[0], text, sizeof text);
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(text, std::max<ssize_t>(length, 0)),
              "cannot write " + file +
                  ": Permission denied: the folder must be writable to replace the file safely");
    fs::permissions(folder, fs::perms::owner_all);
}

// A replaced file keeps its permissions; a dangling link, relative or absolute, gets its file
// made and stays a link.
TEST(OutputSet, KeepsPermissionsAndLinks)
{
    TempDir dir;
    const std::string file = dir.path + "/f.txt";
    Write(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically(file, "new");
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    for (const std::string& made : {std::string("made.txt"), dir.path + "/absolute.txt"}) {
        SCOPED_TRACE(made);
        const std::string link = dir.path + "/dangling";
        fs::remove(link);
        fs::create_symlink(made, link);
        WriteFileAtomically(link, made);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(Read(made.front() == '/' ? made : dir.path + "/" + made), made);
    }
}

} // namespace
} // namespace Kiv::Application::Io
