#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Kiv::Application {

enum class LayerKind { Fluid, Solid };

std::string_view LayerKindName(LayerKind kind);
std::optional<LayerKind> LayerKindByName(std::string_view name);

// A layer as a handbook gives it, independent of the frequency: speeds in m/s, density in
// kg/m³, attenuation constants in the panel's unit (E-15 s²/m: amplitude loss per metre over the
// frequency squared). A fluid has no shear wave (speedS and alphaS are 0).
struct LayerDescription
{
    LayerKind kind     = LayerKind::Fluid;
    double thicknessUm = 0;
    double speedL      = 0;
    double speedS      = 0;
    double density     = 0;
    double alphaL      = 0;
    double alphaS      = 0;
    std::string material; // the table's name it started from; empty when entered by hand

    bool operator==(const LayerDescription&) const = default;
};

} // namespace Kiv::Application
