// The only file that includes <fftw3.h>: it owns every plan of the process.
#include "companion/Fft.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include <fftw3.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Kiv::SignalProcess {

using Kiv::Image::SimpleImageC;

namespace {

// FFTW's planner is not thread-safe, only execution is: planning and destroying happen under
// this one mutex.
std::mutex& PlannerMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

// FFTW's buffered plans take scratch from malloc and give it back on every execution. glibc
// would map and unmap buffers of that size (or trim them off a thread's heap) each time, and
// every execution would fault its scratch in afresh: the system time of a run of many small
// transforms then rivals its user time. Freed memory below 32 MB is kept for reuse instead.
void KeepFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

void InitThreadsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KeepFreedMemory();
        fftw_init_threads();
    });
}

// In-place forward and backward plans for one size and thread count, each made on its first
// use, so that a kernel that only ever transforms one way pays for one plan. The plans are made
// on a 64-byte-aligned buffer and executed with the new-array interface on grids of the same
// alignment. FFTW_MEASURE: measured plans ran about ten times faster than estimated ones here,
// at a planning cost paid once per process, size and direction.
class FftPlan2D
{
  public:
    FftPlan2D(int n, int threads) : n_(n), threads_(threads) {}
    ~FftPlan2D()
    {
        std::lock_guard lock(PlannerMutex());
        for (Slot& slot : slots_)
            if (slot.plan)
                fftw_destroy_plan(slot.plan);
    }
    FftPlan2D(const FftPlan2D&)            = delete;
    FftPlan2D& operator=(const FftPlan2D&) = delete;

    void Execute(SimpleImageC& g, bool forward) const
    {
        auto* data = reinterpret_cast<fftw_complex*>(g.Data());
        fftw_execute_dft(Plan(forward), data, data);
    }
    void Prepare() const
    {
        Plan(true);
        Plan(false);
    }

  private:
    struct Slot
    {
        std::once_flag made;
        fftw_plan plan = nullptr;
    };

    fftw_plan Plan(bool forward) const
    {
        Slot& slot = slots_[forward ? 0 : 1];
        std::call_once(slot.made, [&] {
            SimpleImageC scratch(n_, n_);
            auto* data = reinterpret_cast<fftw_complex*>(scratch.Data());
            std::lock_guard lock(PlannerMutex());
            fftw_plan_with_nthreads(threads_);
            slot.plan = fftw_plan_dft_2d(n_, n_, data, data, forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                         FFTW_MEASURE);
            if (!slot.plan)
                throw std::runtime_error("FFTW could not plan a transform");
        });
        return slot.plan;
    }

    const int n_;
    const int threads_;
    mutable Slot slots_[2];
};

struct PlanCache
{
    std::mutex mutex;
    std::map<std::pair<int, int>, std::unique_ptr<FftPlan2D>> plans;
    int threads = 0;
};

// Never destroyed: a plan's destructor takes the planner mutex, which static destruction may
// already have ended, and a worker still finishing at exit may be executing a plan.
PlanCache& Cache()
{
    static auto* cache = new PlanCache;
    return *cache;
}

