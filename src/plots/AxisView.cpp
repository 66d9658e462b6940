#include "plots/AxisView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace Kiv::Application::Plots {

AxisView::AxisView(std::function<void(double zUm)> setDepth) : setDepth_(std::move(setDepth))
{
    auto* bar  = new QHBoxLayout;
    auto* note = new QLabel("Metrics of every row of the last Trace Z; click a depth to set Z.");
    auto* fit  = new QPushButton("&Fit", this);
    fit->setObjectName("btnAxisFit");
    bar->addWidget(note);
    bar->addStretch();
    bar->addWidget(fit);
    AddPlot(bar, "plotAxis", "lblAxisReadout");
    // The focus summary on a line of its own above the plot; a long one never widens the window.
    focusText_ = new QLabel(this);
    focusText_->setObjectName("lblFocus");
    focusText_->setWordWrap(true);
    focusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    focusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, focusText_);
    SetUpPlot();

    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() != Qt::NoButton)
            autoFit_ = false;
        ShowReadout(event);
    });
    connect(plot_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { pressAt_ = event->pos(); });
    connect(plot_, &QCustomPlot::mouseRelease, this, &AxisView::OnClick);
    connect(plot_, &QCustomPlot::mouseWheel, this, [this] { autoFit_ = false; });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(); });
}

void AxisView::SetUpPlot()
{
    QCustomPlot* plot = plot_;
    plot->xAxis->setLabel("z [µm]");
    plot->yAxis->setLabel("Amplitude [% of source]");
    plot->yAxis2->setLabel("Beam radius [µm]");
    plot->yAxis2->setVisible(true);
    plot->axisRect()->setRangeZoomAxes({plot->xAxis, plot->yAxis, plot->yAxis2});
    plot->axisRect()->setRangeDragAxes({plot->xAxis, plot->yAxis, plot->yAxis2});
    QCPGraph* peak = plot->addGraph(plot->xAxis, plot->yAxis);
    peak->setName("Peak height [%]");
    peak->setPen(QPen(QColor(30, 80, 200), 1.5));
    QCPGraph* axisPeak = plot->addGraph(plot->xAxis, plot->yAxis);
    axisPeak->setName("Axis peak [%]");
    axisPeak->setPen(QPen(QColor(210, 40, 40), 1.5));
    QCPGraph* radius = plot->addGraph(plot->xAxis, plot->yAxis2);
    radius->setName("Beam radius [µm] (right axis)");
    radius->setPen(QPen(QColor(20, 150, 60), 1.5, Qt::DashLine));
    // The legend in a row of its own below the axes, where it never hides a curve.
    plot->legend->setVisible(true);
    auto* legendRow = new QCPLayoutGrid;
    plot->plotLayout()->addElement(1, 0, legendRow);
    plot->plotLayout()->setRowStretchFactor(1, 0.001);
    legendRow->setMargins(QMargins(5, 0, 5, 5));
    legendRow->addElement(0, 0, plot->legend);
    plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot->legend->setBorderPen(Qt::NoPen);

    boundary_     = NewLine(plot, QPen(QColor(0, 150, 220), 1.5, Qt::DashLine));
    boundaryText_ = NewLabel(plot, QColor(0, 90, 160), Qt::AlignRight | Qt::AlignTop);
    boundaryText_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    boundaryText_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    depth_      = NewLine(plot, QPen(QColor(60, 160, 60), 1, Qt::DashDotLine));
    focus_      = NewLine(plot, QPen(QColor(120, 60, 160), 1.5, Qt::DotLine));
    layerMarks_ = std::make_unique<LayerMarkItems>(plot, Qt::Horizontal);
}

bool AxisView::Refresh(const BeamState&, const TraceRows& rows, const PlotInputs& inputs,
                       bool inputsChanged)
{
    depthUm_ = inputs.zUm;
    quoted_  = inputs.quoted;
    if (rows.Generation() == generation_ && !inputsChanged)
        return true;
    generation_ = rows.Generation();
    axis_       = MakeAxisData(rows);
    Draw();
    return true;
}

