#include "Runs.h"

#include <algorithm>

#include "beam/TraceRows.h"
#include "companion/Fft.h"
#include "companion/KivException.h"
#include "run/DepthEngine.h"
#include "run/Workers.h"
#include "sim/ModelSource.h"
#include "sim/RunDescription.h"

namespace Kiv::Application::Python {

using Kiv::Common::KivException;
using Kiv::Image::SimpleImageC;

namespace {

void BeginPropagation(PythonSink& sink, ModelSource& source)
{
    sink.Send(Status{Msg::rstrPropagating});
    if (!source.CutToCriticalCone())
        throw KivException(Msg::rerrCriticalAngle);
}

DepthEngine::FirstLeg FirstLegOf(const ModelSource& source)
{
    return [&source](const LegSettings& settings) { return source.FirstLeg(settings); };
}

} // namespace

void RunExecZ(const Parameters& params, double zUm, PythonSink& sink)
{
    sink.Check();
    Parameters p = params;
    p.Set(Input::Z, zUm);
    const RunDescription spec = RunDescription::Of(p);
    ModelSource source(spec, sink);
    sink.Check();
    BeginPropagation(sink, source);
    DepthEngine engine(spec, sink, FirstLegOf(source), Kiv::SignalProcess::FftThreads());
    engine.ExecZ(zUm);
}

TraceOutcome RunTraceZ(const Parameters& params, bool complexRows, PythonSink& sink)
{
    const RunDescription spec = RunDescription::Of(params);
    ModelSource source(spec, sink);
    BeginPropagation(sink, source);

    const int n             = params.N();
    const int h             = params.H();
    const TraceDepths depth = TraceDepths::Of(params.TotalDepth(), h);
    TraceOutcome out{Kiv::Image::SimpleImage(n, h), std::nullopt, {}};
    if (complexRows)
        out.centres.emplace(n, h);
    out.rows.reserve(static_cast<std::size_t>(h));
    sink.Send(RowCount{h});
    const int threads = Kiv::SignalProcess::FftThreads();
    DepthEngine engine(spec, sink, FirstLegOf(source), depth,
                       DepthEngine::LanesFor(spec.propagation, threads),
                       DepthEngine::FftThreadsPerLane(spec.propagation, threads));
    for (int r = 0; r < h; ++r) {
        sink.Send(RowDepth{depth.Depth(r)});
        engine.ExecRow(r);
        const std::vector<double>& profile = sink.Profile();
        std::copy(profile.begin(), profile.end(), out.image.Data() + std::size_t(r) * n);
        out.rows.push_back({depth.Depth(r), sink.LastInfo(), AxisPeakOfLine(profile)});
        if (out.centres)
            CopyCentreLine(*sink.LastField(), *out.centres, r);
        sink.Send(RowDone{r + 1});
    }
    return out;
}

void CopyCentreLine(const SimpleImageC& field, SimpleImageC& out, int row)
{
    const int n = field.Width();
    const int r = n / 2;
    for (int x = 0; x < n; ++x) {
        const auto a = field(r, x);
        const auto b = field(r - 1, x);
        // Halved per part, as the profile is, so that its magnitude is the profile.
        out(row, x) = {(a.real() + b.real()) / 2, (a.imag() + b.imag()) / 2};
    }
}

} // namespace Kiv::Application::Python
