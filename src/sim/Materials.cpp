#include "sim/Materials.h"

#include <cmath>
#include <string>

#include "companion/KivException.h"

namespace Kiv::Application {

namespace {

// The sources of the table, as the manual names them.
constexpr std::string_view crc = "CRC Handbook of Chemistry and Physics, speed of sound in solids";
constexpr std::string_view water =
    "Del Grosso & Mader 1972 (speed, 20 °C); Kell 1975 (density); Pinkerton 1949 (attenuation)";
constexpr std::string_view hillSi =
    "Hill average of the single-crystal constants of Hall 1967 (c11 165.6, c12 63.9, c44 79.5 GPa)";
constexpr std::string_view hillSapphire =
    "Hill average of the single-crystal constants of Gieske & Barsch 1968";
constexpr std::string_view mould =
    "representative silica-filled compound: E = 24 GPa, ν = 0.25, ρ = 1980 kg/m³";

// Upper ends of the values a layer takes: beyond any material, they catch a unit slip.
constexpr double maxSpeed       = 100000;
constexpr double maxDensity     = 100000;
constexpr double maxThicknessUm = 100000;
constexpr double maxAlpha       = 10000;

void Reject(std::size_t index, const std::string& what)
{
    throw Kiv::Common::KivException("layer " + std::to_string(index + 1) + ": " + what);
}

bool Within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

std::string_view LayerKindName(LayerKind kind)
{
    return kind == LayerKind::Solid ? "solid" : "fluid";
}

std::optional<LayerKind> LayerKindByName(std::string_view name)
{
    for (LayerKind kind : {LayerKind::Fluid, LayerKind::Solid})
        if (name == LayerKindName(kind))
            return kind;
    return std::nullopt;
}

const std::vector<Material>& MaterialTable()
{
    // clang-format off
    static const std::vector<Material> table{
        {"water",          LayerKind::Fluid, 1482,  0,    998,   25.3, 0, water},
        {"fused-silica",   LayerKind::Solid, 5968,  3764, 2200,  0,    0, crc},
        {"crown-glass",    LayerKind::Solid, 5100,  2840, 2240,  0,    0, crc},
        {"aluminium",      LayerKind::Solid, 6420,  3040, 2700,  0,    0, crc},
        {"steel",          LayerKind::Solid, 5960,  3235, 7850,  0,    0, crc},
        {"copper",         LayerKind::Solid, 4760,  2325, 8930,  0,    0, crc},
        {"gold",           LayerKind::Solid, 3240,  1200, 19700, 0,    0, crc},
        {"silicon",        LayerKind::Solid, 8948,  5342, 2329,  0,    0, hillSi},
        {"sapphire",       LayerKind::Solid, 10882, 6399, 3986,  0,    0, hillSapphire},
        {"pmma",           LayerKind::Solid, 2680,  1100, 1180,  0,    0, crc},
        {"mould-compound", LayerKind::Solid, 3810,  2200, 1980,  0,    0, mould},
    };
    // clang-format on
    return table;
}

const Material* MaterialByName(std::string_view name)
{
    for (const Material& m : MaterialTable())
        if (m.name == name)
            return &m;
    return nullptr;
}

LayerDescription LayerDescriptionOf(const Material& m, double thicknessUm)
{
    return {m.kind,    thicknessUm, m.speedL, m.speedS,
            m.density, m.alphaL,    m.alphaS, std::string(m.name)};
}

void CheckLayerDescription(const LayerDescription& spec, std::size_t index)
{
    if (!Within(spec.thicknessUm, 0, maxThicknessUm))
        Reject(index, "thickness must lie in 0 to 100000 um");
    if (!Within(spec.speedL, 0, maxSpeed) || spec.speedL == 0)
        Reject(index, "speed must lie above 0 and up to 100000 m/s");
    if (!Within(spec.density, 0, maxDensity) || spec.density == 0)
        Reject(index, "density must lie above 0 and up to 100000 kg/m^3");
    if (!Within(spec.alphaL, 0, maxAlpha) || !Within(spec.alphaS, 0, maxAlpha))
        Reject(index, "attenuation must lie in 0 to 10000 E-15 s^2/m");
    if (spec.kind == LayerKind::Fluid) {
        if (spec.speedS != 0 || spec.alphaS != 0)
            Reject(index, "a fluid carries no shear wave");
        return;
    }
    // cS/cL < √3/2 keeps the bulk modulus ρ·(cL² − 4/3·cS²) positive.
    if (!Within(spec.speedS, 0, maxSpeed) || spec.speedS == 0 ||
        4 * spec.speedS * spec.speedS >= 3 * spec.speedL * spec.speedL)
        Reject(index, "a solid's shear speed must lie above 0 and below 0.866 of its "
                      "longitudinal speed");
}

void CheckStack(const std::vector<LayerDescription>& stack)
{
    if (stack.size() < 2 || stack.size() > maxLayers)
        throw Kiv::Common::KivException("a stack has the coupling fluid and 1 to " +
                                        std::to_string(maxLayers - 1) + " layers below it, not " +
                                        std::to_string(stack.size()) + " layers in all");
    if (stack.front().kind != LayerKind::Fluid)
        Reject(0, "the coupling medium under the transducer must be a fluid");
    for (std::size_t i = 0; i < stack.size(); ++i)
        CheckLayerDescription(stack[i], i);
}

Layer LayerOf(const LayerDescription& spec, double frequencyMHz)
{
    Layer layer;
    layer.thicknessUm = spec.thicknessUm;
    layer.lambdaUm    = spec.speedL / frequencyMHz;
    layer.alpha       = spec.alphaL;
    layer.impedance   = spec.density * spec.speedL * 1e-6;
    if (spec.kind == LayerKind::Solid) {
        layer.lambdaShearUm = spec.speedS / frequencyMHz;
        layer.alphaShear    = spec.alphaS;
    }
    return layer;
}

Media MediaOf(const std::vector<LayerDescription>& stack, double frequencyMHz)
{
    Media media;
    media.reserve(stack.size());
    for (const LayerDescription& spec : stack)
        media.push_back(LayerOf(spec, frequencyMHz));
    return media;
}

} // namespace Kiv::Application
