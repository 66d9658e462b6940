#include "cli/Reflectance.h"

#include "companion/KivException.h"
#include "io/StackFile.h"
#include "sim/ElasticWaves.h"
#include "sim/LayeredStack.h"

namespace Kiv::Application::Cli {

using Kiv::Common::KivException;

namespace {

// The layer of an option, its errors prefixed with the option.
LayerDescription OptionLayer(const std::string& option, const std::string& text, double f,
                             std::optional<double> defaultThickness = std::nullopt)
{
    try {
        return Io::ParseLayerText(text, f, defaultThickness);
    } catch (const KivException& e) {
        throw UsageError("--" + option + " " + text + ": " + e.Message());
    }
}

} // namespace

ReflectanceStack ResolveStack(const Options& options)
{
    const Parameters& p = options.params;
    const double f      = p.Get(Input::F);
    ReflectanceStack stack;
    const Media panel = MediaOf(p);
    if (!options.specimen.empty()) {
        stack.layers = {Io::PanelLayers(p).front(),
                        OptionLayer("specimen", options.specimen, f, p.Get(Input::Z2))};
        stack.media  = {panel.front(), LayerOf(stack.layers.back(), f)};
        // Medium 1 is the panel's, within the panel's own ranges.
        try {
            CheckLayerDescription(stack.layers.back(), 1);
        } catch (const KivException& e) {
            throw UsageError("--specimen " + options.specimen + ": " + e.Message());
        }
        return stack;
    } else if (!options.layers.empty()) {
        for (const std::string& text : options.layers)
            stack.layers.push_back(OptionLayer("layer", text, f));
        stack.media = MediaOf(stack.layers, f);
    } else if (options.fileLayers) {
        try {
            stack.layers = Io::ReadLayers(*options.fileLayers, f);
        } catch (const KivException& e) {
            // A batch line's stack is its own "layers" field.
            throw UsageError(
                (options.paramsPath.empty() ? "" : "--params " + options.paramsPath + ": ") +
                e.Message());
        }
        stack.media = MediaOf(stack.layers, f);
        return stack;
    } else {
        stack.layers = Io::PanelLayers(p);
        stack.media  = panel;
        return stack;
    }
    try {
        CheckStack(stack.layers);
    } catch (const KivException& e) {
        throw UsageError("--layer: " + e.Message());
    }
    return stack;
}

Io::ReflectanceResult RunReflectance(const Options& options)
{
    const ReflectanceStack stack = ResolveStack(options);
    const PlaneWaves::LayeredStack waves(PlaneWaves::WaveMediaOf(stack.media, options.params));
    Io::ReflectanceResult result;
    result.params = options.params;
    result.layers = stack.layers;
    result.table  = PlaneWaves::ReflectanceOf(waves, options.angleStep, options.angleMax);
    result.angles = PlaneWaves::AnglesOf(stack.media);
    return result;
}

} // namespace Kiv::Application::Cli
