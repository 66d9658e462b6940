#include "sim/NumericalIntegration.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "companion/General.h"
#include "sim/CurvedSource.h"
#include "sim/Simulation.h"

namespace Kiv::Application {

using Kiv::Common::KivWorker;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImage;
using Kiv::Image::SimpleImageC;
namespace General = Kiv::Common::General;

namespace {

constexpr double twoPi = 6.283185307179586;

// One sample's share of the first Rayleigh–Sommerfeld integral at distance r, axial distance
// axial: A·(Z/r²)·(1/(2π·r) + 1/(i·λ))·e^{i·k·r}, with 1/(i·λ) = −i/λ, times e^{−a·r} while
// attenuation is on (a = 0 otherwise). Written out in real parts: std::complex products go
// through the slow inf/NaN-checking path.
struct Kernel
{
    double lambda;
    double k;
    double a;
    bool attenuate;

    Complex Term(Complex amplitude, double axial, double r) const
    {
        const double scale = axial / (r * r) * (attenuate ? std::exp(-a * r) : 1.0);
        const double gRe   = 1 / (twoPi * r);
        const double gIm   = -1 / lambda;
        const double cosKr = std::cos(k * r);
        const double sinKr = std::sin(k * r);
        const double wRe   = scale * (gRe * cosKr - gIm * sinKr);
        const double wIm   = scale * (gRe * sinKr + gIm * cosKr);
        return {amplitude.real() * wRe - amplitude.imag() * wIm,
                amplitude.real() * wIm + amplitude.imag() * wRe};
    }
};

} // namespace

IntegrationBox IntegrationBoxOf(double c, double d2, int length)
{
    // Clamped in double before converting, so a huge (or NaN) d2 gives the whole grid rather
    // than an overflowing conversion.
    IntegrationBox box{0, length - 1};
    const double lo = c - d2;
    if (lo >= length)
        box.lo = length;
    else if (lo > 0)
        box.lo = static_cast<int>(std::trunc(lo));
    const double hi = c + d2;
    if (hi < -1)
        box.hi = -1;
    else if (hi < length - 1)
        box.hi = static_cast<int>(std::trunc(hi)) + 1;
    if (box.hi > length - 1)
        box.hi = length - 1;
    return box;
}

void FillRadially(SimpleImageC& grid, const std::vector<Complex>& line)
{
    const int n    = grid.Width();
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double rr = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            int i           = General::Round(c - rr);
            if (i < 0)
                i = 0;
            grid(y, x) = line[i];
        }
    }
}

FieldPtr Simulation::PropagateByNumericalIntegration(double lambda, double z, double d2,
                                                     const FieldPtr& sonicSource, double alpha,
                                                     const KivWorker* stopPoll) const
{
    const int n = sonicSource->Width();
    if (z == 0)
        return sonicSource;
    const int length = results_.ProfileLength();
    if (sonicSource->Height() != n || length != n)
        throw std::invalid_argument("numerical integration needs an N×N grid and a profile of N");

    const double p = params_.Get(Input::FullWidth) / n;
    const double c = (n - 1) / 2.0;
    std::vector<Complex> line(length);
    const IntegrationBox box = IntegrationBoxOf(c, d2, length);
    const Kernel kernel{lambda, twoPi / lambda, CalcAttenuationCoefficient(alpha),
                        params_.Get(Flag::Attenuation)};

    const Complex* source = sonicSource->Data();
    for (int x = 0; x < (length + 1) / 2; ++x) {
        // Stop is felt within one observation point; the caller discards an unfinished field.
        if (stopPoll && stopPoll->IsStopRequested())
            break;
        Complex sum(0, 0);
        for (int sy = box.lo; sy <= box.hi; ++sy) {
            const double dy = (sy - c) * p;
            for (int sx = box.lo; sx <= box.hi; ++sx) {
                const Complex s = source[std::size_t(sy) * n + sx];
                if (s.real() == 0 && s.imag() == 0)
                    continue;
                const double dx = static_cast<double>(x - sx) * p;
                const double r  = std::sqrt(dx * dx + dy * dy + z * z);
                sum += kernel.Term(s, z, r);
            }
        }
        line[x] = sum * (p * p);
    }

    auto result = std::make_shared<SimpleImageC>(n, n);
    FillRadially(*result, line);
    return result;
}

FieldPtr Simulation::MakeCurvatureTransducerSonicByNumericalIntegration(KivWorker& thread,
                                                                        bool& stopped, double& d2)
{
    const Parameters prm = params_.Snapshot();
    const int n          = prm.N();
    thread.InvokeMain(static_cast<std::uint32_t>(n / 2));

    const double p = prm.P();
    std::vector<Complex> line(n);
    auto result    = std::make_shared<SimpleImageC>(n, n);
    const double c = prm.C();
    d2             = prm.D2();

    const SimpleImage heights = MakeCapHeights(prm).table;
    if (thread.WaitStop()) {
        stopped = true;
        return nullptr;
    }

    const double lambda1 = prm.Get(Input::Lambda1);
    const Kernel kernel{lambda1, twoPi / lambda1,
                        CalcAttenuationCoefficient(prm.Get(Input::Alpha1)),
                        prm.Get(Flag::Attenuation)};
    const double area = p * p;
    std::vector<double> magnitudes(n);
    for (int col = 0; col < n / 2; ++col) {
        Complex sum(0, 0);
        for (int sy = 0; sy < n; ++sy) {
            const double dy = (sy - c) * p;
            for (int sx = 0; sx < n; ++sx) {
                const double h = heights(sy, sx);
                if (h < 0)
                    continue;
                const double dx = static_cast<double>(col - sx) * p;
                const double r  = std::sqrt(dx * dx + dy * dy + h * h);
                sum += area * kernel.Term(Complex(initialAmplitude, 0), h, r);
            }
        }
        line[col] = sum;

        if (thread.WaitStop()) {
            stopped = true;
            return nullptr;
        }
        for (int i = 0; i < n; ++i)
            magnitudes[i] = std::abs(line[i]);
        {
            auto admitted = thread.Admit();
            if (!admitted.owns_lock()) {
                stopped = true;
                return nullptr;
            }
            results_.StoreProfile(magnitudes);
        }
        thread.InvokeMain(static_cast<std::int32_t>(col + 1));
    }

    FillRadially(*result, line);
    Complex* samples = result->Data();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) > d2)
                samples[std::size_t(y) * n + x] = 0;
    if (thread.WaitStop()) {
        stopped = true;
        return nullptr;
    }
    return result;
}

} // namespace Kiv::Application
