#include "oracle/LiteralPropagate.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "beam/Metrics.h"
#include "companion/Fft.h"
#include "oracle/LiteralIntegration.h"

namespace Kiv::Application::Oracle {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Kiv::SignalProcess::Fft2D;
using Kiv::SignalProcess::IFft2D;

namespace {

constexpr double twoPi = 6.283185307179586;

double FrequencyIndex(int k, int n)
{
    const int half = n / 2;
    return k < half ? static_cast<double>(k) : static_cast<double>(half - (k - half));
}

double FoldedCoordinate(int k, int n)
{
    const double c = (n - 1) / 2.0;
    const double s = static_cast<double>(n / 2) - c;
    double u       = k + s;
    if (u >= c)
        u = c - (u - c);
    return u;
}

} // namespace

FieldPtr LiteralPropagate(const Simulation& sim, double lambda, double z, double,
                          const FieldPtr& sonicSource, double alpha)
{
    const int n = sonicSource->Width();
    if (z == 0)
        return sonicSource;

    auto spectrum   = std::make_shared<SimpleImageC>(Fft2D(*sonicSource));
    const double w  = sim.Params().Get(Input::FullWidth);
    const double p  = w / n;
    const double df = 1.0 / w;

    SimpleImageC transfer(n, n);
    for (int j = 0; j < n; ++j) {
        const double fy = df * FrequencyIndex(j, n);
        for (int i = 0; i < n; ++i) {
            const double fx = df * FrequencyIndex(i, n);
            const double q  = ((1 / (lambda * lambda)) - fx * fx) - fy * fy;
            if (q > 0) {
                const double phi = (twoPi * z) * std::sqrt(q);
                transfer(j, i)   = Complex(std::cos(phi), std::sin(phi));
            }
        }
    }

    if (sim.Params().Get(Flag::Attenuation)) {
        const double a       = sim.CalcAttenuationCoefficient(alpha);
        SimpleImageC impulse = IFft2D(std::move(transfer));
        for (int j = 0; j < n; ++j) {
            const double y = FoldedCoordinate(j, n) * p;
            for (int i = 0; i < n; ++i) {
                const double x    = FoldedCoordinate(i, n) * p;
                const double dist = std::sqrt((x * x + y * y) + z * z);
                impulse(j, i)     = std::exp(-a * dist) * impulse(j, i);
            }
        }
        transfer = Fft2D(impulse);
    }

    Complex* s       = spectrum->Data();
    const Complex* t = transfer.Data();
    for (std::size_t k = 0, length = spectrum->Length(); k < length; ++k)
        s[k] = s[k] * t[k];
    *spectrum = IFft2D(std::move(*spectrum));
    return spectrum;
}

namespace {

using LiteralPropagator = FieldPtr (*)(Simulation&, double, double, double, const FieldPtr&,
                                       double);

FieldPtr ByAngularSpectrum(Simulation& sim, double lambda, double z, double d2,
                           const FieldPtr& sonicSource, double alpha)
{
    return LiteralPropagate(sim, lambda, z, d2, sonicSource, alpha);
}

bool LiteralExecZWith(LiteralPropagator propagate, Simulation& sim, Worker& thread, double z,
                      const FieldPtr& sonicSource, double d2);

} // namespace

bool LiteralExecZ(Simulation& sim, Worker& thread, double z, const FieldPtr& sonicSource, double d2)
{
    return LiteralExecZWith(&ByAngularSpectrum, sim, thread, z, sonicSource, d2);
}

bool LiteralExecZByIntegration(Simulation& sim, Worker& thread, double z,
                               const FieldPtr& sonicSource, double d2)
{
    return LiteralExecZWith(&PropagateByNumericalIntegration, sim, thread, z, sonicSource, d2);
}

namespace {

bool LiteralExecZWith(LiteralPropagator propagate, Simulation& sim, Worker& thread, double z,
                      const FieldPtr& sonicSource, double d2)
{
    const LiveParameters& params = sim.Params();
    BeamState& results           = sim.Results();
    const double z1              = params.Get(Input::Z1);
    const bool beyond            = z > z1;
    FieldPtr propagated          = propagate(sim, params.Get(Input::Lambda1), beyond ? z1 : z, d2,
                                             sonicSource, params.Get(Input::Alpha1));
    if (auto admit = thread.Admit())
        results.SetPropagatedSonic(propagated);
    if (thread.WaitStop())
        return true;

    if (beyond) {
        auto atBoundary = std::make_shared<SimpleImageC>(*propagated);
        if (params.Get(Flag::Attenuation))
            sim.TransmitBorder(*atBoundary);
        double d2Boundary = 0.0;
        sim.LimitByCriticalAngle(*atBoundary, d2Boundary);
        propagated = propagate(sim, params.Get(Input::Lambda2), z - z1, d2Boundary, atBoundary,
                               params.Get(Input::Alpha2));
        if (auto admit = thread.Admit())
            results.SetPropagatedSonic(propagated);
        if (thread.WaitStop())
            return true;
    }

    std::atomic<double> threshold{0.0};
    const BeamInfo info = CalcPower(*propagated, params.Get(Input::BeamRange),
                                    params.Get(Input::FullWidth), threshold);
    {
        auto admit = thread.Admit();
        if (!admit)
            return true;
        results.powerThreshold.store(threshold.load());
    }
    thread.InvokeMain(Metrics{info});
    if (auto admit = thread.Admit())
        results.CopyToBeamProfile(*propagated);
    return false;
}

} // namespace

} // namespace Kiv::Application::Oracle
