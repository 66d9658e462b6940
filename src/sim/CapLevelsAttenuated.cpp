#include "sim/CapLevelsAttenuated.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "companion/Fft.h"
#include "sim/Constants.h"
#include "sim/FftPlanWait.h"
#include "sim/IntegrationVectorMath.h"
#include "sim/VectorClones.h"

namespace Kiv::Application {

using Kiv::Common::KivWorker;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// Space coordinate of index k in pixels for the attenuation: k + s with s = N/2 − c, folded
// about c from N/2 − 1 on, so the last index sits at −0.5.
double FoldedCoordinate(int k, int n)
{
    const double c = (n - 1) / 2.0;
    const double s = static_cast<double>(n / 2) - c;
    double u       = k + s;
    if (u >= c)
        u = c - (u - c);
    return u;
}

bool StopSeen(const KivWorker* stopPoll)
{
    return stopPoll && stopPoll->IsStopRequested();
}

// g[k] ← g[k]·d[k], a complex row by a real one.
VELMARIS_VECTOR_CLONES void ScaleRow(double* __restrict g, const double* __restrict d, int count)
{
    for (int k = 0; k < count; ++k) {
        g[2 * k] *= d[k];
        g[2 * k + 1] *= d[k];
    }
}

// r[k] += v·u[k].
VELMARIS_VECTOR_CLONES void AddScaledRow(double* __restrict r, const double* __restrict u, double v,
                                         int count)
{
    for (int k = 0; k < count; ++k)
        r[k] += v * u[k];
}

// D = r·t (r real, t complex) added to sum, and w·D to the centre-line spectrum g.
VELMARIS_VECTOR_CLONES void AccumulateRow(const double* __restrict r, const double* __restrict t,
                                          double* __restrict sum, double* __restrict g, double wRe,
                                          double wIm, int count)
{
#pragma omp simd
    for (int k = 0; k < count; ++k) {
        const double dRe = r[k] * t[2 * k];
        const double dIm = r[k] * t[2 * k + 1];
        sum[2 * k] += dRe;
        sum[2 * k + 1] += dIm;
        g[2 * k] += wRe * dRe - wIm * dIm;
        g[2 * k + 1] += wRe * dIm + wIm * dRe;
    }
}

// A second thread for the kernel's lifetime: RunBoth(f) runs f(1) there and f(0) on the caller
// and returns when both are done, rethrowing either's exception; each call is a full barrier.
class SideThread
{
  public:
    SideThread() : thread_([this] { Loop(); }) {}
    ~SideThread()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    SideThread(const SideThread&)            = delete;
    SideThread& operator=(const SideThread&) = delete;

    template <class F> void RunBoth(F&& f)
    {
        {
            std::lock_guard lock(mutex_);
            job_     = [&f] { f(1); };
            pending_ = true;
            failure_ = nullptr;
        }
        wake_.notify_all();
        std::exception_ptr mine;
        try {
            f(0);
        } catch (...) {
            mine = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !pending_; });
        if (failure_)
            std::rethrow_exception(failure_);
        if (mine)
            std::rethrow_exception(mine);
    }

  private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || quit_; });
            if (!pending_)
                return;
            std::function<void()> job = std::move(job_);
            lock.unlock();
            try {
                job();
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                lock.unlock();
            }
            lock.lock();
            pending_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void()> job_;
    std::exception_ptr failure_;
    bool pending_ = false;
    bool quit_    = false;
    std::thread thread_;
};

