#include "GlobalMatrixStack.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace Kiv::Application::Oracle {

using PlaneWaves::Complex;
using PlaneWaves::WaveMedium;
using PlaneWaves::Waves;

namespace {

// Where each layer's unknown amplitudes start: the coupling fluid has its reflected wave, the
// layers between have their down- and up-going waves, the last its down-going ones.
struct Unknowns
{
    std::vector<std::size_t> down, up;
    std::size_t count = 0;
};

Unknowns Index(const std::vector<Waves>& waves)
{
    const std::size_t n = waves.size();
    Unknowns u{std::vector<std::size_t>(n), std::vector<std::size_t>(n), 0};
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::size_t>(waves[i].count);
        if (i > 0) {
            u.down[i] = u.count;
            u.count += c;
        }
        if (i + 1 < n) {
            u.up[i] = u.count;
            u.count += c;
        }
    }
    return u;
}

std::vector<Complex> Solve(std::vector<std::vector<Complex>> a, std::vector<Complex> b)
{
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c]))
                p = r;
        if (a[p][c] == Complex(0, 0))
            throw std::runtime_error("singular global matrix");
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const Complex f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<Complex> x(n);
    for (std::size_t r = n; r-- > 0;) {
        Complex s = b[r];
        for (std::size_t k = r + 1; k < n; ++k)
            s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

} // namespace

PlaneWaves::StackWaves GlobalMatrixStack(const std::vector<WaveMedium>& media, double kappa)
{
    const std::size_t n = media.size();
    std::vector<Waves> waves;
    for (const WaveMedium& m : media)
        waves.push_back(PlaneWaves::WavesAt(m, kappa));
    const Unknowns u = Index(waves);
    // e^{i·kz·h} of each wave of each layer between the first and the last.
    const auto phase = [&](std::size_t i, int w) {
        return std::exp(Complex(0, 1) * waves[i].kz[w] * media[i].thicknessUm);
    };
    std::vector<std::vector<Complex>> a;
    std::vector<Complex> b;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const bool bothSolid = media[j].solid && media[j + 1].solid;
        const bool anySolid  = media[j].solid || media[j + 1].solid;
        // Welded solids hold ux, uz, σzz and σxz; a fluid on either side frees ux, and two
        // fluids also have no σxz to hold.
        std::vector<int> rows{1, 2};
        if (anySolid)
            rows.push_back(3);
        if (bothSolid)
            rows.push_back(0);
        for (int row : rows) {
            std::vector<Complex> eq(u.count);
            Complex rhs(0, 0);
            const Waves& wa = waves[j];
            const Waves& wb = waves[j + 1];
            for (int w = 0; w < wa.count; ++w) {
                if (j == 0)
                    rhs -= wa.down[w][row];
                else
                    eq[u.down[j] + w] += phase(j, w) * wa.down[w][row];
                eq[u.up[j] + w] += wa.up[w][row];
            }
            for (int w = 0; w < wb.count; ++w) {
                eq[u.down[j + 1] + w] -= wb.down[w][row];
                if (j + 2 < n)
                    eq[u.up[j + 1] + w] -= phase(j + 1, w) * wb.up[w][row];
            }
            a.push_back(std::move(eq));
            b.push_back(rhs);
        }
    }
    const std::vector<Complex> x = Solve(std::move(a), std::move(b));
    PlaneWaves::StackWaves out{kappa, std::vector<PlaneWaves::LayerWaves>(n)};
    out.layers[0].down[0] = 1;
    for (std::size_t i = 0; i < n; ++i)
        for (int w = 0; w < waves[i].count; ++w) {
            if (i > 0)
                out.layers[i].down[w] = x[u.down[i] + w];
            if (i + 1 < n)
                out.layers[i].up[w] = x[u.up[i] + w];
        }
    return out;
}

} // namespace Kiv::Application::Oracle
