#include "sim/CapLevelsAttenuated.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "companion/Fft.h"
#include "companion/LanesAhead.h"
#include "companion/SideBySide.h"
#include "sim/Constants.h"
#include "sim/DepthKernels.h"
#include "sim/IntegrationVectorMath.h"
#include "sim/LevelSteps.h"
#include "sim/VectorClones.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// g[k] ← g[k]·d[k], a complex row by a real one.
VELMARIS_VECTOR_CLONES void ScaleRow(double* __restrict g, const double* __restrict d, int count)
{
    for (int k = 0; k < count; ++k) {
        g[2 * k] *= d[k];
        g[2 * k + 1] *= d[k];
    }
}

// g[k] = gEnd[−k]·dEnd[−k], complex by real, for a row's mirrored half.
VELMARIS_VECTOR_CLONES void MirrorScaled(double* __restrict g, const double* __restrict gEnd,
                                         const double* __restrict dEnd, int count)
{
    for (int k = 0; k < count; ++k) {
        g[2 * k]     = gEnd[-2 * k] * dEnd[-k];
        g[2 * k + 1] = gEnd[-2 * k + 1] * dEnd[-k];
    }
}

// r[k] += v·u[k].
VELMARIS_VECTOR_CLONES void AddScaledRow(double* __restrict r, const double* __restrict u, double v,
                                         int count)
{
    for (int k = 0; k < count; ++k)
        r[k] += v * u[k];
}

// sum[i] += r[i]·t[i] over interleaved complex rows, r holding each real factor twice.
VELMARIS_VECTOR_CLONES void AccumulateRow(const double* __restrict r, const double* __restrict t,
                                          double* __restrict sum, int count)
{
    for (int i = 0; i < count; ++i)
        sum[i] += r[i] * t[i];
}

} // namespace

AttenuatedLevelSum::AttenuatedLevelSum(int n, double widthUm, double lambdaUm,
                                       double attenuationPerUm, const LevelMap& map, int levelCount)
    : n_(n), half_(n / 2), attenuation_(attenuationPerUm)
{
    const int h    = half_;
    const double p = widthUm / n;
    fold_.resize(n);
    sign_.resize(n);
    slot_.resize(n);
    turn_.resize(n);
    square_.resize(h);
    for (int k = 0; k < n; ++k) {
        fold_[k] = k <= h ? k : n - k;
        sign_[k] = k < h ? 1 : (k == h ? 0 : -1);
        // The folded coordinates are exact half-integers, k + 0.5 or its mirror: N/2 magnitudes.
        const double u    = DepthKernels::FoldedCoordinate(k, n);
        slot_[k]          = std::min(static_cast<int>(std::fabs(u)), h - 1);
        const double x    = u * p;
        square_[slot_[k]] = x * x;
        // e^{−2πi·k·c/N} with c = (N − 1)/2 is e^{−iπ·m/N}, m = k·(N − 1) mod 2N.
        turn_[k] = static_cast<int>((std::int64_t(k) * (n - 1)) % (2 * n));
    }
    phaseCos_.resize(2 * n);
    phaseSin_.resize(2 * n);
    for (int m = 0; m < 2 * n; ++m) {
        phaseCos_[m] = std::cos(pi * m / n);
        phaseSin_[m] = std::sin(pi * m / n);
    }

    // The transfer function's square roots, fx along columns as the propagator has it. Along an
    // octant row q only falls, so each order's propagating samples are a prefix.
    const double df     = 1.0 / widthUm;
    const double cutoff = 1 / (lambdaUm * lambdaUm);
    rowStart_.resize(h + 1);
    upper_.assign(h + 1, 0);
    lower_.assign(h + 1, 0);
    for (int r = 0; r <= h; ++r) {
        rowStart_[r]    = sqrtQ_.size();
        const double fr = df * static_cast<double>(r);
        for (int c = r; c <= h; ++c) {
            const double fc  = df * static_cast<double>(c);
            const double qUp = (cutoff - fc * fc) - fr * fr; // sample (r, c)
            const double qLo = (cutoff - fr * fr) - fc * fc; // sample (c, r)
            const int offset = c - r;
            if (qUp > 0 && upper_[r] == offset)
                ++upper_[r];
            if (qLo > 0 && lower_[r] == offset)
                ++lower_[r];
            if (std::max(upper_[r], lower_[r]) == offset)
                break;
            sqrtQ_.push_back(std::sqrt(upper_[r] > offset ? qUp : qLo));
        }
    }

    // Angles reduced exactly in integers, so large k·(2a + 1) lose nothing.
    cosHalf_.resize(std::size_t(h) * h);
    cosFull_.resize(std::size_t(h) * n);
    for (int a = 0; a < h; ++a) {
        for (int k = 0; k < h; ++k)
            cosHalf_[std::size_t(a) * h + k] = phaseCos_[(std::int64_t(k) * (2 * a + 1)) % (2 * n)];
        for (int k = 0; k < n; ++k)
            cosFull_[std::size_t(a) * n + k] =
                sign_[k] == 0 ? 0.0 : sign_[k] * cosHalf_[std::size_t(a) * h + fold_[k]];
    }

    LevelSamples samples = QuadrantSamplesByLevel(map, levelCount);
    levelStart_          = std::move(samples.start);
    sampleA_             = std::move(samples.a);
    sampleB_             = std::move(samples.b);
}

