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
#include <utility>
#include <vector>

#include <fftw3.h>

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

void InitThreadsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { fftw_init_threads(); });
}

// What a plan computes, in place on an n × n grid: the 2-D transform of either direction, or
// the inverse of a grid even in both axes, g(N − j, i) = g(j, i) = g(j, N − i), whose result is
// even too: the rows 0 … N/2 along x, those rows mirrored to N − 1 … N/2 + 1 on the columns
// 0 … N/2, then the columns 0 … N/2 along y, about half the work of the full transform.
enum class Kind { Forward, Inverse, EvenInverse };

struct PlanKey
{
    Kind kind;
    int n;
    int threads;
    auto operator<=>(const PlanKey&) const = default;
};

// The FFTW plans of one key, made on first use, so that a kernel that only ever transforms one
// way pays for one plan. Made on a 64-byte-aligned buffer and executed with the new-array
// interface on grids of the same alignment. FFTW_MEASURE: measured plans ran about ten times
// faster than estimated ones here, at a planning cost paid once per process and key.
class Plan
{
  public:
    explicit Plan(PlanKey key) : key_(key) {}
    ~Plan()
    {
        std::lock_guard lock(PlannerMutex());
        for (fftw_plan plan : {first_, second_})
            if (plan)
                fftw_destroy_plan(plan);
    }
    Plan(const Plan&)            = delete;
    Plan& operator=(const Plan&) = delete;

    // Plans now unless done before; throws when FFTW cannot, and the next call tries again.
    void Make()
    {
        std::call_once(made_, [this] { MakeNow(); });
    }

    void Execute(SimpleImageC& g) const
    {
        auto* data = reinterpret_cast<fftw_complex*>(g.Data());
        fftw_execute_dft(first_, data, data);
        if (key_.kind != Kind::EvenInverse)
            return;
        const int n = key_.n, half = n / 2;
        for (int r = 1; r < half; ++r)
            std::copy_n(g.Data() + std::size_t(r) * n, half + 1, g.Data() + std::size_t(n - r) * n);
        fftw_execute_dft(second_, data, data);
    }

  private:
    void MakeNow()
    {
        const int n = key_.n, half = n / 2;
        SimpleImageC scratch(n, n);
        auto* data = reinterpret_cast<fftw_complex*>(scratch.Data());
        std::lock_guard lock(PlannerMutex());
        fftw_plan_with_nthreads(key_.threads);
        fftw_plan first = nullptr, second = nullptr;
        if (key_.kind != Kind::EvenInverse) {
            first = fftw_plan_dft_2d(n, n, data, data,
                                     key_.kind == Kind::Forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                     FFTW_MEASURE);
        } else {
            first  = fftw_plan_many_dft(1, &n, half + 1, data, nullptr, 1, n, data, nullptr, 1, n,
                                        FFTW_BACKWARD, FFTW_MEASURE);
            second = fftw_plan_many_dft(1, &n, half + 1, data, nullptr, n, 1, data, nullptr, n, 1,
                                        FFTW_BACKWARD, FFTW_MEASURE);
        }
        if (!first || (key_.kind == Kind::EvenInverse && !second)) {
            for (fftw_plan plan : {first, second})
                if (plan)
                    fftw_destroy_plan(plan);
            throw std::runtime_error("FFTW could not plan a transform");
        }
        first_  = first;
        second_ = second;
    }

    const PlanKey key_;
    std::once_flag made_;
    fftw_plan first_  = nullptr; // the 2-D plan, or the even inverse's rows
    fftw_plan second_ = nullptr; // the even inverse's columns
};

// Every plan of the process, the keys whose making was awaited, and the thread count chosen by
// SetFftThreads, under one lock. Never destroyed: a plan's destructor takes the planner mutex,
// which static destruction may already have ended, and a worker still finishing at exit (or a
// planning thread) may be using a plan.
struct Registry
{
    std::mutex mutex;
    std::map<PlanKey, std::unique_ptr<Plan>> plans;
    std::set<PlanKey> awaited;
    int threads = 0;
};

Registry& Plans()
{
    static auto* registry = new Registry;
    return *registry;
}

