#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/LayerDescription.h"

namespace Kiv::Application {

// Every numeric input of the window, in the order of the input table.
enum class Input {
    FullWidth,
    HeightReso,
    D,
    HalfAngle,
    F,
    Z1,
    Z2,
    Lambda1,
    Lambda2,
    Alpha1,
    Alpha2,
    R1,
    R2,
    Z,
    BeamRange,
    LowerThreshold,
    UpperThreshold,
};
inline constexpr std::size_t inputCount = 17;

// The check boxes that feed a run or the beam view. HalfAngle set: the transducer is a spherical
// cap of half-angle Input::HalfAngle (the window's "Solid Angle" box); clear: a flat disc.
enum class Flag {
    HalfAngle,
    Attenuation,
    NumericalIntegration,
    NumericalIntegForTransducer,
    ShowSonicBeam,
    ShowBeamProfile,
};
inline constexpr std::size_t flagCount = 6;

// The physical model a run computes with. Specified: the model the window has always had (cap by
// height levels or integration, one transmission factor and the critical cone at the boundary,
// a periodic grid); the default. Refined: a uniformly vibrating bowl or disc, plane-wave
// transmission at each boundary and propagation without wrap-around.
enum class Model {
    Specified,
    Refined,
};

// The model's name in parameter files, the front end and the JSON documents.
std::string_view ModelName(Model model);
std::optional<Model> ModelByName(std::string_view name);

// The part of the field a run shows in the layers of a specimen below the coupling fluid: the
// longitudinal wave, the shear wave (none in a fluid), or both as the root of their summed
// intensities. The coupling fluid always shows its incident beam.
enum class Wave {
    Longitudinal,
    Shear,
    Both,
};

// The wave's name in parameter files, the front end and the JSON documents.
std::string_view WaveName(Wave wave);
std::optional<Wave> WaveByName(std::string_view name);

// One row of the input table: the window, the batch front end and validation all read it.
struct InputSpec
{
    Input id;
    std::string_view control; // spin box name in the window
    std::string_view option;  // batch front end option, without the leading dashes
    std::string_view unit;
    double minimum;
    double maximum; // for Z the static bound; its live maximum is Z1 + Z2
    double defaultValue;
    int decimals;
    double step;
};

const std::array<InputSpec, inputCount>& InputTable();
const InputSpec& Spec(Input id);
std::optional<Input> InputByOption(std::string_view option);

// A value rounded to the decimal places of its input, as the spin boxes hold it
// (ties away from zero).
double RoundToDecimals(double value, int decimals);
// Exact decimal arithmetic on spin-box values: both operands are taken as multiples of
// 10^-decimals, so 0.1 + 0.2 compares equal to 0.3.
std::int64_t DecimalUnits(double value, int decimals);
double DecimalSum(double a, double b, int decimals);
// a ≤ b on the exact decimal values.
bool DecimalLessOrEqual(double a, double b, int decimals);

// Whether an input takes this value (already rounded to its decimals): the table's minimum and
// maximum are the only bounds, for the window's spin boxes, the front end and parameter files.
bool InputAccepts(Input id, double value);

// FFT threads a run may ask for; 0 means one per core.
inline constexpr int maxThreads = 256;

// Grid size of the width drop-down index: 0 → 256, 1 → 512, 2 → 1024.
int GridSizeOfIndex(int index);

// The parameter set: a plain value with every input, the check boxes and the grid size.
struct Parameters
{
    std::array<double, inputCount> values{};
    std::array<bool, flagCount> flags{};
    int fullPixelWidth = 512; // N
    Model model        = Model::Specified;
    // What lies below medium 1 when it is more than the panel's medium 2 (a specimen): its
    // layers top down, the first in medium 2's place, the last reaching down without end (its
    // thickness the depth shown of it). Empty: medium 2 as the panel gives it.
    std::vector<LayerDescription> specimen;
    Wave wave = Wave::Both;

    static Parameters Defaults();

    double Get(Input id) const { return values[static_cast<std::size_t>(id)]; }
    void Set(Input id, double v) { values[static_cast<std::size_t>(id)] = v; }
    bool Get(Flag f) const { return flags[static_cast<std::size_t>(f)]; }
    void Set(Flag f, bool v) { flags[static_cast<std::size_t>(f)] = v; }

    int N() const { return fullPixelWidth; }
    // H as an int32, truncated toward zero.
    int H() const { return static_cast<int>(Get(Input::HeightReso)); }
    // Pixel pitch W / N in µm.
    double P() const { return Get(Input::FullWidth) / fullPixelWidth; }
    // Grid centre (N − 1) / 2 in pixels.
    double C() const { return (fullPixelWidth - 1) / 2.0; }
    // Aperture radius d2 in pixels (ApertureRadiusPixels).
    double D2() const;
    // The bottom of the media: Z1 + Z2 summed on the exact decimal values (TotalDepthUm), or
    // with a specimen Z1 and its thicknesses summed top down, as the layers' tops are.
    double TotalDepth() const;
    // Amplitude attenuation per µm of an attenuation constant as entered, at the frequency f:
    // ((alpha·f)·f)·1e-9.
    double AttenuationPerUm(double alpha) const;
};

} // namespace Kiv::Application
