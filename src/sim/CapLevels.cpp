#include "sim/CapLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "companion/Fft.h"
#include "sim/Constants.h"
#include "sim/IntegrationVectorMath.h"
#include "sim/VectorClones.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;

namespace {

// Level contributions of one octant row: C = Σ_s v_s·u_s[kx] into spectrum, then D = C·T added
// to the accumulator and to the row sums g. Returns the part of g[ky] from kx > ky.
VELMARIS_VECTOR_CLONES void AccumulateOctantRow(const double* __restrict spectrum,
                                                const double* __restrict cosPhase,
                                                const double* __restrict sinPhase,
                                                double* __restrict sumRe, double* __restrict sumIm,
                                                double* __restrict gRe, double* __restrict gIm,
                                                const double* __restrict weight, double weightRow,
                                                int count, double& rowRe, double& rowIm)
{
    double re = 0, im = 0;
#pragma omp simd reduction(+ : re, im)
    for (int i = 0; i < count; ++i) {
        const double dRe = spectrum[i] * cosPhase[i];
        const double dIm = spectrum[i] * sinPhase[i];
        sumRe[i] += dRe;
        sumIm[i] += dIm;
        gRe[i] += weightRow * dRe;
        gIm[i] += weightRow * dIm;
        re += weight[i] * dRe;
        im += weight[i] * dIm;
    }
    // The diagonal element counts once, already through gRe[0].
    rowRe = re - weight[0] * (spectrum[0] * cosPhase[0]);
    rowIm = im - weight[0] * (spectrum[0] * sinPhase[0]);
}

VELMARIS_VECTOR_CLONES void AddScaledRow(double* __restrict spectrum, const double* __restrict u,
                                         double v, int count)
{
    for (int i = 0; i < count; ++i)
        spectrum[i] += v * u[i];
}

VELMARIS_VECTOR_CLONES void CosineRow(const double* __restrict rowCos, const double* __restrict gRe,
                                      const double* __restrict gIm, int count, double& re,
                                      double& im)
{
    double sRe = 0, sIm = 0;
#pragma omp simd reduction(+ : sRe, sIm)
    for (int k = 0; k < count; ++k) {
        sRe += rowCos[k] * gRe[k];
        sIm += rowCos[k] * gIm[k];
    }
    re = sRe;
    im = sIm;
}

} // namespace

CapLevelSum::CapLevelSum(int n, double fullWidthUm, double lambda, const LevelMap& map,
                         int levelCount)
    : n_(n), half_(n / 2)
{
    const int h = half_;
    phaseCos_.resize(2 * n);
    phaseSin_.resize(2 * n);
    for (int m = 0; m < 2 * n; ++m) {
        phaseCos_[m] = std::cos(pi * m / n);
        phaseSin_[m] = std::sin(pi * m / n);
    }
    // Angles reduced exactly in integers, so large k·(2i + 1) lose nothing.
    cosTable_.resize(std::size_t(h) * h);
    rowCos_.resize(std::size_t(h) * h);
    const double inverseCount = 1.0 / (double(n) * n);
    for (int i = 0; i < h; ++i)
        for (int k = 0; k < h; ++k) {
            const double v = phaseCos_[(std::int64_t(k) * (2 * i + 1)) % (2 * n)];
            cosTable_[std::size_t(i) * h + k] = v;
            rowCos_[std::size_t(i) * h + k]   = (k == 0 ? 1.0 : 2.0) * v * inverseCount;
        }
    rowWeight_.resize(h);
    for (int k = 0; k < h; ++k)
        rowWeight_[k] = (k == 0 ? 1.0 : 2.0) * cosTable_[k];

    // The transfer function's square roots as the propagator evaluates them, fx along columns.
    const double df = 1.0 / fullWidthUm;
    rowStart_.resize(h);
    rowLength_.resize(h);
    for (int ky = 0; ky < h; ++ky) {
        rowStart_[ky]   = sqrtQ_.size();
        const double fy = df * static_cast<double>(ky);
        for (int kx = ky; kx < h; ++kx) {
            const double fx = df * static_cast<double>(kx);
            const double q  = ((1 / (lambda * lambda)) - fx * fx) - fy * fy;
            if (!(q > 0))
                break; // q falls along the row: the rest is evanescent too
            sqrtQ_.push_back(std::sqrt(q));
        }
        rowLength_[ky] = static_cast<int>(sqrtQ_.size() - rowStart_[ky]);
    }

    LevelSamples samples = QuadrantSamplesByLevel(map, levelCount);
    levelStart_          = std::move(samples.start);
    sampleA_             = std::move(samples.a);
    sampleB_             = std::move(samples.b);
}

