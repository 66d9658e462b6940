#include "beam/render/ProfileText.h"

#include "companion/NumberFormat.h"

namespace Kiv::Application {

std::string MakeProfileText(const BeamState& state, char decimalSeparator)
{
    std::string text;
    std::lock_guard lock(state.ProfileLock());
    for (double v : state.beamProfile()) {
        text += Kiv::Common::FormatG15(v, decimalSeparator);
        text += "\r\n";
    }
    return text;
}

} // namespace Kiv::Application
