#include "sim/LayeredStack.h"

#include <utility>

#include "companion/KivException.h"

namespace Kiv::Application::PlaneWaves {

namespace {

// A column of wave amplitudes.
WaveMatrix Column(const std::array<Complex, 2>& a, int n)
{
    return {n, 1, {a[0], n > 1 ? a[1] : Complex(0, 0)}};
}

std::array<Complex, 2> Amplitudes(const WaveMatrix& column)
{
    return {column.v[0], column.rows > 1 ? column.v[2] : Complex(0, 0)};
}

State Add(State s, const State& wave, Complex amplitude)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] += amplitude * wave[i];
    return s;
}

} // namespace

LayeredStack::LayeredStack(std::vector<WaveMedium> media) : media_(std::move(media))
{
    if (media_.size() < 2)
        throw Kiv::Common::KivException("0:A stack needs the coupling fluid and a layer below.");
    if (media_.front().solid)
        throw Kiv::Common::KivException("0:The coupling medium must be a fluid.");
}

void LayeredStack::Sweep(double kappa, std::vector<Waves>& waves,
                         std::vector<std::array<Complex, 2>>& phases,
                         std::vector<Step>& steps) const
{
    const std::size_t n = media_.size();
    waves.resize(n);
    phases.assign(n, {Complex(1, 0), Complex(1, 0)});
    steps.resize(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        waves[i] = WavesAt(media_[i], kappa);
        if (i == 0 || i + 1 == n)
            continue;
        for (int w = 0; w < waves[i].count; ++w)
            phases[i][w] = std::exp(Complex(0, 1) * waves[i].kz[w] * media_[i].thicknessUm);
    }
    for (std::size_t j = n - 1; j-- > 0;) {
        const Boundary b = BoundaryAt(media_[j], waves[j], media_[j + 1], waves[j + 1], kappa);
        if (j + 2 == n) {
            steps[j] = {b.rd, b.td};
            continue;
        }
        // What comes back up to the top of layer j + 1 per wave sent down from there: across
        // the layer, reflected by all below, and back.
        const WaveMatrix below =
            ScaleRows(phases[j + 1], ScaleCols(steps[j + 1].reflection, phases[j + 1]));
        const WaveMatrix bounce = Inverse(Identity(b.ru.rows) - b.ru * below);
        const WaveMatrix down   = bounce * b.td;
        steps[j]                = {b.rd + b.tu * below * down, down};
    }
}

Complex LayeredStack::Reflection(double kappa) const
{
    std::vector<Waves> waves;
    std::vector<std::array<Complex, 2>> phases;
    std::vector<Step> steps;
    Sweep(kappa, waves, phases, steps);
    return steps.front().reflection(0, 0);
}

StackWaves LayeredStack::Solve(double kappa) const
{
    std::vector<Waves> waves;
    std::vector<std::array<Complex, 2>> phases;
    std::vector<Step> steps;
    Sweep(kappa, waves, phases, steps);
    const std::size_t n = media_.size();
    StackWaves out{kappa, std::vector<LayerWaves>(n)};
    WaveMatrix arriving = Column({Complex(1, 0), Complex(0, 0)}, 1);
    out.layers[0].down  = {Complex(1, 0), Complex(0, 0)};
    out.layers[0].up    = Amplitudes(steps[0].reflection * arriving);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const WaveMatrix down  = steps[j].down * arriving;
        out.layers[j + 1].down = Amplitudes(down);
        if (j + 2 == n)
            break;
        arriving             = ScaleRows(phases[j + 1], down);
        out.layers[j + 1].up = Amplitudes(steps[j + 1].reflection * arriving);
    }
    return out;
}

State LayeredStack::StateAt(const StackWaves& w, std::size_t layer, double dzUm) const
{
    const WaveMedium& m  = media_[layer];
    const Waves waves    = WavesAt(m, w.kappa);
    const LayerWaves& lw = w.layers[layer];
    // Distances from where each wave is referenced.
    const double fromTop    = layer == 0 ? dzUm - m.thicknessUm : dzUm;
    const double fromBottom = m.thicknessUm - dzUm;
    State s{};
    for (int i = 0; i < waves.count; ++i) {
        const Complex kz = waves.kz[i];
        s = Add(s, waves.down[i], lw.down[i] * std::exp(Complex(0, 1) * kz * fromTop));
        s = Add(s, waves.up[i], lw.up[i] * std::exp(Complex(0, 1) * kz * fromBottom));
    }
    return s;
}

EnergySplit LayeredStack::Energy(const StackWaves& w) const
{
    const Waves top       = WavesAt(media_.front(), w.kappa);
    const Waves bottom    = WavesAt(media_.back(), w.kappa);
    const double incident = Flux(top.down[0]);
    // A wave's flux alone is |A|² times a unit wave's: exactly 0 for an evanescent one.
    const auto alone = [](const State& wave, Complex amplitude) {
        return std::norm(amplitude) * Flux(wave);
    };
    const LayerWaves& last = w.layers.back();
    EnergySplit e;
    e.reflected    = -alone(top.up[0], w.Reflection()) / incident;
    e.longitudinal = alone(bottom.down[0], last.down[0]) / incident;
    if (bottom.count > 1)
        e.shear = alone(bottom.down[1], last.down[1]) / incident;
    return e;
}

} // namespace Kiv::Application::PlaneWaves