void AxisView::Draw()
{
    const auto vec = [](const std::vector<double>& v) {
        return QVector<double>(v.begin(), v.end());
    };
    // The kind of metrics the result boxes show.
    const QVector<double> z = vec(axis_.zUm);
    plot_->graph(0)->setData(z, vec(quoted_ ? axis_.peakMaximum : axis_.peakHeight), true);
    plot_->graph(0)->setName(quoted_ ? "Peak max. [%]" : "Peak height [%]");
    plot_->graph(1)->setData(z, vec(axis_.axisPeak), true);
    plot_->graph(2)->setData(z, vec(quoted_ ? axis_.beamWidth : axis_.beamRadius), true);
    plot_->graph(2)->setName(quoted_ ? "Beam width [µm] (right axis)"
                                     : "Beam radius [µm] (right axis)");
    plot_->yAxis2->setLabel(quoted_ ? "Beam width [µm]" : "Beam radius [µm]");
    focus_->setVisible(axis_.focus.has_value());
    PlaceVertical(focus_, axis_.focus ? axis_.focus->depthUm : 0);
    focusText_->setText(axis_.focus
                            ? QString::fromStdString(FocusSentence(*axis_.focus, axis_.focusOfDisc))
                            : QString());
    focusText_->setVisible(axis_.focus.has_value());
    const bool twoMedia = axis_.z2Um > 0 && !axis_.zUm.empty();
    boundary_->setVisible(twoMedia);
    boundaryText_->setVisible(twoMedia);
    PlaceVertical(boundary_, axis_.z1Um);
    boundaryText_->position->setCoords(axis_.z1Um, 0.01);
    boundaryText_->setText(QString("Z1 = %1 µm (boundary) ").arg(LabelNumber(axis_.z1Um)));
    PlaceVertical(depth_, depthUm_);
    layerMarks_->Show(axis_.zUm.empty() ? LayerMarks() : axis_.layers);
    if (autoFit_)
        Fit();
    else
        ReplotInView();
}

void AxisView::Fit()
{
    autoFit_ = true;
    plot_->rescaleAxes();
    if (!axis_.zUm.empty()) {
        const double bottom =
            axis_.layers.Empty() ? axis_.z1Um + axis_.z2Um : axis_.layers.bottomUm;
        plot_->xAxis->setRange(0, std::max(axis_.zUm.back(), bottom));
        plot_->yAxis->setRangeLower(0);
        plot_->yAxis2->setRangeLower(0);
        plot_->yAxis->scaleRange(1.08, plot_->yAxis->range().lower);
        plot_->yAxis2->scaleRange(1.08, plot_->yAxis2->range().lower);
    }
    ReplotInView();
}

void AxisView::OnClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (event->pos() - pressAt_).manhattanLength() > 3)
        return;
    const int row = axis_.NearestRow(plot_->xAxis->pixelToCoord(event->position().x()));
    if (row >= 0 && setDepth_)
        setDepth_(axis_.zUm[static_cast<std::size_t>(row)]);
}

QString AxisView::ReadoutAt(double key, double) const
{
    const int row = axis_.NearestRow(key);
    if (row < 0)
        return {};
    const auto k = static_cast<std::size_t>(row);
    return QString("z = %1 µm: %2 %3 %, axis peak %4 %, %5 %6 µm, pow. density ratio %7  [row "
                   "%8]")
        .arg(LabelNumber(axis_.zUm[k]), QString(quoted_ ? "peak max." : "peak height"),
             LabelNumber(quoted_ ? axis_.peakMaximum[k] : axis_.peakHeight[k]),
             LabelNumber(axis_.axisPeak[k]), QString(quoted_ ? "beam width" : "beam radius"),
             LabelNumber(quoted_ ? axis_.beamWidth[k] : axis_.beamRadius[k]),
             LabelNumber(axis_.powerDensityRatio[k]))
        .arg(row);
}

QString AxisView::Csv() const
{
    return AxisCsv(axis_);
}

} // namespace Kiv::Application::Plots