int ResolvedThreads(int threads)
{
    if (threads > 0)
        return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// threads = 0: the count SetFftThreads chose.
const FftPlan2D& PlanFor(int n, int threads = 0)
{
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    InitThreadsOnce();
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    threads    = ResolvedThreads(threads > 0 ? threads : cache.threads);
    auto& plan = cache.plans[{n, threads}];
    if (!plan)
        plan = std::make_unique<FftPlan2D>(n, threads);
    return *plan;
}

void CheckSquare(const SimpleImageC& g)
{
    if (g.Width() != g.Height())
        throw std::invalid_argument("FFT grid must be square");
}

// The inverse transform of a grid even in both axes, g(N − j, i) = g(j, i) = g(j, N − i), whose
// result is even too: the rows 0 … N/2 along x, those rows mirrored to N − 1 … N/2 + 1 on the
// columns 0 … N/2, then the columns 0 … N/2 along y. About half the work of the full transform.
class EvenInversePlan
{
  public:
    EvenInversePlan(int n, int threads) : n_(n)
    {
        const int half = n / 2;
        SimpleImageC scratch(n, n);
        auto* data = reinterpret_cast<fftw_complex*>(scratch.Data());
        std::lock_guard lock(PlannerMutex());
        fftw_plan_with_nthreads(threads);
        rows_    = fftw_plan_many_dft(1, &n_, half + 1, data, nullptr, 1, n, data, nullptr, 1, n,
                                      FFTW_BACKWARD, FFTW_MEASURE);
        columns_ = fftw_plan_many_dft(1, &n_, half + 1, data, nullptr, n, 1, data, nullptr, n, 1,
                                      FFTW_BACKWARD, FFTW_MEASURE);
        if (!rows_ || !columns_)
            throw std::runtime_error("FFTW could not plan a transform");
    }
    ~EvenInversePlan()
    {
        std::lock_guard lock(PlannerMutex());
        fftw_destroy_plan(rows_);
        fftw_destroy_plan(columns_);
    }
    EvenInversePlan(const EvenInversePlan&)            = delete;
    EvenInversePlan& operator=(const EvenInversePlan&) = delete;

    void Execute(SimpleImageC& g) const
    {
        const int n = n_, half = n / 2;
        auto* data = reinterpret_cast<fftw_complex*>(g.Data());
        fftw_execute_dft(rows_, data, data);
        for (int r = 1; r < half; ++r)
            std::copy_n(g.Data() + std::size_t(r) * n, half + 1, g.Data() + std::size_t(n - r) * n);
        fftw_execute_dft(columns_, data, data);
    }

  private:
    int n_;
    fftw_plan rows_    = nullptr;
    fftw_plan columns_ = nullptr;
};

const EvenInversePlan& EvenPlanFor(int n, int threads)
{
    if (n < 4 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    InitThreadsOnce();
    static auto* mutex = new std::mutex;
    static auto* plans = new std::map<std::pair<int, int>, std::unique_ptr<EvenInversePlan>>;
    std::lock_guard lock(*mutex);
    auto& plan = (*plans)[{n, ResolvedThreads(threads)}];
    if (!plan)
        plan = std::make_unique<EvenInversePlan>(n, ResolvedThreads(threads));
    return *plan;
}

} // namespace

void IFft2DEvenUnscaledInPlace(SimpleImageC& g, int threads)
{
    CheckSquare(g);
    EvenPlanFor(g.Width(), threads).Execute(g);
}

void PrepareEvenFft(int n, int threads)
{
    EvenPlanFor(n, threads);
}

void Fft2DInPlace(SimpleImageC& g)
{
    CheckSquare(g);
    PlanFor(g.Width()).Execute(g, true);
}

void IFft2DUnscaledInPlace(SimpleImageC& g)
{
    CheckSquare(g);
    PlanFor(g.Width()).Execute(g, false);
}

void IFft2DInPlace(SimpleImageC& g)
{
    IFft2DUnscaledInPlace(g);
    const double scale = 1.0 / (double(g.Width()) * g.Height());
    auto* data         = g.Data();
    for (std::size_t i = 0, n = g.Length(); i < n; ++i)
        data[i] *= scale;
}

SimpleImageC Fft2D(const SimpleImageC& g)
{
    SimpleImageC result(g);
    Fft2DInPlace(result);
    return result;
}

SimpleImageC IFft2D(SimpleImageC g)
{
    IFft2DInPlace(g);
    return g;
}

void SetFftThreads(int threads)
{
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.threads = threads < 0 ? 0 : threads;
}

int FftThreads()
{
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return ResolvedThreads(cache.threads);
}

void PrepareFft(int n)
{
    PlanFor(n).Prepare();
}

void Fft2DInPlace(SimpleImageC& g, int threads)
{
    CheckSquare(g);
    PlanFor(g.Width(), threads).Execute(g, true);
}

void IFft2DUnscaledInPlace(SimpleImageC& g, int threads)
{
    CheckSquare(g);
    PlanFor(g.Width(), threads).Execute(g, false);
}

void PrepareFft(int n, int threads)
{
    PlanFor(n, threads).Prepare();
}

std::optional<std::string> ExportFftWisdom()
{
    // Solvers registered in one order in every process, so that the record's signature of them
    // matches when another process reads it.
    InitThreadsOnce();
    std::unique_lock lock(PlannerMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    char* text = fftw_export_wisdom_to_string();
    if (!text)
        return std::nullopt;
    std::string wisdom(text);
    std::free(text);
    return wisdom;
}

bool ImportFftWisdom(const std::string& wisdom)
{
    // The threaded solvers must be registered before a record that names them is read.
    InitThreadsOnce();
    std::lock_guard lock(PlannerMutex());
    return fftw_import_wisdom_from_string(wisdom.c_str()) != 0;
}

std::string FftLibraryVersion()
{
    return fftw_version;
}

namespace {

// Plans awaited in this process, by size, thread count and direction.

using Key = std::tuple<int, int, bool>; // n, threads, forward

struct Ready
{
    std::mutex mutex;
    std::set<Key> keys;
};

Ready& ReadyPlans()
{
    static auto* ready = new Ready; // never destroyed: a planning thread may outlive main()
    return *ready;
}

bool IsReady(const Key& key)
{
    auto& ready = ReadyPlans();
    std::lock_guard lock(ready.mutex);
    return ready.keys.count(key) != 0;
}

struct Planning
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
};

} // namespace

namespace {

// Runs make on a thread of its own and waits for it, asking stopRequested every 10 ms; false
// when a stop came first (make then finishes in the background). Rethrows make's failure.
bool AwaitInBackground(std::function<void()> make, const std::function<bool()>& stopRequested)
{
    auto planning = std::make_shared<Planning>();
    std::thread([planning, make = std::move(make)] {
        try {
            make();
        } catch (...) {
            std::lock_guard lock(planning->mutex);
            planning->failure = std::current_exception();
        }
        std::lock_guard lock(planning->mutex);
        planning->finished = true;
        planning->done.notify_all();
    }).detach();

    std::unique_lock lock(planning->mutex);
    while (!planning->finished) {
        if (stopRequested())
            return false;
        planning->done.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (planning->failure)
        std::rethrow_exception(planning->failure);
    return true;
}

} // namespace

bool AwaitPlans(int n, int threads, bool forward, bool inverse,
                const std::function<bool()>& stopRequested)
{
    const bool needForward = forward && !IsReady({n, threads, true});
    const bool needInverse = inverse && !IsReady({n, threads, false});
    if (!needForward && !needInverse)
        return true;

    return AwaitInBackground(
        [=] {
            // A transform of each direction makes its plan; the plans are cached per process.
            SimpleImageC scratch(n, n);
            if (needForward)
                Fft2DInPlace(scratch, threads);
            if (needInverse)
                IFft2DUnscaledInPlace(scratch, threads);
            auto& ready = ReadyPlans();
            std::lock_guard lock(ready.mutex);
            if (needForward)
                ready.keys.insert({n, threads, true});
            if (needInverse)
                ready.keys.insert({n, threads, false});
        },
        stopRequested);
}

void PlanInBackground(int n, int threads)
{
    // A stop that is always requested: the plans are finished in the background.
    AwaitPlans(n, threads, true, true, [] { return true; });
}

bool AwaitEvenPlans(int n, int threads, const std::function<bool()>& stopRequested)
{
    // The even plans are kept per process by EvenPlanFor; only their making needs awaiting.
    static auto* evenReady = new Ready; // never destroyed, as ReadyPlans()
    const Key key{n, threads, false};
    {
        std::lock_guard lock(evenReady->mutex);
        if (evenReady->keys.count(key) != 0)
            return true;
    }
    return AwaitInBackground(
        [=] {
            PrepareEvenFft(n, threads);
            std::lock_guard lock(evenReady->mutex);
            evenReady->keys.insert(key);
        },
        stopRequested);
}

} // namespace Kiv::SignalProcess

namespace Kiv::SignalProcess {

namespace {

using Kiv::Image::SimpleImage;

// The real and the imaginary parts of an n × n complex grid side by side as two planes of
// n × n doubles: transforms along the columns of interleaved samples run at a stride of a
// power of two, which the cache punishes.
SimpleImage Planes(const SimpleImageC& g)
{
    const std::size_t count = g.Length();
    SimpleImage planes(g.Width(), 2 * g.Height());
    double* re       = planes.Data();
    double* im       = re + count;
    const auto* data = g.Data();
    for (std::size_t k = 0; k < count; ++k) {
        re[k] = data[k].real();
        im[k] = data[k].imag();
    }
    return planes;
}

void FromPlanes(const SimpleImage& planes, SimpleImageC& g)
{
    const std::size_t count = g.Length();
    const double* re        = planes.Data();
    const double* im        = re + count;
    auto* data              = g.Data();
    for (std::size_t k = 0; k < count; ++k)
        data[k] = {re[k], im[k]};
}

// A 2-D r2r plan of one kind over both planes; rows first or columns first alike. Estimated
// rather than measured: planning then takes no time a stop would have to wait for.
class CosinePlan
{
  public:
    CosinePlan(int n, fftw_r2r_kind kind, int threads)
    {
        SimpleImage scratch(n, 2 * n);
        const fftw_iodim dims[2]     = {{n, n, n}, {n, 1, 1}};
        const fftw_iodim planes      = {2, n * n, n * n};
        const fftw_r2r_kind kinds[2] = {kind, kind};
        std::lock_guard lock(PlannerMutex());
        fftw_plan_with_nthreads(threads);
        plan_ = fftw_plan_guru_r2r(2, dims, 1, &planes, scratch.Data(), scratch.Data(), kinds,
                                   FFTW_ESTIMATE);
        if (!plan_)
            throw std::runtime_error("FFTW could not plan a transform");
    }
    ~CosinePlan()
    {
        std::lock_guard lock(PlannerMutex());
        fftw_destroy_plan(plan_);
    }
    CosinePlan(const CosinePlan&)            = delete;
    CosinePlan& operator=(const CosinePlan&) = delete;

    void Execute(SimpleImage& planes) const
    {
        fftw_execute_r2r(plan_, planes.Data(), planes.Data());
    }

  private:
    fftw_plan plan_ = nullptr;
};

const CosinePlan& CosinePlanFor(int n, bool backward, int threads)
{
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    InitThreadsOnce();
    static auto* mutex = new std::mutex;
    static auto* plans = new std::map<std::tuple<int, bool, int>, std::unique_ptr<CosinePlan>>;
    threads            = ResolvedThreads(threads);
    std::lock_guard lock(*mutex);
    auto& plan = (*plans)[{n, backward, threads}];
    if (!plan)
        plan = std::make_unique<CosinePlan>(n, backward ? FFTW_REDFT01 : FFTW_REDFT10, threads);
    return *plan;
}

} // namespace

void CosineTransform2DInPlace(SimpleImageC& g, bool backward, int threads)
{
    CheckSquare(g);
    SimpleImage planes = Planes(g);
    CosinePlanFor(g.Width(), backward, threads).Execute(planes);
    FromPlanes(planes, g);
}

} // namespace Kiv::SignalProcess
