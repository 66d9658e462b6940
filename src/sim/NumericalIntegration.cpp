#include "sim/NumericalIntegration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "companion/General.h"
#include "companion/SideBySide.h"
#include "sim/Constants.h"
#include "sim/CurvedSource.h"
#include "sim/IntegrationVectorMath.h"
#include "sim/Media.h"
#include "sim/Propagators.h"
#include "sim/Sources.h"
#include "sim/VectorClones.h"

namespace Kiv::Application {

using Kiv::Common::SideBySide;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImage;
using Kiv::Image::SimpleImageC;
namespace General = Kiv::Common::General;

namespace {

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

// sum[x] += s·w[x] for x < count, each product and sum written exactly as Kernel::Term and
// complex addition write them, so the vectorised loop adds the same bits in the same order.
VELMARIS_VECTOR_CLONES void AddScaledKernel(double* __restrict sumRe, double* __restrict sumIm,
                                            const double* __restrict wRe,
                                            const double* __restrict wIm, double sRe, double sIm,
                                            int count)
{
    for (int x = 0; x < count; ++x) {
        sumRe[x] += sRe * wRe[x] - sIm * wIm[x];
        sumIm[x] += sRe * wIm[x] + sIm * wRe[x];
    }
}

// Four samples at once: for each x the four products are added one after another, as four
// calls of AddScaledKernel would add them, with one pass over sum.
VELMARIS_VECTOR_CLONES void AddScaledKernel4(double* __restrict sumRe, double* __restrict sumIm,
                                             const double* const* wRe, const double* const* wIm,
                                             const double* sRe, const double* sIm, int count)
{
    const double* __restrict r0 = wRe[0], * __restrict r1 = wRe[1], * __restrict r2 = wRe[2], * __restrict r3 = wRe[3];
    const double* __restrict i0 = wIm[0], * __restrict i1 = wIm[1], * __restrict i2 = wIm[2], * __restrict i3 = wIm[3];
    for (int x = 0; x < count; ++x) {
        double re = sumRe[x], im = sumIm[x];
        re += sRe[0] * r0[x] - sIm[0] * i0[x];
        im += sRe[0] * i0[x] + sIm[0] * r0[x];
        re += sRe[1] * r1[x] - sIm[1] * i1[x];
        im += sRe[1] * i1[x] + sIm[1] * r1[x];
        re += sRe[2] * r2[x] - sIm[2] * i2[x];
        im += sRe[2] * i2[x] + sIm[2] * r2[x];
        re += sRe[3] * r3[x] - sIm[3] * i3[x];
        im += sRe[3] * i3[x] + sIm[3] * r3[x];
        sumRe[x] = re;
        sumIm[x] = im;
    }
}

// The samples of the cap in the rows above the centre: each stands for itself and its mirror
// row, whose height and squared row offset are bit-identical.
struct CapSamples
{
    std::vector<int> column;
    std::vector<double> height;
    std::vector<double> rowOffset2; // dy·dy in µm²
};

CapSamples UpperCapSamples(const SimpleImage& heights, double c, double p)
{
    CapSamples cap;
    const int n = heights.Width();
    for (int sy = 0; sy < n / 2; ++sy) {
        const double dy = (sy - c) * p;
        for (int sx = 0; sx < n; ++sx) {
            if (heights(sy, sx) < 0)
                continue;
            cap.column.push_back(sx);
            cap.height.push_back(heights(sy, sx));
            cap.rowOffset2.push_back(dy * dy);
        }
    }
    return cap;
}

// Σ over the given cap samples of p²·Kernel::Term(100, h, r) at column col, vectorised in
// blocks: the same per-term expressions, summed in another order.
Complex SumCapColumn(const CapSamples& cap, std::size_t first, std::size_t last, int col, double p,
                     const Kernel& kernel, double amplitude)
{
    constexpr int block = 256;
    alignas(64) double r[block], kr[block], sinKr[block], cosKr[block], damp[block];
    const double area = p * p;
    const double gIm  = -1 / kernel.lambda;
    double sumRe = 0, sumIm = 0;
    for (std::size_t b = first; b < last; b += block) {
        const int count   = static_cast<int>(std::min<std::size_t>(block, last - b));
        const int* sx     = cap.column.data() + b;
        const double* h   = cap.height.data() + b;
        const double* dy2 = cap.rowOffset2.data() + b;
        for (int i = 0; i < count; ++i) {
            const double dx = static_cast<double>(col - sx[i]) * p;
            r[i]            = std::sqrt(dx * dx + dy2[i] + h[i] * h[i]);
            kr[i]           = kernel.k * r[i];
            damp[i]         = -kernel.a * r[i];
        }
        SinCosArray(kr, sinKr, cosKr, count);
        if (kernel.attenuate)
            ExpArray(damp, damp, count);
#pragma omp simd reduction(+ : sumRe, sumIm)
        for (int i = 0; i < count; ++i) {
            const double scale = h[i] / (r[i] * r[i]) * (kernel.attenuate ? damp[i] : 1.0);
            const double gRe   = 1 / (twoPi * r[i]);
            const double wRe   = scale * (gRe * cosKr[i] - gIm * sinKr[i]);
            const double wIm   = scale * (gRe * sinKr[i] + gIm * cosKr[i]);
            sumRe += area * (amplitude * wRe);
            sumIm += area * (amplitude * wIm);
        }
    }
    return {sumRe, sumIm};
}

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
    // The entry depends on (x − c)² + (y − c)² only, the same bits for the four mirror images:
    // each is worked out once, in the quadrant, and written four times.
    const int n    = grid.Width();
    const double c = (n - 1) / 2.0;
    for (int y = 0; y < (n + 1) / 2; ++y) {
        for (int x = 0; x < (n + 1) / 2; ++x) {
            const double rr = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
            int i           = General::Round(c - rr);
            if (i < 0)
                i = 0;
            grid(y, x) = grid(y, n - 1 - x) = grid(n - 1 - y, x) = grid(n - 1 - y, n - 1 - x) =
                line[i];
        }
    }
}

IntegrationLeg::IntegrationLeg(FieldPtr source, double d2, double pixelUm, bool pairMirrorRows)
    : source_(std::move(source)), n_(source_->Width()), p_(pixelUm), c_((n_ - 1) / 2.0),
      half_((n_ + 1) / 2), box_(IntegrationBoxOf(c_, d2, n_)),
      helper_(std::make_unique<SideBySide>())
{
    if (source_->Height() != n_)
        throw std::invalid_argument("numerical integration needs an N×N grid");
    if (box_.lo > box_.hi)
        return;
    const int n = n_;
    // The kernel of one leg depends only on the source row and the column offset x − sx, so it
    // is tabulated once per depth: w(sy, d) for d = x − sx from −hi to half − 1 − lo. Mirror
    // rows sy and N − 1 − sy have bit-identical squared offsets and share a table row.
    dMin_ = -box_.hi;
    dMax_ = half_ - 1 - box_.lo;
    span_ = std::max(dMax_, -dMin_) - dMin_ + 1; // room for the positive twins too
    tableRow_.assign(n, -1);
    for (int sy = box_.lo; sy <= box_.hi; ++sy) {
        const int key = std::min(sy, n - 1 - sy);
        if (tableRow_[key] < 0) {
            tableRow_[key] = static_cast<int>(rowKey_.size());
            rowKey_.push_back(key);
        }
        tableRow_[sy] = tableRow_[key];
    }
    // Only the offsets that a nonzero sample of the row or its mirror needs are evaluated.
    needMin_.assign(rowKey_.size(), dMax_ + 1);
    needMax_.assign(rowKey_.size(), dMin_ - 1);
    const Complex* samples = source_->Data();
    for (int sy = box_.lo; sy <= box_.hi; ++sy)
        for (int sx = box_.lo; sx <= box_.hi; ++sx) {
            const Complex s = samples[std::size_t(sy) * n + sx];
            if (s.real() == 0 && s.imag() == 0)
                continue;
            const int row = tableRow_[sy];
            needMin_[row] = std::min(needMin_[row], -sx);
            needMax_[row] = std::max(needMax_[row], half_ - 1 - sx);
        }
    wRe_.resize(rowKey_.size() * span_);
    wIm_.resize(rowKey_.size() * span_);

    // Each thread sums its own half of the observation points: x0 … x1 − 1. The table entries
    // w(sy, x − sx) for those x lie side by side from a place fixed by the sample alone, so the
    // samples' places and values are listed once, row after row in the literal order. Paired,
    // a row and its mirror row, which share their table row, are listed once as their sum.
    const auto inBox = [this](int y) { return y >= box_.lo && y <= box_.hi; };
    for (int part = 0; part < 2; ++part) {
        const int x0 = part == 0 ? 0 : half_ / 2;
        Terms& terms = terms_[part];
        terms.rowEnd.clear();
        for (int sy = box_.lo; sy <= box_.hi; ++sy) {
            const int mirror = n - 1 - sy;
            const bool pair  = pairMirrorRows && mirror != sy && inBox(mirror);
            if (pair && mirror < sy)
                continue; // listed with its mirror
            const std::size_t row = std::size_t(tableRow_[sy]) * span_;
            for (int sx = box_.lo; sx <= box_.hi; ++sx) {
                Complex s = samples[std::size_t(sy) * n + sx];
                if (pair) {
                    const Complex m = samples[std::size_t(mirror) * n + sx];
                    s               = Complex(s.real() + m.real(), s.imag() + m.imag());
                }
                if (s.real() == 0 && s.imag() == 0)
                    continue;
                const std::size_t at = row + (x0 - sx - dMin_);
                terms.re.push_back(wRe_.data() + at);
                terms.im.push_back(wIm_.data() + at);
                terms.sRe.push_back(s.real());
                terms.sIm.push_back(s.imag());
            }
            terms.rowEnd.push_back(terms.re.size());
        }
    }

    // The line entry of every sample of the upper-left quadrant, as FillRadially picks it.
    const int q = (n + 1) / 2;
    lineIndex_.resize(std::size_t(q) * q);
    for (int y = 0; y < q; ++y)
        for (int x = 0; x < q; ++x) {
            const double rr = std::sqrt((x - c_) * (x - c_) + (y - c_) * (y - c_));
            lineIndex_[std::size_t(y) * q + x] = std::max(0, General::Round(c_ - rr));
        }
}

IntegrationLeg::~IntegrationLeg() = default;

void IntegrationLeg::Propagate(double lambda, double attenuation, bool attenuate, double z,
                               SimpleImageC& out, const RunStop* stopPoll)
{
    const int n = n_;
    if (out.Width() != n || out.Height() != n)
        throw std::invalid_argument("the propagated field's grid does not match its source");
    line_.assign(n, Complex(0, 0));
    if (box_.lo > box_.hi) {
        FillRadially(out, line_);
        return;
    }
    const Kernel kernel{lambda, twoPi / lambda, attenuation, attenuate};
    const double p = p_;
    const double c = c_;
    const int half = half_;
    const int dMin = dMin_;
    const int span = span_;
    const Complex unit(1, 0);
    const auto stopSeen = [stopPoll] { return stopPoll && stopPoll->Requested(); };
    sumRe_.assign(half, 0.0);
    sumIm_.assign(half, 0.0);

    // d and −d give the same dx·dx and so bit-identical terms: the negative ones are copied.
    helper_->RunBoth([&](int part) {
        for (std::size_t row = part; row < rowKey_.size(); row += 2) {
            const double dy = (rowKey_[row] - c) * p;
            const int lo    = needMin_[row];
            const int hi    = needMax_[row];
            double* re      = wRe_.data() + row * span - dMin;
            double* im      = wIm_.data() + row * span - dMin;
            for (int d = std::max(lo, 0); d <= std::max(hi, -lo); ++d) {
                const double dx = static_cast<double>(d) * p;
                const double r  = std::sqrt(dx * dx + dy * dy + z * z);
                const Complex w = kernel.Term(unit, z, r);
                re[d]           = w.real();
                im[d]           = w.imag();
            }
            for (int d = lo; d < std::min(hi + 1, 0); ++d) {
                re[d] = re[-d];
                im[d] = im[-d];
            }
            if (stopSeen())
                return;
        }
    });
    // Each thread sums its own observation points over every sample, in the literal order.
    helper_->RunBoth([&](int part) {
        const int x0       = part == 0 ? 0 : half / 2;
        const int x1       = part == 0 ? half / 2 : half;
        const Terms& terms = terms_[part];
        std::size_t k      = 0;
        for (std::size_t row = 0; row < terms.rowEnd.size() && !stopSeen(); ++row) {
            const std::size_t end = terms.rowEnd[row];
            for (; k + 4 <= end; k += 4)
                AddScaledKernel4(sumRe_.data() + x0, sumIm_.data() + x0, &terms.re[k], &terms.im[k],
                                 &terms.sRe[k], &terms.sIm[k], x1 - x0);
            for (; k < end; ++k)
                AddScaledKernel(sumRe_.data() + x0, sumIm_.data() + x0, terms.re[k], terms.im[k],
                                terms.sRe[k], terms.sIm[k], x1 - x0);
        }
    });
    for (int x = 0; x < half; ++x)
        line_[x] = Complex(sumRe_[x], sumIm_[x]) * (p * p);
    FillFromLine(out);
}

void IntegrationLeg::FillFromLine(SimpleImageC& out) const
{
    // FillRadially with the entries looked up rather than worked out again.
    const int n = n_;
    const int q = (n + 1) / 2;
    for (int y = 0; y < q; ++y) {
        const int* index = lineIndex_.data() + std::size_t(y) * q;
        Complex* top     = &out(y, 0);
        Complex* bottom  = &out(n - 1 - y, 0);
        for (int x = 0; x < q; ++x)
            top[x] = top[n - 1 - x] = bottom[x] = bottom[n - 1 - x] = line_[index[x]];
    }
}

FieldPtr PropagateByIntegration(const Parameters& p, double lambda, double z, double d2,
                                const FieldPtr& source, double alpha, const RunStop* poll)
{
    const int n = source->Width();
    if (z == 0)
        return source;
    IntegrationLeg leg(source, d2, p.Get(Input::FullWidth) / n);
    auto result = std::make_shared<SimpleImageC>(n, n);
    leg.Propagate(lambda, p.AttenuationPerUm(alpha), p.Get(Flag::Attenuation), z, *result, poll);
    return result;
}

Source MakeCapByIntegration(const RunDescription& spec, RunSink& sink)
{
    const Parameters& prm = spec.params;
    const int n           = prm.N();
    sink.Send(StepCount{static_cast<std::uint32_t>(n / 2)});

    const double p = prm.P();
    std::vector<Complex> line(n);
    auto result     = std::make_shared<SimpleImageC>(n, n);
    const double c  = prm.C();
    const double d2 = prm.D2();

    const SimpleImage heights = MakeCapHeights(prm).table;
    sink.Check();

    // The cap radiates into the first medium.
    const Layer& medium = spec.media.front();
    const Kernel kernel{medium.lambdaUm, twoPi / medium.lambdaUm,
                        prm.AttenuationPerUm(medium.alpha), prm.Get(Flag::Attenuation)};
    // Rows y and N − 1 − y contribute bit-identical terms: sum the upper rows, count them twice.
    const CapSamples cap = UpperCapSamples(heights, c, p);
    std::vector<double> magnitudes(n);
    Kiv::Common::SideBySide helper;
    // Columns go two at a time, one per core; their stop checks, profiles and messages follow
    // in column order.
    for (int pair = 0; pair < n / 2; pair += 2) {
        helper.RunBoth([&](int part) {
            const int col = pair + part;
            if (col < n / 2)
                line[col] =
                    2.0 * SumCapColumn(cap, 0, cap.column.size(), col, p, kernel, initialAmplitude);
        });
        for (int col = pair; col < std::min(pair + 2, n / 2); ++col) {
            sink.Check();
            for (int i = 0; i < n; ++i)
                magnitudes[i] = i <= col ? std::abs(line[i]) : 0.0;
            sink.StoreProfile(magnitudes);
            sink.Send(StepDone{col + 1});
        }
    }

    FillRadially(*result, line);
    Complex* samples = result->Data();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) > d2)
                samples[std::size_t(y) * n + x] = 0;
    sink.Check();
    return Source{result, d2};
}

} // namespace Kiv::Application
