#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/Json.h"
#include "sim/AScan.h"
#include "sim/Echo.h"
#include "sim/Materials.h"
#include "sim/Parameters.h"
#include "sim/SurfaceWave.h"

namespace Kiv::Application::Io {

// What the V(z) document reports: the lens and stack it was computed for, the curve, and the
// leaky Rayleigh wave read off it.
struct VzResult
{
    Parameters params = Parameters::Defaults(); // frequency, attenuation, the lens
    std::vector<LayerDescription> layers;
    Echo::VzCurve curve;
    std::optional<Echo::SurfaceWave> rayleigh;
};

// The V(z) document: program, version, command ("vz"), units, inputs (frequency, attenuation,
// diameter, transducer, half_angle of a cap), layers (see StackFile.h), focal_distance (null
// for a disc), rayleigh_speed, rayleigh_speed_uncertainty, period and period_uncertainty (null
// when the curve shows no Rayleigh wave), then the arrays z, v_magnitude, v_phase (rad) and
// v_db (dB below the largest magnitude). The text ends in a newline.
std::string VzJson(const VzResult& result, const std::string& program);

// What the A-scan document reports.
struct AScanResult
{
    Parameters params = Parameters::Defaults();
    std::vector<LayerDescription> layers;
    Echo::Pulse pulse;
    int frequencies = 0;
    Echo::AScan scan;
};

// The A-scan document: program, version, command ("ascan"), units, inputs, layers, the pulse
// (centre_frequency and bandwidth, or "given"), frequencies, distance (the coupling fluid's
// thickness), then the arrays t (µs from emission), signal and envelope, and echoes, a list of
// {"t": ..., "amplitude": ...} in order of arrival. The text ends in a newline.
std::string AScanJson(const AScanResult& result, const std::string& program);

// A pulse spectrum as given in a file or a batch line: {"frequency": [MHz, ...], "amplitude":
// [...], "phase": [rad, ...]} with the phase optional (0). Throws Kiv::Common::KivException
// naming the field.
Echo::Pulse ReadPulse(const JsonValue& value);

} // namespace Kiv::Application::Io
