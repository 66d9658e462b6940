#include "sim/SpecimenSpectra.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "companion/SideBySide.h"
#include "sim/Constants.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// The samples of an n × n grid grouped by mx² + my², the square of their radial frequency in
// steps of df: a counting sort, so that the stack is solved once for every sample of a group.
struct SampleGroups
{
    std::vector<std::uint32_t> sums;  // every mx² + my² some sample has, increasing
    std::vector<std::uint32_t> start; // of each sum's samples in order, by the sum
    std::vector<std::uint32_t> order; // sample indices y·n + x

    explicit SampleGroups(int n)
        : start(std::size_t(2) * (n - 1) * (n - 1) + 2, 0), order(std::size_t(n) * n)
    {
        const auto sumOf = [n](std::size_t k) {
            const std::uint32_t x = k % n, y = k / n;
            return x * x + y * y;
        };
        for (std::size_t k = 0; k < order.size(); ++k)
            ++start[sumOf(k) + 1];
        for (std::size_t s = 1; s < start.size(); ++s) {
            if (start[s] > 0)
                sums.push_back(static_cast<std::uint32_t>(s - 1));
            start[s] += start[s - 1];
        }
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < order.size(); ++k)
            order[next[sumOf(k)]++] = static_cast<std::uint32_t>(k);
    }
};

std::vector<LayerSpectra> EmptySpectra(const PlaneWaves::LayeredStack& stack, int n)
{
    const auto& media = stack.Media();
    std::vector<LayerSpectra> out(media.size());
    for (std::size_t j = 1; j < media.size(); ++j) {
        out[j].waves = media[j].solid ? 2 : 1;
        for (int w = 0; w < out[j].waves; ++w) {
            out[j].down[w] = SimpleImageC(n, n);
            if (j + 1 < media.size())
                out[j].up[w] = SimpleImageC(n, n);
        }
    }
    return out;
}

} // namespace

std::vector<LayerSpectra> SplitIntoLayers(const PlaneWaves::LayeredStack& stack,
                                          const SimpleImageC& arriving,
                                          const Refined::PaddedGrid& grid, int threads,
                                          const std::function<bool()>& stopRequested)
{
    const int n                   = grid.n;
    std::vector<LayerSpectra> out = EmptySpectra(stack, n);
    const SampleGroups groups(n);
    const double dk = twoPi * grid.Df();
    // Part p of `parts` solves every parts-th distinct frequency from p: neighbouring
    // frequencies cost alike, so the parts take about as long.
    const auto solve = [&](int part, int parts) {
        for (std::size_t i = part; i < groups.sums.size(); i += parts) {
            if (i % 512 < std::size_t(parts) && stopRequested && stopRequested())
                return;
            const std::uint32_t sum           = groups.sums[i];
            const PlaneWaves::StackWaves wave = stack.Solve(dk * std::sqrt(double(sum)));
            for (std::uint32_t s = groups.start[sum]; s < groups.start[sum + 1]; ++s) {
                const std::size_t k = groups.order[s];
                const Complex a     = arriving.Data()[k];
                for (std::size_t j = 1; j < out.size(); ++j)
                    for (int w = 0; w < out[j].waves; ++w) {
                        out[j].down[w].Data()[k] = a * wave.layers[j].down[w];
                        if (out[j].up[w].Length() > 0)
                            out[j].up[w].Data()[k] = a * wave.layers[j].up[w];
                    }
            }
        }
    };
    const auto weigh = [&](int part, int parts) {
        int index = 0;
        for (std::size_t j = 1; j < out.size(); ++j)
            for (int w = 0; w < out[j].waves; ++w)
                for (SimpleImageC* g : {&out[j].down[w], &out[j].up[w]})
                    if (g->Length() > 0 && index++ % parts == part)
                        Refined::WeighForWindow(*g, grid);
    };
    if (threads >= 2) {
        Kiv::Common::SideBySide helper;
        helper.RunBoth([&](int part) { solve(part, 2); });
        helper.RunBoth([&](int part) { weigh(part, 2); });
    } else {
        solve(0, 1);
        weigh(0, 1);
    }
    return out;
}

} // namespace Kiv::Application