int ResolvedThreads(int threads)
{
    if (threads > 0)
        return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// threads = 0: the count SetFftThreads chose.
int ChosenThreads(int threads)
{
    if (threads > 0)
        return threads;
    auto& registry = Plans();
    std::lock_guard lock(registry.mutex);
    return ResolvedThreads(registry.threads);
}

// The plan of key, made now unless it was before: outside the registry's lock, as measuring
// takes up to a second.
const Plan& PlanFor(const PlanKey& key)
{
    const int smallest = key.kind == Kind::EvenInverse ? 4 : 2;
    if (key.n < smallest || (key.n & (key.n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    InitThreadsOnce();
    auto& registry = Plans();
    Plan* plan     = nullptr;
    {
        std::lock_guard lock(registry.mutex);
        auto& slot = registry.plans[key];
        if (!slot)
            slot = std::make_unique<Plan>(key);
        plan = slot.get();
    }
    plan->Make();
    return *plan;
}

void CheckSquare(const SimpleImageC& g)
{
    if (g.Width() != g.Height())
        throw std::invalid_argument("FFT grid must be square");
}

void Transform(Kind kind, SimpleImageC& g, int threads)
{
    CheckSquare(g);
    PlanFor({kind, g.Width(), threads}).Execute(g);
}

} // namespace

void IFft2DEvenUnscaledInPlace(SimpleImageC& g, int threads)
{
    Transform(Kind::EvenInverse, g, ResolvedThreads(threads));
}

void PrepareEvenFft(int n, int threads)
{
    PlanFor({Kind::EvenInverse, n, ResolvedThreads(threads)});
}

void Fft2DInPlace(SimpleImageC& g)
{
    Transform(Kind::Forward, g, ChosenThreads(0));
}

void IFft2DUnscaledInPlace(SimpleImageC& g)
{
    Transform(Kind::Inverse, g, ChosenThreads(0));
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
    auto& registry = Plans();
    std::lock_guard lock(registry.mutex);
    registry.threads = threads < 0 ? 0 : threads;
}

int FftThreads()
{
    return ChosenThreads(0);
}

void PrepareFft(int n)
{
    PrepareFft(n, 0);
}

void Fft2DInPlace(SimpleImageC& g, int threads)
{
    Transform(Kind::Forward, g, ChosenThreads(threads));
}

void IFft2DUnscaledInPlace(SimpleImageC& g, int threads)
{
    Transform(Kind::Inverse, g, ChosenThreads(threads));
}

void PrepareFft(int n, int threads)
{
    const int chosen = ChosenThreads(threads);
    PlanFor({Kind::Forward, n, chosen});
    PlanFor({Kind::Inverse, n, chosen});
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

struct Planning
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
};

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

// Makes the plans of keys that were not awaited before, as AwaitPlans; they are then recorded
// as awaited, and later calls for them return at once.
bool AwaitKeys(std::vector<PlanKey> keys, const std::function<bool()>& stopRequested)
{
    auto& registry = Plans();
    {
        std::lock_guard lock(registry.mutex);
        std::erase_if(keys, [&](const PlanKey& key) { return registry.awaited.count(key) != 0; });
    }
    if (keys.empty())
        return true;
    return AwaitInBackground(
        [keys] {
            for (const PlanKey& key : keys)
                PlanFor(key);
            auto& registry = Plans();
            std::lock_guard lock(registry.mutex);
            registry.awaited.insert(keys.begin(), keys.end());
        },
        stopRequested);
}

} // namespace

bool AwaitPlans(int n, int threads, bool forward, bool inverse,
                const std::function<bool()>& stopRequested)
{
    const int chosen = ChosenThreads(threads);
    std::vector<PlanKey> keys;
    if (forward)
        keys.push_back({Kind::Forward, n, chosen});
    if (inverse)
        keys.push_back({Kind::Inverse, n, chosen});
    return AwaitKeys(std::move(keys), stopRequested);
}

void PlanInBackground(int n, int threads)
{
    // A stop that is always requested: the plans are finished in the background.
    AwaitPlans(n, threads, true, true, [] { return true; });
}

bool AwaitEvenPlans(int n, int threads, const std::function<bool()>& stopRequested)
{
    return AwaitKeys({{Kind::EvenInverse, n, ResolvedThreads(threads)}}, stopRequested);
}

} // namespace Kiv::SignalProcess
