/*
 * Indexes the samples of the refined model's padded spectrum by their distinct mx² + my² values,
 * so that anything depending only on that value is computed once per value rather than once per
 * sample. RadialTransfer and SplitIntoLayers fill tables indexed by position in RadialSlots::sums.
 * SpreadTimes and MultiplyBy read each sample's entry through RadialSlots::slot. A table therefore
 * only fits the slots it was built against, and every image it multiplies must have n² samples in
 * the same row-major order.
 */
#include "sim/SpecimenSpectra.h"

#include <cmath>
#include <utility>

#include "companion/SideBySide.h"
#include "sim/Constants.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

RadialSlots::RadialSlots(int n) : slot(std::size_t(n) * n)
{
    // Sample k is read row-major, x = k mod n and y = k / n, which matches the slot order y·n + x.
    const auto sumOf = [n](std::size_t k) {
        const std::uint32_t x = k % n, y = k / n;
        return x * x + y * y;
    };
    // Marks the sums that occur, then numbers them in increasing order.
    std::vector<std::uint32_t> index(std::size_t(2) * (n - 1) * (n - 1) + 1, 0);
    for (std::size_t k = 0; k < slot.size(); ++k)
        index[sumOf(k)] = 1;
    // The marker array is reused, so each marked sum is overwritten by its rank. For n = 3 the
    // sums are 0, 1, 2, 4, 5 and 8, so the sample x = 2, y = 1 (sum 5) gets slot 4.
    for (std::size_t s = 0; s < index.size(); ++s)
        if (index[s]) {
            index[s] = static_cast<std::uint32_t>(sums.size());
            sums.push_back(static_cast<std::uint32_t>(s));
        }
    for (std::size_t k = 0; k < slot.size(); ++k)
        slot[k] = index[sumOf(k)];
}

RadialValues RadialTransfer(const RadialSlots& slots, const Refined::PaddedGrid& grid,
                            double lambdaUm, double zUm, double attenuationPerUm)
{
    const double k  = twoPi / lambdaUm;
    const double dk = twoPi * grid.Df();
    RadialValues h(slots.sums.size());
    for (std::size_t s = 0; s < h.size(); ++s) {
        // κ² is dk² times the integer sum, so the exact square is passed and only κ carries
        // rounding.
        const Complex kz = Refined::Kz(dk * dk * double(slots.sums[s]), k, attenuationPerUm);
        // e^{i·kz·z}: the phase of the propagating part, the decay of the rest.
        const double decay = std::exp(-kz.imag() * zUm);
        h[s] = Complex(decay * std::cos(kz.real() * zUm), decay * std::sin(kz.real() * zUm));
    }
    return h;
}

void SpreadTimes(const RadialSlots& slots, const RadialValues& radial, const SimpleImageC& g,
                 SimpleImageC& out)
{
    // The output is reallocated only on a size change, so a buffer reused at each depth keeps its
    // storage.
    if (out.Width() != g.Width() || out.Height() != g.Height())
        out = SimpleImageC(g.Width(), g.Height());
    const Complex* in = g.Data();
    Complex* o        = out.Data();
    for (std::size_t k = 0; k < out.Length(); ++k) {
        const Complex r = radial[slots.slot[k]];
        o[k]            = Complex(r.real() * in[k].real() - r.imag() * in[k].imag(),
                                  r.real() * in[k].imag() + r.imag() * in[k].real());
    }
}

void MultiplyBy(const RadialSlots& slots, const RadialValues& radial, SimpleImageC& g)
{
    Complex* data = g.Data();
    for (std::size_t k = 0; k < g.Length(); ++k) {
        const Complex r = radial[slots.slot[k]];
        data[k]         = Complex(data[k].real() * r.real() - data[k].imag() * r.imag(),
                                  data[k].real() * r.imag() + data[k].imag() * r.real());
    }
}

SpecimenSpectra SplitIntoLayers(const PlaneWaves::LayeredStack& stack, SimpleImageC arriving,
                                const Refined::PaddedGrid& grid, int threads,
                                const std::function<bool()>& stopRequested)
{
    SpecimenSpectra out{RadialSlots(grid.n), std::move(arriving), {}};
    const auto& media          = stack.Media();
    const std::size_t distinct = out.slots.sums.size();
    out.layers.resize(media.size());
    // Starts at 1 because layer 0, the coupling fluid, gets no table. Leaving up empty marks the
    // last layer, which readers test for.
    for (std::size_t j = 1; j < media.size(); ++j) {
        LayerWaveTable& table = out.layers[j];
        table.waves           = media[j].solid ? 2 : 1;
        for (int w = 0; w < table.waves; ++w) {
            table.down[w].resize(distinct);
            if (j + 1 < media.size())
                table.up[w].resize(distinct);
        }
    }
    const double dk = twoPi * grid.Df();
    // Part p of `parts` solves every parts-th frequency from p: neighbouring frequencies cost
    // alike, so the parts take about as long.
    const auto solve = [&](int part, int parts) {
        for (std::size_t s = part; s < distinct; s += parts) {
            // Each part sees s % 512 < parts once per block of 512, so the stop is polled about
            // every 512 frequencies. On a stop, the tables are left partly filled.
            if (s % 512 < std::size_t(parts) && stopRequested && stopRequested())
                return;
            const PlaneWaves::StackWaves waves =
                stack.Solve(dk * std::sqrt(double(out.slots.sums[s])));
            for (std::size_t j = 1; j < media.size(); ++j) {
                LayerWaveTable& table = out.layers[j];
                for (int w = 0; w < table.waves; ++w) {
                    // The parts stride over disjoint s, so their writes never meet and need no
                    // lock.
                    table.down[w][s] = waves.layers[j].down[w];
                    if (!table.up[w].empty())
                        table.up[w][s] = waves.layers[j].up[w];
                }
            }
        }
    };
    if (threads >= 2)
        Kiv::Common::SideBySide().RunBoth([&](int part) { solve(part, 2); });
    else
        solve(0, 1);
    Refined::WeighForWindow(out.arriving, grid);
    return out;
}

} // namespace Kiv::Application