AttenuatedLevelSum::Part AttenuatedLevelSum::MakePart(int fftThreads) const
{
    const int n = n_, h = half_;
    Part part;
    part.fftThreads = fftThreads;
    part.work       = SimpleImageC(n, n);
    part.sum        = SimpleImageC(n, n);
    part.row.assign(n, Complex());
    for (auto* v : {&part.phase, &part.sinPhase, &part.cosPhase})
        v->assign(sqrtQ_.size(), 0.0);
    part.argument.assign(std::size_t(h) * (h + 1) / 2, 0.0);
    part.damping.assign(std::size_t(h) * h, 0.0);
    part.spectrumRow.assign(n, 0.0);
    part.factorRow.assign(2 * std::size_t(n), 0.0);
    part.quadrantRow.assign(h + 1, Complex());
    return part;
}

bool AttenuatedLevelSum::AddLevel(int l, double heightUm, Part& part, const RunStop* stopPoll) const
{
    const double phiScale = twoPi * heightUm;
    const int count       = static_cast<int>(sqrtQ_.size());
    for (int i = 0; i < count; ++i)
        part.phase[i] = phiScale * sqrtQ_[i];
    SinCosArray(part.phase.data(), part.sinPhase.data(), part.cosPhase.data(), count);
    ExpandTransfer(part);
    if (StopSeen(stopPoll))
        return false;
    Kiv::SignalProcess::IFft2DEvenUnscaledInPlace(part.work, part.fftThreads);
    if (StopSeen(stopPoll))
        return false;
    DampTransfer(heightUm, part);
    CentreLine(l, part);
    Kiv::SignalProcess::Fft2DInPlace(part.work, part.fftThreads);
    if (StopSeen(stopPoll))
        return false;
    AccumulateLevel(l, part);
    return true;
}

void AttenuatedLevelSum::ExpandTransfer(Part& part) const
{
    const int n = n_, h = half_;
    Complex* q = part.quadrantRow.data();
    for (int r = 0; r <= h; ++r) {
        // Quadrant row r: columns below r from the octant's columns, the rest from its row r.
        for (int c = 0; c < r; ++c) {
            const int offset     = r - c;
            const std::size_t at = rowStart_[c] + offset;
            q[c] = offset < lower_[c] ? Complex(part.cosPhase[at], part.sinPhase[at]) : Complex();
        }
        for (int c = r; c <= h; ++c) {
            const int offset     = c - r;
            const std::size_t at = rowStart_[r] + offset;
            q[c] = offset < upper_[r] ? Complex(part.cosPhase[at], part.sinPhase[at]) : Complex();
        }
        // Rows N − r repeat rows r: the even inverse transform reads the rows up to N/2 only.
        Complex* row = part.work.Data() + std::size_t(r) * n;
        for (int i = 0; i <= h; ++i)
            row[i] = q[i];
        for (int i = h + 1; i < n; ++i)
            row[i] = q[n - i];
    }
}

