#include "CliSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Kiv::Application::Testing {

namespace {

std::vector<char*> Argv(const std::vector<std::string>& args)
{
    static const std::string program = VELMARIS_SIM_PATH;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

pid_t Spawn(const std::vector<std::string>& args, int outFd, int errFd, int inFd = -1)
{
    auto argv       = Argv(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(inFd < 0 ? null : inFd, 0);
        ::dup2(outFd < 0 ? null : outFd, 1);
        ::dup2(errFd < 0 ? null : errFd, 2);
        if (inFd == closedInput)
            ::close(0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int StatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProcessResult RunSim(const std::vector<std::string>& args)
{
    return RunSim(args, "", "");
}

namespace {

struct Started
{
    pid_t pid;
    int out, err; // the read ends
};

// Starts velmaris-sim with its standard output (unless redirected) and error on pipes.
Started StartCollecting(const std::vector<std::string>& args, int inFd, int redirected)
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(args, redirected < 0 ? out[1] : redirected, err[1], inFd);
    ::close(out[1]);
    ::close(err[1]);
    return {pid, out[0], err[0]};
}

// Collects what it writes until it ends.
ProcessResult Collect(const Started& started)
{
    ProcessResult result;
    pollfd fds[2]         = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open              = 2;
    while (open > 0) {
        ::poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    result.exitStatus = StatusOf(status);
    return result;
}

} // namespace

ProcessResult RunSim(const std::vector<std::string>& args, const std::string& input,
                     const std::string& stdoutPath)
{
    // Standard input from an unlinked temporary file, so no writer has to keep pace.
    FILE* in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::fflush(in);
    std::rewind(in);
    const int redirected = stdoutPath.empty() ? -1 : ::open(stdoutPath.c_str(), O_WRONLY);
    if (!stdoutPath.empty() && redirected < 0)
        throw std::runtime_error("cannot open " + stdoutPath);
    const Started started = StartCollecting(args, input.empty() ? -1 : fileno(in), redirected);
    std::fclose(in);
    if (redirected >= 0)
        ::close(redirected);
    return Collect(started);
}

ProcessResult RunSimOn(const std::vector<std::string>& args, int inFd)
{
    return Collect(StartCollecting(args, inFd, -1));
}

pid_t StartSim(const std::vector<std::string>& args)
{
    return Spawn(args, -1, -1);
}

pid_t StartSim(const std::vector<std::string>& args, int inFd, int outFd)
{
    return Spawn(args, outFd, -1, inFd);
}

bool WaitUntilCaught(pid_t pid, int signal)
{
    // The kernel lists the caught signals as a hexadecimal mask, bit n - 1 for signal n.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int Finish(pid_t pid, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status          = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return StatusOf(status);
}

namespace {

class Parser
{
  public:
    explicit Parser(const std::string& text) : text_(text) {}

    Json Document()
    {
        Json v = Value();
        Space();
        if (pos_ != text_.size())
            Fail("trailing text");
        return v;
    }

  private:
    [[noreturn]] void Fail(const char* what)
    {
        throw std::runtime_error(std::string("bad JSON: ") + what + " at " + std::to_string(pos_));
    }
    void Space()
    {
        while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]))
            ++pos_;
    }
    bool Take(const char* word)
    {
        const std::size_t n = std::strlen(word);
        if (text_.compare(pos_, n, word) != 0)
            return false;
        pos_ += n;
        return true;
    }
    void Expect(char ch)
    {
        Space();
        if (pos_ >= text_.size() || text_[pos_] != ch)
            Fail("unexpected character");
        ++pos_;
    }
    std::string String()
    {
        Expect('"');
        std::string s;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\')
                ++pos_;
            s += text_[pos_++];
        }
        Expect('"');
        return s;
    }
    Json Value()
    {
        Space();
        if (pos_ >= text_.size())
            Fail("end of text");
        const char ch = text_[pos_];
        if (Take("null"))
            return {nullptr};
        if (Take("true"))
            return {true};
        if (Take("false"))
            return {false};
        if (ch == '"')
            return {String()};
        if (ch == '[') {
            ++pos_;
            Json::Array items;
            Space();
            if (Take("]"))
                return {items};
            do
                items.push_back(Value());
            while ((Space(), Take(",")));
            Expect(']');
            return {items};
        }
        if (ch == '{') {
            ++pos_;
            Json::Object members;
            Space();
            if (Take("}"))
                return {members};
            do {
                Space();
                std::string key = String();
                Expect(':');
                members[key] = Value();
            } while ((Space(), Take(",")));
            Expect('}');
            return {members};
        }
        const char* start = text_.c_str() + pos_;
        char* end         = nullptr;
        const double v    = std::strtod(start, &end);
        if (end == start || !std::strchr("-0123456789", ch))
            Fail("not a value");
        pos_ += end - start;
        return {v};
    }

    const std::string& text_;
    std::size_t pos_ = 0;
};

} // namespace

Json ParseJson(const std::string& text)
{
    return Parser(text).Document();
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmaris-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::filesystem::remove_all(path_);
}

std::vector<std::string> TempDir::Entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void ExpectRefused(const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto result = RunSim(c.args);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

std::vector<double> NpyValues(const std::string& npy)
{
    const std::size_t data =
        10 + (static_cast<unsigned char>(npy[8]) | static_cast<unsigned char>(npy[9]) << 8);
    std::vector<double> values((npy.size() - data) / 8);
    std::memcpy(values.data(), npy.data() + data, values.size() * 8);
    return values;
}

} // namespace Kiv::Application::Testing
