#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/Json.h"
#include "sim/Materials.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Io {

// The field "layers" of parameter files and result documents: the stack from the transducer
// down, top first. The first layer is the coupling fluid (its thickness the distance from the
// transducer to the specimen), the last reaches down without end (its thickness is the depth
// shown of it). A file without it means the panel's two media. Each layer is an object:
//
//   {"material": "aluminium", "thickness": 50}
//   {"kind": "solid", "thickness": 20, "speed_l": 2500, "speed_s": 1100, "density": 1200,
//    "alpha_l": 0, "alpha_s": 0}
//   {"kind": "fluid", "thickness": 3000, "wavelength": 15, "impedance": 1.5, "alpha": 21.1}
//
// "thickness" (um) is required. "material" names a row of the materials table, whose values
// every other field overrides; without it "kind" ("fluid" or "solid") is required. Speeds in
// m/s ("speed" is "speed_l"), "density" in kg/m^3, attenuation constants in E-15 s^2/m
// ("alpha" is "alpha_l"). A fluid may give "wavelength" (um, at the run's frequency) for its
// speed and "impedance" (E+6 kg/(m^2 s)) for its density.
inline constexpr std::string_view layersField = "layers";

// Reads the layers, a wavelength at the run's frequency f (MHz), and checks the stack
// (CheckStack). Throws Kiv::Common::KivException whose text names the layer and the field.
std::vector<LayerDescription> ReadLayers(const JsonValue& layers, double frequencyMHz);

// One layer in the front end's compact form: a material or a kind, then the fields as
// key=value, all separated by commas ("aluminium,thickness=50",
// "solid,thickness=20,speed_l=2500,speed_s=1100,density=1200"). Throws
// Kiv::Common::KivException. A thickness not given is the default, when there is one. The
// layer is not checked: its place in a stack is not known here.
LayerDescription ParseLayerText(std::string_view text, double frequencyMHz,
                                std::optional<double> defaultThicknessUm = std::nullopt);

// The layers as a JSON array at the given indentation, one object per line.
std::string LayersJson(const std::vector<LayerDescription>& layers, int indent);

// The panel's two media as layers: speed λ·f, density R/(λ·f).
std::vector<LayerDescription> PanelLayers(const Parameters& p);

// The whole stack a run of the parameters goes through: the panel's medium 1 as a layer, then
// the specimen, or medium 2 without one.
std::vector<LayerDescription> StackOf(const Parameters& p);

// Puts a checked stack (CheckStack) into the parameters at their frequency. The first layer,
// the coupling fluid, becomes the panel's medium 1: Z1, λ1 = c/f, R1 = ρ·c and α1, each rounded
// to its input's decimals as its spin box holds it and refused outside its range. A second
// fluid with nothing below it becomes medium 2 the same way (the panel's two media, which the
// specified model runs); anything else becomes the specimen as given, medium 2's inputs showing
// its first layer as far as their ranges reach. Throws Kiv::Common::KivException naming the
// layer and the input.
void ApplyStack(Parameters& p, const std::vector<LayerDescription>& stack);

} // namespace Kiv::Application::Io