// In-place inverse DFT of a power-of-two length (e^{+2πi·kx/N}, unnormalised); twiddle[k] =
// e^{2πi·k/N} for k < N/2.
void InverseDft(std::vector<Complex>& a, const std::vector<Complex>& twiddle)
{
    const int n = static_cast<int>(a.size());
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (int length = 2; length <= n; length <<= 1) {
        const int step = n / length;
        for (int start = 0; start < n; start += length)
            for (int k = 0; k < length / 2; ++k) {
                const Complex w           = twiddle[std::size_t(k) * step];
                const Complex u           = a[start + k];
                const Complex v           = a[start + k + length / 2] * w;
                a[start + k]              = u + v;
                a[start + k + length / 2] = u - v;
            }
    }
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
        const double u    = FoldedCoordinate(k, n);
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

    // The centre line is the mean of rows N/2 and N/2 − 1: row y weighs spectral row ky by
    // e^{2πi·ky·y/N}, and the common phase P(ky) and the 1/N² join in.
    rowWeight_.resize(n);
    rowTwiddle_.resize(h);
    const double inverseCount = 1.0 / (double(n) * n);
    for (int k = 0; k < n; ++k) {
        const Complex common(phaseCos_[turn_[k]], -phaseSin_[turn_[k]]);
        const int back = (2 * k) % (2 * n);
        const Complex mean =
            (Complex(1, 0) + Complex(phaseCos_[back], -phaseSin_[back])) * (0.5 * inverseCount);
        rowWeight_[k] = (k % 2 == 0 ? 1.0 : -1.0) * common * mean;
    }
    for (int k = 0; k < h; ++k)
        rowTwiddle_[k] = Complex(phaseCos_[2 * k], phaseSin_[2 * k]);

    // Quadrant samples by level; each stands for its four mirror images.
    levelStart_.assign(levelCount + 1, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
            if (map(y, x) >= 0)
                ++levelStart_[map(y, x) + 1];
    for (int l = 0; l < levelCount; ++l)
        levelStart_[l + 1] += levelStart_[l];
    sampleA_.resize(levelStart_[levelCount]);
    sampleB_.resize(levelStart_[levelCount]);
    std::vector<int> next(levelStart_.begin(), levelStart_.end() - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
            if (const int l = map(y, x); l >= 0) {
                sampleA_[next[l]] = h - 1 - x;
                sampleB_[next[l]] = h - 1 - y;
                ++next[l];
            }
}

AttenuatedLevelSum::Part AttenuatedLevelSum::MakePart() const
{
    const int n = n_, h = half_;
    Part part{SimpleImageC(n, n),
              SimpleImageC(n, n),
              std::vector<Complex>(n),
              {},
              {},
              {},
              {},
              {},
              {},
              {},
              {}};
    for (auto* v : {&part.phase, &part.sinPhase, &part.cosPhase})
        v->assign(sqrtQ_.size(), 0.0);
    part.argument.assign(std::size_t(h) * (h + 1) / 2, 0.0);
    part.damping.assign(std::size_t(h) * h, 0.0);
    part.dampRow.assign(n, 0.0);
    part.spectrumRow.assign(n, 0.0);
    part.quadrantRow.assign(h + 1, Complex());
    return part;
}

bool AttenuatedLevelSum::AddLevel(int l, double heightUm, Part& part,
                                  const KivWorker* stopPoll) const
{
    const double phiScale = twoPi * heightUm;
    const int count       = static_cast<int>(sqrtQ_.size());
    for (int i = 0; i < count; ++i)
        part.phase[i] = phiScale * sqrtQ_[i];
    SinCosArray(part.phase.data(), part.sinPhase.data(), part.cosPhase.data(), count);
    ExpandTransfer(part);
    if (StopSeen(stopPoll))
        return false;
    Kiv::SignalProcess::IFft2DUnscaledInPlace(part.work, 1);
    if (StopSeen(stopPoll))
        return false;
    DampTransfer(heightUm, part);
    Kiv::SignalProcess::Fft2DInPlace(part.work, 1);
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
        Complex* row = part.work.Data() + std::size_t(r) * n;
        for (int i = 0; i <= h; ++i)
            row[i] = q[i];
        for (int i = h + 1; i < n; ++i)
            row[i] = q[n - i];
        if (r > 0 && r < h)
            std::copy_n(row, n, part.work.Data() + std::size_t(n - r) * n);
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
    double* d = part.dampRow.data();
    for (int j = 0; j < n; ++j) {
        const double* factor = damping + std::size_t(slot_[j]) * h;
        for (int i = 0; i < n; ++i)
            d[i] = factor[slot_[i]];
        ScaleRow(reinterpret_cast<double*>(part.work.Data() + std::size_t(j) * n), d, n);
    }
}

void AttenuatedLevelSum::AccumulateLevel(int l, Part& part) const
{
    const int n = n_, h = half_;
    const double amp4 = 4 * Simulation::initialAmplitude;
    std::fill(part.row.begin(), part.row.end(), Complex());
    double* g = reinterpret_cast<double*>(part.row.data());
    double* r = part.spectrumRow.data();
    for (int ky = 0; ky < h; ++ky) {
        // Row ky of R_l; row N − ky is its negative, row N/2 zero.
        std::fill_n(r, n, 0.0);
        for (int s = levelStart_[l]; s < levelStart_[l + 1]; ++s)
            AddScaledRow(r, cosFull_.data() + std::size_t(sampleA_[s]) * n,
                         amp4 * cosHalf_[std::size_t(sampleB_[s]) * h + ky], n);
        for (const int row : {ky, n - ky}) {
            if (row == n)
                continue;
            if (row != ky)
                for (int i = 0; i < n; ++i)
                    r[i] = -r[i];
            const auto* t =
                reinterpret_cast<const double*>(part.work.Data() + std::size_t(row) * n);
            auto* sum = reinterpret_cast<double*>(part.sum.Data() + std::size_t(row) * n);
            AccumulateRow(r, t, sum, g, rowWeight_[row].real(), rowWeight_[row].imag(), n);
        }
    }
}

void AttenuatedLevelSum::Profile(const std::vector<Complex>& rowSpectrum,
                                 const std::vector<double>& spaceRow,
                                 std::vector<double>& magnitudes) const
{
    const int n = n_;
    std::vector<Complex> line(n);
    for (int k = 0; k < n; ++k)
        line[k] = rowSpectrum[k] * Complex(phaseCos_[turn_[k]], -phaseSin_[turn_[k]]);
    InverseDft(line, rowTwiddle_);
    magnitudes.resize(n);
    for (int x = 0; x < n; ++x) {
        const double re = line[x].real() + spaceRow[x];
        const double im = line[x].imag();
        magnitudes[x]   = std::sqrt(re * re + im * im);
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
    Kiv::SignalProcess::IFft2DUnscaledInPlace(a.sum, 1);
    return std::move(a.sum);
}

FieldPtr SumAttenuatedLevels(Simulation& sim, KivWorker& thread, bool& stopped,
                             const Parameters& prm, const std::vector<double>& levels,
                             const LevelMap& map)
{
    const int n     = prm.N();
    const int half  = n / 2;
    const int count = static_cast<int>(levels.size());
    if (count == 0)
        return std::make_shared<SimpleImageC>(n, n);
    // Plans of one thread each, so that two levels transform side by side.
    if (!AwaitFftPlans(n, 1, true, true, thread)) {
        stopped = true;
        return nullptr;
    }
    const int lanes = count >= 2 && Kiv::SignalProcess::FftThreads() >= 2 ? 2 : 1;
    const AttenuatedLevelSum sum(n, prm.Get(Input::FullWidth), prm.Get(Input::Lambda1),
                                 sim.CalcAttenuationCoefficient(prm.Get(Input::Alpha1)), map,
                                 count);
    std::vector<AttenuatedLevelSum::Part> parts;
    for (int p = 0; p < lanes; ++p)
        parts.push_back(sum.MakePart());
    std::optional<SideThread> side;
    if (lanes == 2)
        side.emplace();

    std::vector<Complex> rowSpectrum(n);
    std::vector<double> spaceRow(n), magnitudes(n);
    bool added[2] = {true, true};
    for (int first = 0; first < count; first += lanes) {
        const auto addLevel = [&](int part) {
            const int l = first + part;
            if (l < count && levels[l] != 0)
                added[part] = sum.AddLevel(l, levels[l], parts[part], &thread);
        };
        if (side)
            side->RunBoth(addLevel);
        else
            addLevel(0);

        for (int l = first; l < std::min(first + lanes, count); ++l) {
            if (!added[l - first]) {
                stopped = true;
                return nullptr;
            }
            // A level at height 0 is its own source: added in space, exactly.
            if (levels[l] != 0) {
                const std::vector<Complex>& row = parts[l - first].row;
                for (int k = 0; k < n; ++k)
                    rowSpectrum[k] += row[k];
            } else {
                for (int x = 0; x < n; ++x)
                    spaceRow[x] += ((map(half, x) == l ? Simulation::initialAmplitude : 0.0) +
                                    (map(half - 1, x) == l ? Simulation::initialAmplitude : 0.0)) /
                                   2;
            }
            FieldPtr field;
            if (l == count - 1) {
                field = std::make_shared<SimpleImageC>(
                    sum.Field(parts[0], lanes == 2 ? &parts[1] : nullptr));
                if (levels[0] == 0)
                    for (std::size_t k = 0; k < map.Length(); ++k)
                        if (map.Data()[k] == 0)
                            field->Data()[k] += Simulation::initialAmplitude;
            }
            if (thread.WaitStop()) {
                stopped = true;
                return nullptr;
            }
            if (field) {
                sim.CopyToBeamProfile(thread, *field);
            } else {
                sum.Profile(rowSpectrum, spaceRow, magnitudes);
                if (auto admit = thread.Admit())
                    sim.Results().StoreProfile(magnitudes);
            }
            thread.InvokeMain(static_cast<std::int32_t>(l + 1));
            if (field)
                return field;
        }
    }
    return std::make_shared<SimpleImageC>(n, n);
}

} // namespace Kiv::Application
