#pragma once

#include <string>
#include <vector>

namespace Kiv::Application {

// What the views draw of a specimen's layers when the media are more than the panel's two: the
// boundaries top down and a name for every layer. Empty for the panel's two media, which the
// views draw as they always have.
struct LayerMarks
{
    std::vector<double> topsUm;     // depth of the top of every layer below the first (µm)
    std::vector<std::string> names; // of every layer top down: one more than topsUm
    double bottomUm = 0;            // the depth the views reach: the last layer's shown bottom

    bool Empty() const { return names.empty(); }
    bool operator==(const LayerMarks&) const = default;
};

} // namespace Kiv::Application
