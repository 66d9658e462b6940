#include "sim/Boundary.h"

#include <cmath>
#include <memory>

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

void TransmitBoundary(SimpleImageC& field, const Layer& from, const Layer& to)
{
    const double t = TransmissionFactor(from, to);
    Complex* data  = field.Data();
    for (std::size_t k = 0, length = field.Length(); k < length; ++k)
        data[k] = data[k] * t;
}

ConeCut CutToCriticalCone(SimpleImageC& field, const Parameters& p, const Media& media,
                          std::size_t boundary)
{
    const int n       = field.Width();
    const ConeCut cut = CriticalConeRadius(n, p.Get(Input::D), LayerTopUm(media, boundary + 1),
                                           p.Get(Input::FullWidth), media[boundary].lambdaUm,
                                           media[boundary + 1].lambdaUm);
    if (!cut.fits)
        return cut;
    const double d2 = cut.d2;
    const double c  = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            if (r > d2)
                field(y, x) = Complex(0.0, 0.0);
        }
    return cut;
}

Source CrossBoundary(const SimpleImageC& arriving, const Parameters& p, const Media& media,
                     std::size_t boundary)
{
    auto entering = std::make_shared<SimpleImageC>(arriving);
    if (p.Get(Flag::Attenuation))
        TransmitBoundary(*entering, media[boundary], media[boundary + 1]);
    const ConeCut cut = CutToCriticalCone(*entering, p, media, boundary);
    return {entering, cut.d2};
}

} // namespace Kiv::Application
