#include <QApplication>

#include "companion/FftPlanCache.h"
#include "companion/Memory.h"
#include "ui/Velmaris.h"

int main(int argc, char* argv[])
{
    Kiv::Common::SetFreedMemory(Kiv::Common::FreedMemory::KeepForReuse);
    // Plans measured by an earlier session on this machine; the new ones are kept for the next.
    const std::string planCache = Kiv::SignalProcess::DefaultPlanCachePath();
    Kiv::SignalProcess::LoadPlanCache(planCache);
    // The program takes no command line: only the program name reaches Qt.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    {
        Kiv::Application::Velmaris window;
        window.show();
        app.exec();
    }
    Kiv::SignalProcess::SavePlanCache(planCache);
    return 0;
}
