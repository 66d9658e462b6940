#include "sim/ElasticWaves.h"

#include <cassert>
#include <cmath>
#include <optional>
#include <utility>

#include "sim/Constants.h"
#include "sim/RefinedModel.h"

namespace Kiv::Application::PlaneWaves {

namespace {

// kz of a wave of wavenumber k: the refined model's branch, so that a fluid layer here has the
// refined model's vertical wavenumbers bit for bit.
Complex Vertical(double kappa, Complex k)
{
    return Refined::Kz(kappa * kappa, k.real(), k.imag());
}

// Rows of the state that a boundary holds continuous: uz and σzz always; σxz when either side
// is a solid (a fluid's is zero, so across a fluid–solid boundary this is the solid's free
// shear); ux only when both are.
std::vector<int> ConditionRows(bool solidAbove, bool solidBelow)
{
    if (solidAbove && solidBelow)
        return {0, 1, 2, 3};
    if (solidAbove || solidBelow)
        return {1, 2, 3};
    return {1, 2};
}

// Solves a·x = b in place for up to 4 unknowns and 4 right-hand sides by Gaussian elimination
// with partial pivoting; false when a pivot is zero.
using Augmented = std::array<std::array<Complex, 8>, 4>;

bool SolveInPlace(Augmented& m, int n, int rhs)
{
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (m[pivot][c] == Complex(0, 0))
            return false;
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const Complex f = m[r][c] / m[c][c];
            for (int k = c; k < n + rhs; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int r = 0; r < n; ++r)
        for (int k = n; k < n + rhs; ++k)
            m[r][k] /= m[r][r];
    return true;
}

std::optional<Boundary> SolveBoundary(const Waves& wa, const Waves& wb, bool solidA, bool solidB)
{
    const std::vector<int> rows = ConditionRows(solidA, solidB);
    const int na = wa.count, nb = wb.count, n = na + nb;
    assert(static_cast<int>(rows.size()) == n);
    // Unknowns: the waves leaving the boundary, up into the layer above and down into the one
    // below. Right-hand sides: a unit wave arriving from above (na of them), then from below.
    Augmented m{};
    for (int i = 0; i < n; ++i) {
        const int row = rows[static_cast<std::size_t>(i)];
        for (int r = 0; r < na; ++r)
            m[i][r] = wa.up[r][row];
        for (int t = 0; t < nb; ++t)
            m[i][na + t] = -wb.down[t][row];
        for (int s = 0; s < na; ++s)
            m[i][n + s] = -wa.down[s][row];
        for (int s = 0; s < nb; ++s)
            m[i][n + na + s] = wb.up[s][row];
    }
    if (!SolveInPlace(m, n, n))
        return std::nullopt;
    Boundary b{{na, na}, {nb, na}, {nb, nb}, {na, nb}};
    for (int s = 0; s < na; ++s) {
        for (int r = 0; r < na; ++r)
            b.rd(r, s) = m[r][n + s];
        for (int t = 0; t < nb; ++t)
            b.td(t, s) = m[na + t][n + s];
    }
    for (int s = 0; s < nb; ++s) {
        for (int t = 0; t < na; ++t)
            b.tu(t, s) = m[t][n + na + s];
        for (int r = 0; r < nb; ++r)
            b.ru(r, s) = m[na + r][n + na + s];
    }
    return b;
}

} // namespace

bool WaveMedium::SameMaterial(const WaveMedium& o) const
{
    return solid == o.solid && kL == o.kL && kS == o.kS && zL == o.zL && zS == o.zS;
}

WaveMedium WaveMediumOf(const Layer& layer, double attenuationLPerUm, double attenuationSPerUm)
{
    WaveMedium m;
    m.solid       = layer.IsSolid();
    m.thicknessUm = layer.thicknessUm;
    // ρ·ω = R·k of the longitudinal wave without loss; each wave's impedance is ρ·ω/k.
    const double k0   = twoPi / layer.lambdaUm;
    const double rhoW = layer.impedance * k0;
    m.kL              = Complex(k0, attenuationLPerUm);
    m.zL              = attenuationLPerUm > 0 ? rhoW / m.kL : Complex(layer.impedance, 0);
    if (m.solid) {
        m.kS = Complex(twoPi / layer.lambdaShearUm, attenuationSPerUm);
        m.zS = rhoW / m.kS;
    }
    return m;
}

std::vector<WaveMedium> WaveMediaOf(const Media& media, const Parameters& p)
{
    const bool attenuates = p.Get(Flag::Attenuation);
    std::vector<WaveMedium> out;
    out.reserve(media.size());
    for (const Layer& layer : media)
        out.push_back(WaveMediumOf(layer, attenuates ? p.AttenuationPerUm(layer.alpha) : 0,
                                   attenuates ? p.AttenuationPerUm(layer.alphaShear) : 0));
    return out;
}

double Flux(const State& s)
{
    return (s[2] * std::conj(s[1]) + s[3] * std::conj(s[0])).real();
}

Waves WavesAt(const WaveMedium& m, double kappa)
{
    Waves w;
    const Complex kL = m.kL, sqL = std::sqrt(m.zL), a = Vertical(kappa, kL);
    w.kz[0] = a;
    if (!m.solid) {
        w.down[0] = {kappa / kL / sqL, a / kL / sqL, sqL, 0};
        w.up[0]   = {kappa / kL / sqL, -a / kL / sqL, sqL, 0};
        return w;
    }
    w.count          = 2;
    const Complex kS = m.kS, sqS = std::sqrt(m.zS), b = Vertical(kappa, kS);
    const Complex kS2  = kS * kS;
    const Complex sLzz = sqL * (1.0 - 2 * kappa * kappa / kS2);
    const Complex sLxz = sqL * 2.0 * kappa * a / kS2;
    const Complex sSzz = sqS * 2.0 * kappa * b / kS2;
    const Complex sSxz = sqS * (kappa * kappa - b * b) / kS2;
    w.kz[1]            = b;
    // Longitudinal: displacement along the wave vector (κ, ±kz)/k; shear: across it,
    // (∓kz, κ)/k.
    w.down[0] = {kappa / kL / sqL, a / kL / sqL, sLzz, sLxz};
    w.up[0]   = {kappa / kL / sqL, -a / kL / sqL, sLzz, -sLxz};
    w.down[1] = {-b / kS / sqS, kappa / kS / sqS, sSzz, sSxz};
    w.up[1]   = {b / kS / sqS, kappa / kS / sqS, -sSzz, sSxz};
    return w;
}

WaveMatrix Identity(int n)
{
    WaveMatrix m{n, n, {}};
    for (int i = 0; i < n; ++i)
        m(i, i) = 1;
    return m;
}

WaveMatrix operator*(const WaveMatrix& a, const WaveMatrix& b)
{
    assert(a.cols == b.rows);
    WaveMatrix m{a.rows, b.cols, {}};
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < b.cols; ++c)
            for (int k = 0; k < a.cols; ++k)
                m(r, c) += a(r, k) * b(k, c);
    return m;
}

