#pragma once

#include <utility>
#include <vector>

#include <QSize>
#include <QString>
#include <QWidget>

#include "beam/BeamState.h"
#include "beam/LayerMarks.h"
#include "beam/TraceRows.h"
#include "sim/Parameters.h"

class QColor;
class QComboBox;
class QCustomPlot;
class QCPItemStraightLine;
class QCPItemText;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QMouseEvent;
class QPen;

namespace Kiv::Application::Plots {

// What the main window tells at each refresh.
struct PlotInputs
{
    double fullWidthUm = 0; // the inputs as they stand, for results no run has made
    double z1Um        = 0;
    double z2Um        = 0;
    double zUm         = 0; // the current depth Z
    bool halfWidth     = false;
    bool running       = false;
    // The result boxes show the quoted metrics (peak maximum, beam width at beamRangeDb), as
    // under the refined model, rather than the peak height and beam radius; every view follows.
    bool quoted        = false;
    double beamRangeDb = -6;
    LayerMarks layers{}; // of the inputs as they stand
    Parameters params{}; // the inputs as they stand, for the reflectance of their stack
};

// One tab of the plot window: a bar of controls, the plot, and a readout of the computed sample
// under the cursor. It draws only while it is in view; a tab brought into view is drawn then.
class PlotView : public QWidget
{
    Q_OBJECT

  public:
    // Copies what is new from the result state and draws it; changed inputs draw it anyway. A
    // step does a bounded amount of that work: false when some is left for the next step.
    virtual bool Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                         bool inputsChanged) = 0;
    // Shows the whole of the data again.
    virtual void Fit() = 0;
    // The readout for a point given in plot coordinates.
    virtual QString ReadoutAt(double key, double value) const = 0;
    // The plot's data as CSV text.
    virtual QString Csv() const = 0;

    // Draws the plot at the next chance, in view or not.
    void Replot();
    QWidget* PlotWidget() const;
    std::pair<double, double> AxisRange(Qt::Orientation orientation) const;
    QPoint PlotPixel(double key, double value) const;
    // Write the plot as a picture (.png, or .pdf by its suffix; a PDF carries the title) of the
    // given size in pixels (the widget's when empty), or its data as CSV; the empty string, or
    // the error text.
    QString ExportImage(const QString& path, QSize size, const QString& title);
    QString ExportCsv(const QString& path) const;

  signals:
    // A control of the view changed what it shows: steps are needed to draw it.
    void WorkLeft();

  protected:
    PlotView() = default;
    // The bar's choice of linear amplitude or dB, and the dB floor starting at floorDb.
    QComboBox* NewScaleBox(const char* name);
    QDoubleSpinBox* NewFloorBox(const char* name, double floorDb);
    // Lays out the bar above a new plot and the readout below it.
    QCustomPlot* AddPlot(QHBoxLayout* bar, const char* plotName, const char* readoutName);
    void ReplotInView();
    // The readout of the point under the cursor.
    void ShowReadout(QMouseEvent* event);

    QCustomPlot* plot_ = nullptr;
    QLabel* readout_   = nullptr;
};

// A number in a label or readout: six significant digits.
QString LabelNumber(double v);

// A line across the whole axis rect, placed at a depth (horizontal) or an x (vertical).
QCPItemStraightLine* NewLine(QCustomPlot* plot, const QPen& pen);
void PlaceHorizontal(QCPItemStraightLine* line, double y);
void PlaceVertical(QCPItemStraightLine* line, double x);

// A label at a plot coordinate on one axis and at a fraction of the axis rect on the other.
QCPItemText* NewLabel(QCustomPlot* plot, const QColor& color, Qt::Alignment alignment);

// A specimen's boundaries below the first and every layer's name, on a plot whose depth runs
// along one axis (the vertical one of the trace, the horizontal one of the metrics).
class LayerMarkItems
{
  public:
    LayerMarkItems(QCustomPlot* plot, Qt::Orientation depthAxis);
    // Shows these marks, none for the panel's two media (whose one boundary the view draws).
    void Show(const LayerMarks& marks);
    int LabelCount() const;

  private:
    QCustomPlot* plot_;
    Qt::Orientation depthAxis_;
    std::vector<QCPItemStraightLine*> lines_;
    std::vector<QCPItemText*> labels_;
};

} // namespace Kiv::Application::Plots
