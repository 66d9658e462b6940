#pragma once

namespace Kiv::Application::Io {

// The program's version, as the About box shows it and as every document and
// `velmaris-sim --version` name it. Change it here only.
struct Version
{
    static constexpr const char* productName          = "Velmaris";
    static constexpr const char* version              = "1.0.0.0";
    static constexpr const char* fileVersion          = "1.0.0.0";
    static constexpr const char* informationalVersion = "1.0.1.0";
    static constexpr const char* licence              = "GPL-3.0-or-later";
};

} // namespace Kiv::Application::Io
