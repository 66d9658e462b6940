#include "beam/ProfileText.h"

#include "companion/NumberFormat.h"

namespace Kiv::Application {

std::string MakeProfileText(const std::vector<double>& profile, char decimalSeparator)
{
    std::string text;
    for (double v : profile) {
        text += Kiv::Common::FormatG15(v, decimalSeparator);
        text += "\r\n";
    }
    return text;
}

std::string MakeProfileText(const BeamState& state, char decimalSeparator)
{
    std::lock_guard lock(state.ProfileLock());
    return MakeProfileText(state.beamProfile(), decimalSeparator);
}

} // namespace Kiv::Application
