#pragma once

#include <cstddef>
#include <vector>

#include "plots/PlotData.h"

class QCPColorScale;
class QCustomPlot;

namespace Kiv::Application::Plots {

class TraceBand;

// The cells of the trace image: bands of rows, each a colour map of its own, so that a new row
// redraws its band only. Cells are written, and the bands' pictures made, a bounded number at a
// time, so that a large image is drawn over several turns of the event loop. From a restart until
// they are shown again the bands are hidden: a replot in between shows no half-made image.
class TraceCells
{
  public:
    TraceCells(QCustomPlot* plot, QCPColorScale* colorScale);

    // Every cell is to be written again, in dB or as amplitudes: the bands are hidden and set to
    // zero, then rows 0 … rows − 1 are written from the image.
    void Restart(bool db, int rows);
    void Show();
    // Row r of the image changed.
    void MarkRow(int r);
    bool Db() const { return db_; }

    // Writes about `samples` cells of the image, zeros of the bands first (bands of other sizes
    // or depths are made anew), then the changed rows; true when every cell shows the image.
    bool Write(const TracePlotData& trace, std::size_t samples);
    // Makes the pictures of about `samples` cells of bands whose cells or colour range changed;
    // true when every band's picture is current, so that a replot only draws them.
    bool Colour(std::size_t samples);

  private:
    bool Fits(const TracePlotData& trace) const;
    void MakeBands(const TracePlotData& trace);
    std::size_t BandOf(int row) const;
    int RowsOf(std::size_t band) const;
    double Cell(double value) const;

    QCustomPlot* plot_;
    QCPColorScale* colorScale_;
    std::vector<TraceBand*> bands_;
    std::vector<int> bandFirst_; // first row of each band, and the row count after the last
    // The image the bands were made for.
    int n_               = 0;
    double fullWidthUm_  = 0;
    double totalDepthUm_ = 0;
    bool db_             = false;
    std::size_t zeroed_  = 0; // bands 0 … zeroed_ − 1 hold zeros or written rows
    std::vector<int> rows_;   // rows to write
};

} // namespace Kiv::Application::Plots
