#include "companion/FftPlanCache.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companion/Fft.h"
#include "companion/General.h"

namespace Kiv::SignalProcess {

namespace {

// A plan record is only worth reading on the machine and library that measured it: the first
// lines name both, and a checksum guards the record itself, which FFTW would otherwise accept
// in part when it is cut short.
constexpr const char* formatLine   = "velmaris fft plans 1";
constexpr std::size_t maximumBytes = 16u << 20;

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The processor's model and instruction-set flags and the core count: plans measured on another
// processor may be slow here, or use instructions it lacks.
std::string MachineKey()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model, flags;
    while (std::getline(cpuinfo, line) && (model.empty() || flags.empty())) {
        if (model.empty() && line.rfind("model name", 0) == 0)
            model = line;
        else if (flags.empty() && line.rfind("flags", 0) == 0)
            flags = line;
    }
    return Hex(
        Fnv1a(model + '\n' + flags + '\n' + std::to_string(std::thread::hardware_concurrency())));
}

std::string Header(const std::string& wisdom)
{
    return std::string(formatLine) + "\nfftw " + FftLibraryVersion() + "\nmachine " + MachineKey() +
           "\nchecksum " + Hex(Fnv1a(wisdom)) + "\n";
}

// The record as last read or written, so that a save without new plans writes nothing.
struct Known
{
    std::mutex mutex;
    std::optional<std::string> wisdom;
};

Known& KnownWisdom()
{
    static auto* known = new Known; // never destroyed: a save may run as the process ends
    return *known;
}

void Remember(std::optional<std::string> wisdom)
{
    auto& known = KnownWisdom();
    std::lock_guard lock(known.mutex);
    known.wisdom = std::move(wisdom);
}

void MakeDirectories(const std::string& directory)
{
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        ::mkdir(directory.substr(0, slash).c_str(), 0700); // an existing one is fine
        if (slash == std::string::npos)
            return;
    }
}

bool ReplaceAtomically(const std::string& path, const std::string& bytes)
{
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MakeDirectories(path.substr(0, slash));
    std::string temporary = path + ".XXXXXX";
    const int fd          = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const bool written = Kiv::Common::General::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string DefaultPlanCachePath()
{
    const char* xdg  = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return {};
    return base + "/velmaris/fftw-wisdom";
}

bool LoadPlanCache(const std::string& path)
{
    bool loaded = false;
    if (!path.empty()) {
        // Read only if it is a regular file: a pipe in its place would hold up every run.
        const auto file = Kiv::Common::General::ReadSmallFile(path, maximumBytes);
        const auto end  = file.bytes.find("\nchecksum ");
        const auto body = end == std::string::npos ? end : file.bytes.find('\n', end + 1);
        if (file.error.empty() && body != std::string::npos) {
            const std::string wisdom = file.bytes.substr(body + 1);
            loaded =
                file.bytes.compare(0, body + 1, Header(wisdom)) == 0 && ImportFftWisdom(wisdom);
        }
    }
    Remember(ExportFftWisdom());
    return loaded;
}

bool SavePlanCache(const std::string& path)
{
    if (path.empty())
        return false;
    const auto wisdom = ExportFftWisdom();
    if (!wisdom)
        return false;
    {
        auto& known = KnownWisdom();
        std::lock_guard lock(known.mutex);
        if (known.wisdom == wisdom)
            return false;
    }
    if (!ReplaceAtomically(path, Header(*wisdom) + *wisdom))
        return false;
    Remember(wisdom);
    return true;
}

} // namespace Kiv::SignalProcess
