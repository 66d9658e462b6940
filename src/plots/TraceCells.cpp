#include "plots/TraceCells.h"

#include <algorithm>
#include <cmath>

#include <qcustomplot.h>

namespace Kiv::Application::Plots {

namespace {
// Rows per colour map of the trace image.
constexpr int rowsPerBand = 128;
} // namespace

// A band whose picture can be made ahead of the replot that draws it; left to the library, every
// band's picture is made in one replot after the colour range changed.
class TraceBand : public QCPColorMap
{
  public:
    using QCPColorMap::QCPColorMap;

    void CellsChanged() { cellsChanged_ = true; }
    bool PictureCurrent() const { return !cellsChanged_ && !mMapImageInvalidated; }
    // The picture the replot would make, from the same cells, colour range and gradient.
    void MakePicture()
    {
        updateMapImage();
        cellsChanged_ = false;
    }

  private:
    bool cellsChanged_ = true;
};

TraceCells::TraceCells(QCustomPlot* plot, QCPColorScale* colorScale)
    : plot_(plot), colorScale_(colorScale)
{}

void TraceCells::Restart(bool db, int rows)
{
    for (TraceBand* band : bands_)
        band->setVisible(false);
    db_     = db;
    zeroed_ = 0;
    rows_.resize(static_cast<std::size_t>(std::max(rows, 0)));
    for (int r = 0; r < rows; ++r)
        rows_[static_cast<std::size_t>(r)] = r;
}

void TraceCells::Show()
{
    for (TraceBand* band : bands_)
        band->setVisible(true);
}

void TraceCells::MarkRow(int r)
{
    rows_.push_back(r);
}

bool TraceCells::Fits(const TracePlotData& trace) const
{
    return !bands_.empty() && n_ == trace.n && bandFirst_.back() == trace.h &&
           fullWidthUm_ == trace.fullWidthUm && totalDepthUm_ == trace.totalDepthUm;
}

// Bands of about rowsPerBand rows, none with a single row, which has no row spacing to show. Each
// band but the last also holds the next band's first row: two maps that merely meet leave a line
// of background between them wherever their edges round apart. Their cells take memory only when
// they are first set to zero.
void TraceCells::MakeBands(const TracePlotData& trace)
{
    for (TraceBand* band : bands_)
        plot_->removePlottable(band);
    bands_.clear();
    bandFirst_.clear();
    const int n = trace.n;
    const int h = trace.h;
    for (int first = 0; first < h;) {
        int end = std::min(h, first + rowsPerBand);
        if (h - end < 2)
            end = h;
        const int last = std::min(end, h - 1); // the next band's first row, or its own last
        auto* band     = new TraceBand(plot_->xAxis, plot_->yAxis);
        band->setVisible(false);
        band->setLayer("maps");
        band->setInterpolate(false); // one flat cell per computed sample
        band->setTightBoundary(false);
        band->setColorScale(colorScale_);
        band->data()->setRange(
            QCPRange(ColumnX(0, n, trace.fullWidthUm), ColumnX(n - 1, n, trace.fullWidthUm)),
            QCPRange(TraceRowDepthUm(first, h, trace.totalDepthUm),
                     TraceRowDepthUm(last, h, trace.totalDepthUm)));
        bands_.push_back(band);
        bandFirst_.push_back(first);
        first = end;
    }
    bandFirst_.push_back(h);
    n_            = n;
    fullWidthUm_  = trace.fullWidthUm;
    totalDepthUm_ = trace.totalDepthUm;
    zeroed_       = 0;
}

std::size_t TraceCells::BandOf(int row) const
{
    return static_cast<std::size_t>(std::upper_bound(bandFirst_.begin(), bandFirst_.end(), row) -
                                    bandFirst_.begin() - 1);
}

int TraceCells::RowsOf(std::size_t band) const
{
    const int h = bandFirst_.back();
    return std::min(bandFirst_[band + 1], h - 1) - bandFirst_[band] + 1;
}

// In dB the cells hold 20·log10 of the amplitude, so a new maximum rewrites no cell.
double TraceCells::Cell(double value) const
{
    return db_ ? (value > 0 ? 20 * std::log10(value) : -1000) : value;
}

bool TraceCells::Write(const TracePlotData& trace, std::size_t samples)
{
    if (!Fits(trace))
        MakeBands(trace);
    const int n         = trace.n;
    std::size_t written = 0;
    for (; zeroed_ < bands_.size() && written < samples; ++zeroed_) {
        const int rows        = RowsOf(zeroed_);
        QCPColorMapData* data = bands_[zeroed_]->data();
        data->setSize(n, rows);
        data->fill(Cell(0));
        bands_[zeroed_]->CellsChanged();
        written += static_cast<std::size_t>(n) * static_cast<std::size_t>(rows);
    }
    if (zeroed_ < bands_.size())
        return false;
    std::size_t done = 0;
    for (; done < rows_.size() && written < samples; ++done) {
        const int r         = rows_[done];
        const std::size_t b = BandOf(r);
        const bool shared   = b > 0 && r == bandFirst_[b]; // also the last row of the band above
        for (int i = 0; i < n; ++i) {
            const double value = Cell(trace.Value(r, i));
            bands_[b]->data()->setCell(i, r - bandFirst_[b], value);
            if (shared)
                bands_[b - 1]->data()->setCell(i, r - bandFirst_[b - 1], value);
        }
        bands_[b]->CellsChanged();
        if (shared)
            bands_[b - 1]->CellsChanged();
        written += static_cast<std::size_t>(n);
    }
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(done));
    return rows_.empty();
}

bool TraceCells::Colour(std::size_t samples)
{
    std::size_t made = 0;
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        if (bands_[b]->PictureCurrent())
            continue;
        if (made >= samples)
            return false;
        bands_[b]->MakePicture();
        made += static_cast<std::size_t>(n_) * static_cast<std::size_t>(RowsOf(b));
    }
    return true;
}

} // namespace Kiv::Application::Plots
