#include "cli/Cli.h"
#include "companion/FftPlanCache.h"
#include "companion/Memory.h"

int main(int argc, char** argv)
{
    Kiv::Common::SetFreedMemory(Kiv::Common::FreedMemory::ReturnLargeBlocks);
    // Plans measured by an earlier run on this machine; the new ones are kept for the next.
    const std::string planCache = Kiv::SignalProcess::DefaultPlanCachePath();
    Kiv::SignalProcess::LoadPlanCache(planCache);
    const int status = Kiv::Application::Cli::Main(argc, argv);
    Kiv::SignalProcess::SavePlanCache(planCache);
    return status;
}
