#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "companion/LanesAhead.h"
#include "companion/SimpleImage.h"
#include "sim/GridPool.h"
#include "sim/Media.h"
#include "sim/MirrorQuarter.h"
#include "sim/Parameters.h"
#include "sim/Simulation.h"

namespace Kiv::Application {

// The depth rows of one Trace Z run by the angular spectrum: row r lies at z = r·step, and
// ExecZ(r) does what sim.ExecZ(thread, z, sonicSource, d2) does there (the same legs published,
// stop checks, metrics message and profile) at about one inverse FFT per row.
// What a row needs is made once per layer of the media: the spectrum of the field entering the
// layer, and for the layers below the first the fields arriving at each boundary above, which
// are the same for every row there.
// The transfer function of a row is the previous one of its lane carried on by one complex
// multiply per sample, made afresh from sines and cosines every few dozen rows so that
// rounding cannot drift. With two lanes a second thread makes the next row while the caller
// reports the current one, each transform on one thread.
// A mirror-symmetric source without attenuation keeps every field mirror-symmetric; its rows
// are then worked on one quarter (MirrorQuarter) and measured there, and only the published
// grid is filled out whole.
// The parameters are taken when the series is made: the window keeps a run's inputs fixed.
class DepthSeries
{
  public:
    // lanes: rows made side by side (1 or 2), each FFT on fftThreads threads.
    DepthSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource, double step, int rows,
                int lanes, int fftThreads);
    // The same through the given media instead of those of the parameters.
    DepthSeries(Simulation& sim, Worker& thread, FieldPtr sonicSource, Media media, double step,
                int rows, int lanes, int fftThreads);
    ~DepthSeries();
    DepthSeries(const DepthSeries&)            = delete;
    DepthSeries& operator=(const DepthSeries&) = delete;

    // Rows are asked for in increasing order. True when the run was asked to stop.
    bool ExecZ(int row);

    // Whether the fields are worked on one quarter (a mirror-symmetric source, no attenuation).
    bool WorksOnQuarter() const { return quarter_.has_value(); }

    // Lanes and FFT threads per lane for a worker that may use `threads` cores.
    static int LanesFor(int threads) { return threads >= 2 ? 2 : 1; }
    static int FftThreadsPerLane(int threads) { return std::max(1, threads / LanesFor(threads)); }

    // Rows a lane carries its transfer function on before making it afresh.
    static constexpr int reseedRows = 32;
    // Whether row (≥ firstRow) of a layer whose first row made is firstRow gets a transfer
    // function made afresh rather than carried on: the first row of each lane in the layer, and
    // every (reseedRows + 1)th row of that lane from there. Lane l makes the rows l, l + lanes, …
    static bool MakesFreshTransfer(int row, int lanes, int firstRow);

  private:
    // What every row of one layer shares.
    struct Medium
    {
        std::size_t index; // of the layer
        double top;        // depth of its top, µm
        int firstRow;      // the first row below depth 0 that lies in it
        double lambda;
        double attenuation;                // per µm; used only with attenuation on
        Kiv::Image::SimpleImageC spectrum; // of the entering field, times 1/N²; or its quarter
        Kiv::Image::SimpleImageC step;     // quadrant over lanes·step
        std::vector<FieldPtr> arrivals;    // the fields arriving at each boundary above, top down
    };
    // A row's field, with its metrics when the lane measured them.
    struct Row
    {
        FieldPtr field;
        std::optional<BeamMeasure> measure;
    };
    // What a lane carries from one of its rows to its next.
    struct Lane
    {
        int lastRow = -1;
        std::shared_ptr<const Medium> medium;
        // Quadrant at the last row made; on the quarter path times the quarter spectrum, so
        // that carrying it on carries their product.
        Kiv::Image::SimpleImageC transfer;
        std::optional<MirrorQuarter::Scratch> scratch; // on the quarter path
    };

    double Depth(int row) const { return static_cast<double>(row) * step_; }
    int FirstRowOf(std::size_t layer) const;
    // Rows from the one asked for on that may be made or held ready: one more than the lanes,
    // so that a lane finishing early starts its next row while the caller reports. Each is an
    // N × N grid (16 MB at N = 1024).
    int Window() const { return lanes_ + 1; }
    // Forward 2-D transform, unnormalised.
    void Transform(Kiv::Image::SimpleImageC& g) const;
    std::shared_ptr<const Medium> MediumOf(std::size_t index);
    std::shared_ptr<const Medium> MakeFirstMedium();
    std::shared_ptr<const Medium> MakeNextMedium(const Medium& above);
    // The field of the medium's entering field carried over distance by the transfer
    // function, whose quadrant is given (on the quarter path: times the quarter spectrum).
    FieldPtr FieldFromTransfer(const Medium& medium, const Kiv::Image::SimpleImageC& transfer,
                               double distance, Lane* lane) const;
    // The spectrum a medium keeps of the field entering it.
    Kiv::Image::SimpleImageC SpectrumOf(const Kiv::Image::SimpleImageC& entering) const;
    Row MakeRow(Lane& lane, int row);

    Simulation& sim_;
    Worker& thread_;
    const FieldPtr source_;
    const Parameters prm_;
    const Media layers_;
    const double step_;
    const int rows_;
    const int lanes_;
    const int fftThreads_;
    const std::shared_ptr<GridPool> pool_;
    // Set when the fields are worked on one quarter: a mirror-symmetric source without
    // attenuation, whose every field stays mirror-symmetric.
    const std::optional<MirrorQuarter> quarter_;

    std::mutex mediumMutex_;
    std::vector<std::shared_ptr<const Medium>> media_; // made top down; each drops the one above

    std::vector<Lane> laneState_;
    std::optional<Kiv::Common::LanesAhead<Row>> rowsAhead_; // last: uses the members above
    bool started_ = false; // plans awaited and second lane started; worker thread only
};

} // namespace Kiv::Application
