#pragma once

#include <string>
#include <vector>

#include "sim/Materials.h"
#include "sim/Parameters.h"
#include "sim/Reflectance.h"

namespace Kiv::Application::Io {

// What the reflectance document reports of one stack.
struct ReflectanceResult
{
    Parameters params = Parameters::Defaults(); // the frequency and the attenuation switch
    std::vector<LayerDescription> layers;
    PlaneWaves::Reflectance table;
    PlaneWaves::StackAngles angles;
};

// The reflectance document: program, version, command ("reflectance"), units, inputs
// (frequency, attenuation), layers (see StackFile.h), the critical angles of the first solid
// (critical_angle_longitudinal, critical_angle_shear) and its rayleigh_angle (null when there is
// none), then the arrays angle, magnitude, phase, energy_reflected, energy_longitudinal and
// energy_shear. The text ends in a newline.
std::string ReflectanceJson(const ReflectanceResult& result, const std::string& program);

} // namespace Kiv::Application::Io
