#pragma once

#include <csignal>
#include <string>

#include "cli/Options.h"
#include "io/EchoDocument.h"
#include "sim/RunSink.h"

namespace Kiv::Application::Cli {

// A stop asked for by a signal handler's flag.
class InterruptStop final : public RunStop
{
  public:
    explicit InterruptStop(const volatile std::sig_atomic_t& interrupt) : interrupt_(interrupt) {}
    bool Requested() const override { return interrupt_ != 0; }

  protected:
    bool CheckRequested() override { return interrupt_ != 0; }

  private:
    const volatile std::sig_atomic_t& interrupt_;
};

// V(z) of the options' lens over their stack (ResolveStack), from --z-from to --z-to in --steps
// steps, with its Rayleigh wave. Throws UsageError for input that cannot run, RunStopped when
// stop asks for it.
Io::VzResult RunVz(const Options& options, RunStop* stop);

// The A-scan of the options' lens at the coupling fluid's thickness over their stack, telling
// progress of each frequency done. Throws as RunVz does.
Io::AScanResult RunAScan(const Options& options, RunStop* stop,
                         const Echo::FrequencyProgress& progress = {});

// The document of a vz or ascan run, written by the program named.
std::string EchoJson(const Options& options, RunStop* stop, const std::string& program,
                     const Echo::FrequencyProgress& progress = {});

} // namespace Kiv::Application::Cli
