#include "sim/RefinedKernel.h"

#include <cmath>

#include "companion/Fft.h"
#include "sim/Constants.h"

namespace Kiv::Application::Refined {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

bool KernelResolves(const PaddedGrid& g, double lambdaUm)
{
    return g.PitchUm() <= lambdaUm / 2;
}

SimpleImageC VelocitySpectrum(const SimpleImageC& sourceSpectrum, const PaddedGrid& g,
                              double lambdaUm, double attenuationPerUm)
{
    const int n     = g.n;
    const double k  = twoPi / lambdaUm;
    const double dk = twoPi * g.Df();
    SimpleImageC velocity(n, n);
    for (int my = 0; my < n; ++my)
        for (int mx = my; mx < n; ++mx) {
            const double kappa      = dk * std::sqrt(double(mx) * mx + double(my) * my);
            const Complex obliquity = AveragedObliquity(kappa, dk, k, attenuationPerUm);
            velocity(my, mx)        = sourceSpectrum(my, mx) / obliquity;
            velocity(mx, my)        = sourceSpectrum(mx, my) / obliquity;
        }
    return velocity;
}

SimpleImageC SpectrumOfWindow(const SimpleImageC& window, const PaddedGrid& g)
{
    const int n = g.n;
    SimpleImageC padded(2 * n, 2 * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            padded(y + n / 2, x + n / 2) = window(y, x);
    return SpectrumOfPadded(padded, g);
}

KernelTransfer::KernelTransfer(const PaddedGrid& g, int threads)
    : g_(g), threads_(threads), work_(2 * g.n, 2 * g.n)
{}

void KernelTransfer::Make(KernelOf kind, double zUm, double lambdaUm, double attenuationPerUm,
                          SimpleImageC& out)
{
    const int n        = g_.n;
    const int m        = 2 * n;
    const double pitch = g_.PitchUm();
    const Complex kc(twoPi / lambdaUm, attenuationPerUm);
    const Complex i(0, 1);
    const Complex velocityScale = -i * kc / twoPi;
    // The kernel is even in both axes about sample 0 of the padded grid (the distances between
    // two samples are whole pitches): rows 0 … N and their columns 0 … N fix it, and it is
    // symmetric in its two axes as well.
    for (int jy = 0; jy <= n; ++jy)
        for (int jx = jy; jx <= n; ++jx) {
            const double r =
                std::sqrt((double(jx) * jx + double(jy) * jy) * pitch * pitch + zUm * zUm);
            const Complex wave = std::exp(i * kc * r) / r;
            const Complex g    = kind == KernelOf::Velocity
                                     ? velocityScale * wave
                                     : zUm / (twoPi * r * r) * (1.0 - i * kc * r) * wave;
            work_(jy, jx) = work_(jx, jy) = g;
        }
    for (int jy = 0; jy <= n; ++jy)
        for (int jx = 1; jx < n; ++jx)
            work_(jy, m - jx) = work_(jy, jx);
    // An even grid's forward and inverse transforms are the same.
    Kiv::SignalProcess::IFft2DEvenUnscaledInPlace(work_, threads_);
    if (out.Width() != n || out.Height() != n)
        out = SimpleImageC(n, n);
    const double area = pitch * pitch;
    for (int my = 0; my < n; ++my)
        for (int mx = 0; mx < n; ++mx)
            out(my, mx) = area * work_(my, mx);
}

} // namespace Kiv::Application::Refined
