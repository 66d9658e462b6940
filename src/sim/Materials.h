#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/LayerDescription.h"
#include "sim/Media.h"

namespace Kiv::Application {

// One row of the materials table, with the source of its values.
struct Material
{
    std::string_view name;
    LayerKind kind;
    double speedL;
    double speedS;
    double density;
    double alphaL;
    double alphaS;
    std::string_view source;
};

const std::vector<Material>& MaterialTable();
const Material* MaterialByName(std::string_view name);

// The layer of a material, thicknessUm thick, every value as the table gives it.
LayerDescription LayerDescriptionOf(const Material& material, double thicknessUm);

// Throws a KivException whose text names the layer ("layer 2: ...", counted from 1) when a value is
// out of its range: a thickness below zero, a speed or density that is not positive, a shear speed
// in a fluid, or a solid whose shear speed is not below √3/2 of its longitudinal one (a negative
// bulk modulus).
void CheckLayerDescription(const LayerDescription& spec, std::size_t index);

// Layers a stack may have, the coupling fluid and the last included.
inline constexpr std::size_t maxLayers = 64;

// Throws a KivException unless the stack has 2 to maxLayers layers, the first a fluid, and
// every layer passes CheckLayerDescription.
void CheckStack(const std::vector<LayerDescription>& stack);

// The layer at the run's frequency f (MHz): wavelengths c/f in µm and the impedance ρ·cL in
// E+6 kg/(m² s).
Layer LayerOf(const LayerDescription& spec, double frequencyMHz);

// The media of a stack at the run's frequency, top down.
Media MediaOf(const std::vector<LayerDescription>& stack, double frequencyMHz);

} // namespace Kiv::Application
