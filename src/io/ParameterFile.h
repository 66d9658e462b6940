#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/Json.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Io {

// The parameter file: one JSON object with the inputs' fields at its top level, named and
// measured as in the front end's "inputs" object, plus the format version:
//
//   {"parameters_version": 1, "full_width": 6000, "grid": 512, "height_reso": 500,
//    "diameter": 2400, "transducer": "flat", "half_angle": 22, "transducer_method": "levels",
//    "frequency": 100, "z1": 3000, ..., "method": "angular-spectrum",
//    "model": "specified", "lower_threshold": 0, "upper_threshold": 200,
//    "show_sonic_beam": true, ...}
//
// Reading also accepts a bare inputs object (no version) and a whole result document, whose
// "inputs" are used. Fields left out keep the base values (the defaults unless told), except
// "model": an object without it was written before the choice existed and means "specified".
inline constexpr int parameterFileVersion = 1;
// A parameter file is a few hundred bytes and the longest result document (4000 trace rows)
// about 1 MiB; anything longer is no parameter file.
inline constexpr std::size_t maxParameterFileBytes = 4u << 20;
inline constexpr std::string_view versionField     = "parameters_version";

// The field of an input: its front-end option with '_' for '-' ("full_width").
std::string FieldName(Input id);

// Speeds in place of wavelengths: "speed1" and "speed2" (fields and front-end options) in m/s
// give λ = V/f µm at the frequency f in MHz.
struct SpeedField
{
    std::string_view name;
    Input lambda;
};
inline constexpr SpeedField speedFields[] = {{"speed1", Input::Lambda1},
                                             {"speed2", Input::Lambda2}};
const SpeedField* SpeedFieldByName(std::string_view name);
// The speed λ·f in m/s of a wavelength of p at its frequency.
double SpeedOf(const Parameters& p, Input lambda);
// The wavelength a speed gives at the frequency of p, rounded to the wavelength's decimals as its
// spin box holds it. Throws Kiv::Common::KivException (naming the wavelength, the speed and the
// frequency) when the speed is not positive or the wavelength lies outside its range.
double WavelengthOfSpeed(const Parameters& p, Input lambda, double speedMps);

// Which fields an inputs object carries.
struct InputsFields
{
    bool depth  = true;  // "z" (a trace runs over every depth and has none)
    bool window = false; // the beam view's thresholds and show flags
    int threads = 0;     // "threads" when positive (the front end's FFT threads)
    bool speeds = false; // "speed1", "speed2": the wavelengths as speeds λ·f in m/s
};

// The inputs as a JSON object at the given indentation (see JsonObject).
std::string InputsJson(const Parameters& p, const InputsFields& fields, int indent = 0);

// The window's parameter file: the version, every input, every check box, the grid size.
std::string ParameterFileText(const Parameters& p);

// What one inputs object set.
struct ParametersRead
{
    Parameters params;
    std::vector<std::string> given; // the fields present, in the order read
    std::optional<int> threads;     // "threads", a front-end field
    // "layers" as written: read with Io::ReadLayers once the run's frequency is settled.
    std::optional<JsonValue> layers;
    bool Has(std::string_view field) const;
};

// Reads the input fields of one JSON object over base: each value is rounded to its input's
// decimals (as the spin boxes hold it) and must lie within the input table's range; a missing
// "model" means the specified model. A speed gives its wavelength at the object's frequency (or
// the base's); given beside the wavelength, as a result document echoes both, it must give the
// same one. The
// coupling rules (W > D, Z ≤ Z1 + Z2) are left to the caller. A "half_angle" without
// "transducer" means a cap, as the front end's --half-angle does. alsoAllowed names further
// fields the caller reads itself ("command"); any other field is refused.
// Throws Kiv::Common::KivException whose text names the first bad field and why.
ParametersRead ReadInputs(const JsonValue& object, const Parameters& base,
                          std::initializer_list<std::string_view> alsoAllowed = {});

// Reads a parameter file, a bare inputs object or a result document (its "inputs").
// Throws Kiv::Common::KivException: not JSON, not an object, unknown version, unknown field,
// wrong type, out of range; the text names the field.
ParametersRead ReadParameterFile(std::string_view text,
                                 const Parameters& base = Parameters::Defaults());
Parameters ParseParameters(std::string_view text);

} // namespace Kiv::Application::Io
