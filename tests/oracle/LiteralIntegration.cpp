#include "oracle/LiteralIntegration.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sim/CurvedSource.h"
#include "sim/NumericalIntegration.h"

namespace Kiv::Application::Oracle {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImage;
using Kiv::Image::SimpleImageC;

namespace {

constexpr double twoPi = 6.283185307179586;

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

FieldPtr PropagateByNumericalIntegration(Simulation& sim, double lambda, double z, double d2,
                                         const FieldPtr& sonicSource, double alpha)
{
    const int n = sonicSource->Width();
    if (z == 0)
        return sonicSource;
    const int length = sim.Results().ProfileLength();
    if (sonicSource->Height() != n || length != n)
        throw std::invalid_argument("numerical integration needs an N×N grid and a profile of N");

    const double p = sim.Params().Get(Input::FullWidth) / n;
    const double c = (n - 1) / 2.0;
    std::vector<Complex> line(length);
    const IntegrationBox box = IntegrationBoxOf(c, d2, length);
    const Kernel kernel{lambda, twoPi / lambda, sim.CalcAttenuationCoefficient(alpha),
                        sim.Params().Get(Flag::Attenuation)};

    const Complex* source = sonicSource->Data();
    for (int x = 0; x < (length + 1) / 2; ++x) {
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

FieldPtr MakeCurvatureTransducerSonicByNumericalIntegration(Simulation& sim, Worker& thread,
                                                            bool& stopped, double& d2)
{
    const Parameters prm = sim.Params().Snapshot();
    const int n          = prm.N();
    thread.InvokeMain(StepCount{static_cast<std::uint32_t>(n / 2)});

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
                        sim.CalcAttenuationCoefficient(prm.Get(Input::Alpha1)),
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
                sum += area * kernel.Term(Complex(Simulation::initialAmplitude, 0), h, r);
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
            sim.Results().StoreProfile(magnitudes);
        }
        thread.InvokeMain(StepDone{col + 1});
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

} // namespace Kiv::Application::Oracle