void AttenuatedLevelSum::DampTransfer(double heightUm, Part& part) const
{
    const int n = n_, h = half_;
    // e^{−a·dist}, dist = sqrt((x² + y²) + z²), for the slot pairs sy ≤ sx: the sum x² + y² is
    // the same either way round. The inverse transform's 1/N² joins the factor.
    const double z2 = heightUm * heightUm;
    double* arg     = part.argument.data();
    std::size_t k   = 0;
    for (int sy = 0; sy < h; ++sy)
        for (int sx = sy; sx < h; ++sx)
            arg[k++] = -attenuation_ * std::sqrt((square_[sx] + square_[sy]) + z2);
    ExpArray(arg, arg, static_cast<int>(k));
    const double inverseCount = 1.0 / (double(n) * n);
    double* damping           = part.damping.data();
    k                         = 0;
    for (int sy = 0; sy < h; ++sy)
        for (int sx = sy; sx < h; ++sx) {
            const double e                    = arg[k++] * inverseCount;
            damping[std::size_t(sy) * h + sx] = e;
            damping[std::size_t(sx) * h + sy] = e;
        }
    // The transform left columns 0 … N/2; column N − i is column i. Columns 0 … N/2 − 1 take
    // the slots 0 … N/2 − 1, columns N/2 … N − 2 the slots N/2 − 2 … 0, column N − 1 slot 0.
    for (int j = 0; j < n; ++j) {
        const double* factor = damping + std::size_t(slot_[j]) * h;
        auto* row            = reinterpret_cast<double*>(part.work.Data() + std::size_t(j) * n);
        MirrorScaled(row + 2 * (h + 1), row + 2 * (h - 1), factor + (h - 3), h - 2);
        row[2 * (n - 1)]     = row[2] * factor[0];
        row[2 * (n - 1) + 1] = row[3] * factor[0];
        row[2 * h] *= factor[h - 2];
        row[2 * h + 1] *= factor[h - 2];
        ScaleRow(row, factor, h);
    }
}

void AttenuatedLevelSum::CentreLine(int l, Part& part) const
{
    // The level's field is 100·Σ_p k(· − p) over its samples p, k the damped impulse response:
    // rows N/2 − 1 and N/2 of it, halved, straight from k.
    const int n = n_, h = half_;
    std::fill(part.row.begin(), part.row.end(), Complex());
    const double weight = initialAmplitude / 2;
    const Complex* k    = part.work.Data();
    Complex* line       = part.row.data();
    for (int s = levelStart_[l]; s < levelStart_[l + 1]; ++s)
        for (const int py : {h - 1 - sampleB_[s], h + sampleB_[s]})
            for (const int px : {h - 1 - sampleA_[s], h + sampleA_[s]})
                for (const int y : {h - 1, h}) {
                    const Complex* source = k + std::size_t((y - py + n) % n) * n;
                    // line[x] += k(y − py, x − px): columns x ≥ px from the row's start, the
                    // rest from its end.
                    for (int x = px; x < n; ++x)
                        line[x] += weight * source[x - px];
                    for (int x = 0; x < px; ++x)
                        line[x] += weight * source[x - px + n];
                }
}

void AttenuatedLevelSum::AccumulateLevel(int l, Part& part) const
{
    const int n = n_, h = half_;
    const double amp4 = 4 * initialAmplitude;
    double* r         = part.spectrumRow.data();
    double* factor    = part.factorRow.data();
    for (int ky = 0; ky < h; ++ky) {
        // Row ky of R_l; row N − ky is its negative, row N/2 zero.
        std::fill_n(r, n, 0.0);
        for (int s = levelStart_[l]; s < levelStart_[l + 1]; ++s)
            AddScaledRow(r, cosFull_.data() + std::size_t(sampleA_[s]) * n,
                         amp4 * cosHalf_[std::size_t(sampleB_[s]) * h + ky], n);
        for (const int row : {ky, n - ky}) {
            if (row == n)
                continue;
            const double sign = row == ky ? 1.0 : -1.0;
            for (int i = 0; i < n; ++i)
                factor[2 * i] = factor[2 * i + 1] = sign * r[i];
            AccumulateRow(factor,
                          reinterpret_cast<const double*>(part.work.Data() + std::size_t(row) * n),
                          reinterpret_cast<double*>(part.sum.Data() + std::size_t(row) * n), 2 * n);
        }
    }
}

