#include "PythonSink.h"

#include <variant>

#include "companion/Overloaded.h"
#include "run/Workers.h"

namespace Kiv::Application::Python {

using Kiv::Common::Overloaded;

PythonSink::PythonSink(int n) : results_(n, 0)
{
    // The first stage sends no text of its own: the window sets it when a run starts.
    progress_.text = Msg::rstrMakingTransducerSonic;
    generation_    = 1;
}

void PythonSink::Send(WorkerMessage message)
{
    std::lock_guard lock(progressMutex_);
    Progress& p = progress_;
    std::visit(Overloaded{
                   [&](const StepCount& m) {
                       p = {0, m.steps, p.text};
                   },
                   [&](const StepDone& m) { p.done = m.steps; },
                   [&](const Status& m) {
                       p = {0, 0, m.text};
                   },
                   [&](const RowCount& m) {
                       p = {0, m.rows, p.text};
                   },
                   [&](const RowDone& m) { p.done = m.rows; },
                   [](const RowDepth&) {},
                   [](const Metrics&) {},
                   [](const Finished&) {},
               },
               message);
    ++generation_;
}

void PythonSink::Report(const FieldPtr& field, const BeamMeasure& measure)
{
    // As on a worker: a run stopped before its metrics could be kept keeps none.
    if (stop_.load())
        throw RunStopped{};
    info_ = measure.info;
    StoreProfile(*field);
}

void PythonSink::StoreProfile(const Kiv::Image::SimpleImageC& field)
{
    results_.CopyToBeamProfile(field);
}

void PythonSink::StoreProfile(const std::vector<double>& magnitudes)
{
    results_.StoreProfile(magnitudes);
}

std::optional<Progress> PythonSink::ProgressSince()
{
    std::lock_guard lock(progressMutex_);
    if (seen_ == generation_)
        return std::nullopt;
    seen_ = generation_;
    return progress_;
}

} // namespace Kiv::Application::Python