WaveMatrix operator+(const WaveMatrix& a, const WaveMatrix& b)
{
    assert(a.rows == b.rows && a.cols == b.cols);
    WaveMatrix m = a;
    for (std::size_t i = 0; i < m.v.size(); ++i)
        m.v[i] += b.v[i];
    return m;
}

WaveMatrix operator-(const WaveMatrix& a, const WaveMatrix& b)
{
    assert(a.rows == b.rows && a.cols == b.cols);
    WaveMatrix m = a;
    for (std::size_t i = 0; i < m.v.size(); ++i)
        m.v[i] -= b.v[i];
    return m;
}

WaveMatrix Inverse(const WaveMatrix& a)
{
    assert(a.rows == a.cols);
    if (a.rows == 1)
        return {1, 1, {1.0 / a(0, 0)}};
    const Complex det = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    return {2, 2, {a(1, 1) / det, -a(0, 1) / det, -a(1, 0) / det, a(0, 0) / det}};
}

WaveMatrix ScaleRows(const std::array<Complex, 2>& d, WaveMatrix a)
{
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c)
            a(r, c) *= d[r];
    return a;
}

WaveMatrix ScaleCols(WaveMatrix a, const std::array<Complex, 2>& d)
{
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c)
            a(r, c) *= d[c];
    return a;
}

Boundary BoundaryAt(const WaveMedium& above, const Waves& wa, const WaveMedium& below,
                    const Waves& wb, double kappa)
{
    if (above.SameMaterial(below))
        return {{wa.count, wa.count, {}},
                Identity(wa.count),
                {wa.count, wa.count, {}},
                Identity(wa.count)};
    if (auto b = SolveBoundary(wa, wb, above.solid, below.solid))
        return *b;
    const double nearby = kappa * (1 - 1e-9);
    return *SolveBoundary(WavesAt(above, nearby), WavesAt(below, nearby), above.solid, below.solid);
}

} // namespace Kiv::Application::PlaneWaves