SimpleImageC AttenuatedLevelSum::Field(Part& a, Part* b) const
{
    const int n               = n_;
    const double inverseCount = 1.0 / (double(n) * n);
    Complex* f                = a.sum.Data();
    const Complex* other      = b ? b->sum.Data() : nullptr;
    for (int ky = 0; ky < n; ++ky)
        for (int kx = 0; kx < n; ++kx) {
            const std::size_t at = std::size_t(ky) * n + kx;
            const int m          = (turn_[kx] + turn_[ky]) % (2 * n);
            const Complex phase(phaseCos_[m] * inverseCount, -phaseSin_[m] * inverseCount);
            f[at] = (other ? f[at] + other[at] : f[at]) * phase;
        }
    Kiv::SignalProcess::IFft2DUnscaledInPlace(a.sum, a.fftThreads);
    return std::move(a.sum);
}

FieldPtr SumAttenuatedLevels(const RunDescription& spec, RunSink& sink,
                             const std::vector<double>& levels, const LevelMap& map, int lanes)
{
    const Parameters& prm = spec.params;
    const int n           = prm.N();
    const int half        = n / 2;
    const int count       = static_cast<int>(levels.size());
    if (count == 0)
        return std::make_shared<SimpleImageC>(n, n);
    const int cores = Kiv::SignalProcess::FftThreads();
    if (lanes == 0)
        lanes = count >= sideBySideLevels ? Kiv::Common::LanesFor(cores) : 1;
    lanes = std::min(lanes, count);
    // Side by side, each lane transforms on plans of one thread; a single lane uses the plans
    // of the run's thread count, which the run needs anyway.
    const int fftThreads = lanes == 2 ? 1 : cores;
    // A stop while the plans are made ends the build as silently as one seen by a level.
    if (!Kiv::SignalProcess::AwaitPlans(n, fftThreads, true, true, sink.AsPoll()) ||
        !Kiv::SignalProcess::AwaitEvenPlans(n, fftThreads, sink.AsPoll()))
        throw RunStopped{};
    // The cap radiates into the first medium.
    const Layer& medium = spec.media.front();
    const AttenuatedLevelSum sum(n, prm.Get(Input::FullWidth), medium.lambdaUm,
                                 prm.AttenuationPerUm(medium.alpha), map, count);
    std::vector<AttenuatedLevelSum::Part> parts;
    for (int p = 0; p < lanes; ++p)
        parts.push_back(sum.MakePart(fftThreads));
    std::optional<Kiv::Common::SideBySide> side;
    if (lanes == 2)
        side.emplace();

    std::vector<Complex> line(n);
    std::vector<double> magnitudes(n);
    LevelSteps steps;
    steps.count    = count;
    steps.lanes    = lanes;
    steps.addLevel = [&](int part, int l) {
        return levels[l] == 0 || sum.AddLevel(l, levels[l], parts[part], &sink);
    };
    steps.addRow = [&](int part, int l) {
        // A level at height 0 is its own source: added in space, exactly.
        if (levels[l] != 0) {
            const std::vector<Complex>& row = parts[part].row;
            for (int x = 0; x < n; ++x)
                line[x] += row[x];
            return;
        }
        for (int x = 0; x < n; ++x)
            line[x] += ((map(half, x) == l ? initialAmplitude : 0.0) +
                        (map(half - 1, x) == l ? initialAmplitude : 0.0)) /
                       2;
    };
    steps.rowMagnitudes = [&]() -> const std::vector<double>& {
        for (int x = 0; x < n; ++x)
            magnitudes[x] =
                std::sqrt(line[x].real() * line[x].real() + line[x].imag() * line[x].imag());
        return magnitudes;
    };
    steps.field = [&] {
        auto field =
            std::make_shared<SimpleImageC>(sum.Field(parts[0], lanes == 2 ? &parts[1] : nullptr));
        if (levels[0] == 0)
            AddLevelSamples(*field, map, 0);
        return field;
    };
    return SumLevels(steps, sink, side ? &*side : nullptr);
}

} // namespace Kiv::Application
