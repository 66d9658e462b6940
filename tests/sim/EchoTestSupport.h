#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "sim/Echo.h"
#include "sim/Materials.h"

namespace Kiv::Application::Testing {

// Water at 100 MHz over a half-space of a material of the table (or of the given fluid).
inline std::vector<LayerDescription> WaterOver(std::string_view material)
{
    return {LayerDescriptionOf(*MaterialByName("water"), 3000),
            LayerDescriptionOf(*MaterialByName(material), 1000)};
}

inline LayerDescription Fluid(double speed, double density, double thicknessUm)
{
    return {LayerKind::Fluid, thicknessUm, speed, 0, density, 0, 0, ""};
}

// The defaults with an aperture D (µm) and, when given, a bowl of that half-angle (degrees).
inline Parameters LensParameters(double diameterUm, std::optional<double> halfAngleDeg)
{
    Parameters p = Parameters::Defaults();
    p.Set(Input::D, diameterUm);
    p.Set(Flag::HalfAngle, halfAngleDeg.has_value());
    if (halfAngleDeg)
        p.Set(Input::HalfAngle, *halfAngleDeg);
    return p;
}

} // namespace Kiv::Application::Testing