CapLevelSum::Part CapLevelSum::MakePart() const
{
    const std::size_t h = half_;
    Part part;
    part.sumRe.assign(sqrtQ_.size(), 0.0);
    part.sumIm.assign(sqrtQ_.size(), 0.0);
    part.rowRe.assign(h, 0.0);
    part.rowIm.assign(h, 0.0);
    part.gRe.assign(h, 0.0);
    part.gIm.assign(h, 0.0);
    for (auto* v : {&part.phase, &part.sinPhase, &part.cosPhase, &part.spectrum})
        v->assign(h, 0.0);
    return part;
}

void CapLevelSum::AddLevel(int l, double heightUm, Part& part) const
{
    const int h           = half_;
    const double phiScale = twoPi * heightUm;
    const double amp4     = 4 * initialAmplitude;
    std::fill(part.gRe.begin(), part.gRe.end(), 0.0);
    std::fill(part.gIm.begin(), part.gIm.end(), 0.0);
    for (int ky = 0; ky < h; ++ky) {
        const int count = rowLength_[ky];
        if (count == 0)
            continue;
        const std::size_t base = rowStart_[ky];
        for (int i = 0; i < count; ++i)
            part.phase[i] = phiScale * sqrtQ_[base + i];
        SinCosArray(part.phase.data(), part.sinPhase.data(), part.cosPhase.data(), count);

        std::fill_n(part.spectrum.begin(), count, 0.0);
        for (int s = levelStart_[l]; s < levelStart_[l + 1]; ++s) {
            const double v = amp4 * cosTable_[std::size_t(sampleB_[s]) * h + ky];
            AddScaledRow(part.spectrum.data(), cosTable_.data() + std::size_t(sampleA_[s]) * h + ky,
                         v, count);
        }
        double rowRe = 0, rowIm = 0;
        AccumulateOctantRow(part.spectrum.data(), part.cosPhase.data(), part.sinPhase.data(),
                            part.sumRe.data() + base, part.sumIm.data() + base,
                            part.gRe.data() + ky, part.gIm.data() + ky, rowWeight_.data() + ky,
                            rowWeight_[ky], count, rowRe, rowIm);
        part.gRe[ky] += rowRe;
        part.gIm[ky] += rowIm;
    }
    for (int i = 0; i < h; ++i)
        CosineRow(rowCos_.data() + std::size_t(i) * h, part.gRe.data(), part.gIm.data(), h,
                  part.rowRe[i], part.rowIm[i]);
}

SimpleImageC CapLevelSum::Field(const Part& a, const Part& b) const
{
    const int n = n_, h = half_;
    // Index K stands for ±k: k = K below N/2, N − K above (odd, so the sign flips), none at N/2.
    std::vector<int> fold(n), sign(n), turn(n);
    for (int k = 0; k < n; ++k) {
        fold[k] = k < h ? k : n - k;
        sign[k] = k < h ? 1 : (k == h ? 0 : -1);
        // The phase e^{−2πi·K·c/N} with c = (N − 1)/2 is e^{−iπ·m/N}, m = K·(N − 1) mod 2N.
        turn[k] = static_cast<int>((std::int64_t(k) * (n - 1)) % (2 * n));
    }
    SimpleImageC field(n, n);
    for (int ky = 0; ky < n; ++ky) {
        for (int kx = 0; kx < n; ++kx) {
            const int s = sign[kx] * sign[ky];
            if (s == 0)
                continue;
            const int hi = std::max(fold[kx], fold[ky]);
            const int lo = std::min(fold[kx], fold[ky]);
            if (hi - lo >= rowLength_[lo])
                continue;
            const std::size_t at = rowStart_[lo] + (hi - lo);
            const double re      = s * (a.sumRe[at] + b.sumRe[at]);
            const double im      = s * (a.sumIm[at] + b.sumIm[at]);
            const int m          = (turn[kx] + turn[ky]) % (2 * n);
            const double pc = phaseCos_[m], ps = -phaseSin_[m];
            field(ky, kx) = {re * pc - im * ps, re * ps + im * pc};
        }
    }
    Kiv::SignalProcess::IFft2DInPlace(field);
    return field;
}

} // namespace Kiv::Application
