#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <sys/types.h>

namespace Kiv::Application::Testing {

// The outcome of one run of the built program.
struct ProcessResult
{
    int exitStatus = -1; // -1 when ended by a signal
    std::string out;
    std::string err;
};

// Runs velmaris-sim with these arguments and no standard input, and waits for it.
ProcessResult RunSim(const std::vector<std::string>& args);
// The same with input on standard input and, when stdoutPath is given, standard output written
// to that existing file (opened in place, as a shell's > on a device).
ProcessResult RunSim(const std::vector<std::string>& args, const std::string& input,
                     const std::string& stdoutPath);

// The same with standard input on inFd, or none at all (closedInput).
inline constexpr int closedInput = -2;
ProcessResult RunSimOn(const std::vector<std::string>& args, int inFd);

// Starts velmaris-sim with its output thrown away; Finish waits for it.
pid_t StartSim(const std::vector<std::string>& args);
// The same with standard input and output on these descriptors (-1: none, thrown away).
pid_t StartSim(const std::vector<std::string>& args, int inFd, int outFd);
// Waits up to 10 s until the process has a handler for the signal; false if it did not get one.
bool WaitUntilCaught(pid_t pid, int signal);
// The exit status, or -1 if it did not end within timeoutSeconds (it is then killed).
int Finish(pid_t pid, int timeoutSeconds);

// A JSON value, as far as the tests need to look into one.
struct Json
{
    using Array  = std::vector<Json>;
    using Object = std::map<std::string, Json>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    double Number() const { return std::get<double>(value); }
    const std::string& String() const { return std::get<std::string>(value); }
    const Array& Items() const { return std::get<Array>(value); }
    const Json& operator[](const std::string& key) const { return std::get<Object>(value).at(key); }
    bool Has(const std::string& key) const { return std::get<Object>(value).count(key) > 0; }
};

// Parses a whole document; throws std::runtime_error on anything that is not valid JSON.
Json ParseJson(const std::string& text);

// The numbers of an array.
inline std::vector<double> Numbers(const Json& array)
{
    std::vector<double> values;
    for (const Json& item : array.Items())
        values.push_back(item.Number());
    return values;
}

// A command line the program must refuse, and a phrase of the one line that says why.
struct Refusal
{
    std::vector<std::string> args;
    std::string message;
};

// Each refused with exit status 2, nothing on standard output and its phrase in a single line on
// standard error.
void ExpectRefused(const std::vector<Refusal>& cases);

// The float64 values of a .npy behind its header.
std::vector<double> NpyValues(const std::string& npy);

// A fresh directory, removed with its contents at the end.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::vector<std::string> Entries() const;

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);

} // namespace Kiv::Application::Testing
