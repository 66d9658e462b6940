#include "sim/Media.h"

#include <cmath>
#include <string>

#include "sim/Materials.h"

namespace Kiv::Application {

Media MediaOf(const Parameters& p)
{
    Media media{
        {p.Get(Input::Z1), p.Get(Input::Lambda1), p.Get(Input::Alpha1), p.Get(Input::R1)},
    };
    if (p.specimen.empty()) {
        media.push_back(
            {p.Get(Input::Z2), p.Get(Input::Lambda2), p.Get(Input::Alpha2), p.Get(Input::R2)});
        return media;
    }
    for (const LayerDescription& layer : p.specimen)
        media.push_back(LayerOf(layer, p.Get(Input::F)));
    return media;
}

double LayerTopUm(const Media& media, std::size_t i)
{
    double top = 0;
    for (std::size_t k = 0; k < i; ++k)
        top += media[k].thicknessUm;
    return top;
}

std::size_t LayerAt(const Media& media, double zUm)
{
    std::size_t i = 0;
    while (i + 1 < media.size() && zUm > LayerTopUm(media, i + 1))
        ++i;
    return i;
}

LayerMarks LayerMarksOf(const Parameters& p)
{
    LayerMarks marks;
    if (p.specimen.empty())
        return marks;
    marks.names.push_back("1 coupling fluid");
    double top = p.Get(Input::Z1);
    for (std::size_t i = 0; i < p.specimen.size(); ++i) {
        const LayerDescription& layer = p.specimen[i];
        marks.topsUm.push_back(top);
        top += layer.thicknessUm;
        marks.names.push_back(
            std::to_string(i + 2) + " " +
            (layer.material.empty() ? std::string(LayerKindName(layer.kind)) : layer.material));
    }
    marks.bottomUm = p.TotalDepth();
    return marks;
}

bool ImpedancesAct(const Parameters& p)
{
    return p.model == Model::Refined || p.Get(Flag::Attenuation);
}

double TransmissionFactor(const Layer& from, const Layer& to)
{
    return (2 * std::sqrt(from.impedance * to.impedance)) / (from.impedance + to.impedance);
}

} // namespace Kiv::Application
