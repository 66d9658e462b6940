#pragma once

#include "cli/Options.h"
#include "io/ReflectanceDocument.h"
#include "sim/Media.h"

namespace Kiv::Application::Cli {

// The stack a reflectance run computes: the layers as its document lists them, and the media
// they are at the run's frequency. The panel's media (medium 1 above a --specimen, or both
// when no stack is given) keep their wavelengths and impedances exactly as entered.
struct ReflectanceStack
{
    std::vector<LayerDescription> layers;
    Media media;
};

// Throws UsageError for a stack that cannot be computed, naming the option or field.
ReflectanceStack ResolveStack(const Options& options);

// The reflectance document of the options.
Io::ReflectanceResult RunReflectance(const Options& options);

} // namespace Kiv::Application::Cli
