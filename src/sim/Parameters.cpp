#include "sim/Parameters.h"

#include <cmath>
#include <stdexcept>

#include "sim/Geometry.h"

namespace Kiv::Application {

const std::array<InputSpec, inputCount>& InputTable()
{
    // clang-format off
    static const std::array<InputSpec, inputCount> table{{
        {Input::FullWidth,      "numFullWidth",      "full-width",      "um",              100,    100000,  6000,  0, 1},
        {Input::HeightReso,     "numHeightReso",     "height-reso",     "pixels",          20,     4000,    500,   0, 1},
        {Input::D,              "numD",              "diameter",        "um",              10,     10000,   2400,  0, 1},
        {Input::HalfAngle,     "numSolidAngle",     "half-angle",      "deg",             0.1,    45,      22,    1, 0.1},
        {Input::F,              "numF",              "frequency",       "MHz",             0.01,   1000,    100,   2, 1},
        {Input::Z1,             "numZ1",             "z1",              "um",              1,      10000,   3000,  0, 1},
        {Input::Z2,             "numZ2",             "z2",              "um",              1,      10000,   300,   0, 1},
        {Input::Lambda1,        "numLambda1",        "lambda1",         "um",              0.1,    1000000, 15,    2, 0.1},
        {Input::Lambda2,        "numLambda2",        "lambda2",         "um",              0.1,    1000000, 40,    2, 0.1},
        {Input::Alpha1,         "numAlpha1",         "alpha1",          "E-15 s^2/m",      0,      10000,   21.1,  1, 0.1},
        {Input::Alpha2,         "numAlpha2",         "alpha2",          "E-15 s^2/m",      0,      10000,   91.2,  1, 0.1},
        {Input::R1,             "numR1",             "r1",              "E+6 kg/(m^2 s)",  0.01,   100,     1.5,   2, 0.1},
        {Input::R2,             "numR2",             "r2",              "E+6 kg/(m^2 s)",  0.01,   100,     4.9,   2, 0.1},
        {Input::Z,              "numZ",              "z",               "um",              0,      20000,   2000,  2, 1},
        {Input::BeamRange,      "numBeamRange",      "beam-range",      "dB",              -30,    0,       -6,    0, 1},
        {Input::LowerThreshold, "numLowerThreshold", "lower-threshold", "",                0,      99999.9, 0,     1, 0.1},
        {Input::UpperThreshold, "numUpperThreshold", "upper-threshold", "",                0.1,    100000,  200,   1, 0.1},
    }};
    // clang-format on
    return table;
}

const InputSpec& Spec(Input id)
{
    return InputTable()[static_cast<std::size_t>(id)];
}

std::optional<Input> InputByOption(std::string_view option)
{
    for (const auto& spec : InputTable())
        if (spec.option == option)
            return spec.id;
    return std::nullopt;
}

double RoundToDecimals(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::int64_t DecimalUnits(double value, int decimals)
{
    return std::llround(value * std::pow(10.0, decimals));
}

double DecimalSum(double a, double b, int decimals)
{
    return static_cast<double>(DecimalUnits(a, decimals) + DecimalUnits(b, decimals)) /
           std::pow(10.0, decimals);
}

bool DecimalLessOrEqual(double a, double b, int decimals)
{
    return DecimalUnits(a, decimals) <= DecimalUnits(b, decimals);
}

bool InputAccepts(Input id, double value)
{
    const InputSpec& spec = Spec(id);
    return value >= spec.minimum && value <= spec.maximum;
}

int GridSizeOfIndex(int index)
{
    if (index < 0 || index > 2)
        throw std::out_of_range("grid size index must be 0, 1 or 2");
    return static_cast<int>(std::pow(2.0, index + 8));
}

Parameters Parameters::Defaults()
{
    Parameters p;
    for (const auto& spec : InputTable())
        p.Set(spec.id, spec.defaultValue);
    p.Set(Flag::ShowSonicBeam, true);
    p.Set(Flag::ShowBeamProfile, true);
    p.fullPixelWidth = 512;
    return p;
}

double Parameters::D2() const
{
    return ApertureRadiusPixels(fullPixelWidth, Get(Input::D), Get(Input::FullWidth));
}

std::string_view ModelName(Model model)
{
    return model == Model::Refined ? "refined" : "specified";
}

std::optional<Model> ModelByName(std::string_view name)
{
    for (Model m : {Model::Specified, Model::Refined})
        if (name == ModelName(m))
            return m;
    return std::nullopt;
}

std::string_view WaveName(Wave wave)
{
    switch (wave) {
    case Wave::Longitudinal:
        return "longitudinal";
    case Wave::Shear:
        return "shear";
    case Wave::Both:
        break;
    }
    return "both";
}

std::optional<Wave> WaveByName(std::string_view name)
{
    for (Wave w : {Wave::Longitudinal, Wave::Shear, Wave::Both})
        if (name == WaveName(w))
            return w;
    return std::nullopt;
}

double Parameters::TotalDepth() const
{
    if (specimen.empty())
        return TotalDepthUm(Get(Input::Z1), Get(Input::Z2));
    double bottom = Get(Input::Z1);
    for (const LayerDescription& layer : specimen)
        bottom += layer.thicknessUm;
    return bottom;
}

double Parameters::AttenuationPerUm(double alpha) const
{
    const double f = Get(Input::F);
    return ((alpha * f) * f) * 1e-9;
}

} // namespace Kiv::Application
