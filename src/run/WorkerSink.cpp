#include "run/WorkerSink.h"

namespace Kiv::Application {

void WorkerSink::Publish(const FieldPtr& field)
{
    if (auto admit = thread_.Admit())
        results_.SetPropagatedSonic(field);
}

void WorkerSink::Report(const FieldPtr& field, const BeamMeasure& measure)
{
    // Metrics measured first, so the run's lock is held only for the store of their threshold.
    {
        auto admit = thread_.Admit();
        if (!admit)
            throw RunStopped{};
        results_.powerThreshold.store(measure.threshold);
    }
    thread_.InvokeMain(Metrics{measure.info});
    StoreProfile(*field);
}

void WorkerSink::StoreProfile(const Kiv::Image::SimpleImageC& field)
{
    if (auto admit = thread_.Admit())
        results_.CopyToBeamProfile(field);
}

void WorkerSink::StoreProfile(const std::vector<double>& magnitudes)
{
    if (auto admit = thread_.Admit())
        results_.StoreProfile(magnitudes);
}

} // namespace Kiv::Application
