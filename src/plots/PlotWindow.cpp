#include "plots/PlotWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace Kiv::Application {

using namespace Kiv::Application::Plots;

namespace {

// Rows copied per hold of the trace lock, so a worker waits at most this many row copies.
constexpr int rowsPerLock = 64;
// Rows per colour map of the trace image.
constexpr int rowsPerBand = 128;

QString Num(double v)
{
    return QString::number(v, 'g', 6);
}

// A line across the whole axis rect at a depth (horizontal) or an x (vertical).
QCPItemStraightLine* NewLine(QCustomPlot* plot, const QPen& pen)
{
    auto* line = new QCPItemStraightLine(plot);
    line->setPen(pen);
    line->setSelectable(false);
    return line;
}

void PlaceHorizontal(QCPItemStraightLine* line, double y)
{
    line->point1->setCoords(0, y);
    line->point2->setCoords(1, y);
}

void PlaceVertical(QCPItemStraightLine* line, double x)
{
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
}

// A label at a plot coordinate on one axis and at a fraction of the axis rect on the other.
QCPItemText* NewLabel(QCustomPlot* plot, const QColor& color, Qt::Alignment alignment)
{
    auto* text = new QCPItemText(plot);
    text->setColor(color);
    text->setPositionAlignment(alignment);
    text->setSelectable(false);
    text->setBrush(QBrush(QColor(255, 255, 255, 190)));
    text->setPadding(QMargins(2, 0, 2, 0));
    return text;
}

// Ticks of a colour bar whose values are offset from what its labels say: the labels read
// value − offset, at round label values.
class RelativeTicker : public QCPAxisTicker
{
  public:
    double offset = 0;

  protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override
    {
        QVector<double> ticks;
        if (!(tickStep > 0))
            return ticks;
        const double first = std::ceil((range.lower - offset) / tickStep - 1e-9) * tickStep;
        for (double label = first; label + offset <= range.upper + tickStep * 1e-9;
             label += tickStep)
            ticks.push_back(label + offset);
        return ticks;
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override
    {
        double label = tick - offset;
        if (std::abs(label) < 1e-9)
            label = 0;
        return QCPAxisTicker::getTickLabel(label, locale, formatChar, precision);
    }
};

// The smallest of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten that is ≥ v > 0.
double RoundUp(double v)
{
    const double decade = std::pow(10.0, std::floor(std::log10(v)));
    for (const double step : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (step * decade >= v)
            return step * decade;
    return 10 * decade;
}

} // namespace

PlotWindow::PlotWindow(Source source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source))
{
    setObjectName("PlotWindow");
    setWindowTitle("Velmaris Plots");
    resize(780, 620);

    auto* layout = new QVBoxLayout(this);
    tabs_        = new QTabWidget(this);
    tabs_->setObjectName("tabPlots");
    tabs_->addTab(CreateTraceTab(), "Trace");
    tabs_->addTab(CreateAxisTab(), "Along the axis");
    tabs_->addTab(CreateProfileTab(), "Across the beam");
    layout->addWidget(tabs_);

    auto* buttons     = new QHBoxLayout;
    auto* exportImage = new QPushButton("Export &Image...", this);
    exportImage->setObjectName("btnExportImage");
    auto* exportData = new QPushButton("Export &Data (CSV)...", this);
    exportData->setObjectName("btnExportData");
    buttons->addStretch();
    buttons->addWidget(exportImage);
    buttons->addWidget(exportData);
    layout->addLayout(buttons);
    connect(exportImage, &QPushButton::clicked, this, &PlotWindow::ExportImageClicked);
    connect(exportData, &QPushButton::clicked, this, &PlotWindow::ExportDataClicked);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (QCustomPlot* plot = PlotOf(CurrentPlot()))
            plot->replot(QCustomPlot::rpQueuedReplot);
    });

    timer_ = new QTimer(this);
    timer_->setInterval(refreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, &PlotWindow::Refresh);
    Refresh();
}

PlotWindow::~PlotWindow() = default;

QCustomPlot* PlotWindow::NewPlot(QWidget* parent, const char* name)
{
    auto* plot = new QCustomPlot(parent);
    plot->setObjectName(name);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setMouseTracking(true);
    plot->setMinimumSize(320, 240);
    return plot;
}

QWidget* PlotWindow::CreateTraceTab()
{
    auto* tab    = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* bar    = new QHBoxLayout;
    traceScale_  = new QComboBox(tab);
    traceScale_->setObjectName("cmbTraceScale");
    traceScale_->addItems({"Linear [% of source]", "dB re maximum"});
    traceFloor_ = new QDoubleSpinBox(tab);
    traceFloor_->setObjectName("numTraceFloor");
    traceFloor_->setRange(-200, -1);
    traceFloor_->setDecimals(0);
    traceFloor_->setValue(-40);
    traceFloor_->setSuffix(" dB");
    keepAspect_ = new QCheckBox("Keep &aspect (true scale)", tab);
    keepAspect_->setObjectName("chkKeepAspect");
    keepAspect_->setChecked(true);
    auto* fit = new QPushButton("&Fit", tab);
    fit->setObjectName("btnTraceFit");
    bar->addWidget(new QLabel("Scale:", tab));
    bar->addWidget(traceScale_);
    bar->addWidget(new QLabel("Floor:", tab));
    bar->addWidget(traceFloor_);
    bar->addWidget(keepAspect_);
    bar->addStretch();
    bar->addWidget(fit);
    layout->addLayout(bar);

    tracePlot_ = NewPlot(tab, "plotTrace");
    layout->addWidget(tracePlot_, 1);
    traceReadout_ = new QLabel(tab);
    traceReadout_->setObjectName("lblTraceReadout");
    traceReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(traceReadout_);

    QCustomPlot* plot = tracePlot_;
    plot->xAxis->setLabel("x [µm]");
    plot->yAxis->setLabel("z [µm]");
    plot->yAxis->setRangeReversed(true); // the transducer on top, as in the window's views
    plot->addLayer("maps", plot->layer("main"), QCustomPlot::limBelow);
    colorScale_ = new QCPColorScale(plot);
    plot->plotLayout()->addElement(0, 1, colorScale_);
    colorScale_->setType(QCPAxis::atRight);
    colorScale_->setGradient(QCPColorGradient::gpThermal);
    colorScale_->axis()->setTicker(QSharedPointer<RelativeTicker>::create());
    auto* group = new QCPMarginGroup(plot);
    plot->axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, group);
    colorScale_->setMarginGroup(QCP::msTop | QCP::msBottom, group);

    boundaryLine_ = NewLine(plot, QPen(QColor(0, 200, 255), 1.5, Qt::DashLine));
    boundaryText_ = NewLabel(plot, QColor(0, 90, 160), Qt::AlignLeft | Qt::AlignBottom);
    depthLine_    = NewLine(plot, QPen(QColor(60, 220, 60), 1.5, Qt::DashDotLine));
    depthText_    = NewLabel(plot, QColor(0, 110, 0), Qt::AlignRight | Qt::AlignBottom);
    for (QCPItemText* text : {boundaryText_, depthText_}) {
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setTypeY(QCPItemPosition::ptPlotCoords);
    }

    connect(plot, &QCustomPlot::afterLayout, this, &PlotWindow::ApplyTraceView);
    connect(plot, &QCustomPlot::mouseWheel, this, [this] { traceFitted_ = false; });
    connect(plot, &QCustomPlot::mouseMove, this, &PlotWindow::OnTraceMouseMove);
    connect(traceScale_, &QComboBox::currentIndexChanged, this, [this] { DrawTrace(); });
    connect(traceFloor_, &QDoubleSpinBox::valueChanged, this, [this] { DrawTrace(); });
    connect(keepAspect_, &QCheckBox::toggled, this, [this] { Fit(Plot::Trace); });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(Plot::Trace); });
    return tab;
}

QWidget* PlotWindow::CreateAxisTab()
{
    auto* tab    = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* bar    = new QHBoxLayout;
    auto* note   = new QLabel("Metrics of every row of the last Trace Z; click a depth to set Z.");
    auto* fit    = new QPushButton("&Fit", tab);
    fit->setObjectName("btnAxisFit");
    bar->addWidget(note);
    bar->addStretch();
    bar->addWidget(fit);
    layout->addLayout(bar);
    axisPlot_ = NewPlot(tab, "plotAxis");
    layout->addWidget(axisPlot_, 1);
    axisReadout_ = new QLabel(tab);
    axisReadout_->setObjectName("lblAxisReadout");
    axisReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(axisReadout_);

    QCustomPlot* plot = axisPlot_;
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

    axisBoundary_     = NewLine(plot, QPen(QColor(0, 150, 220), 1.5, Qt::DashLine));
    axisBoundaryText_ = NewLabel(plot, QColor(0, 90, 160), Qt::AlignRight | Qt::AlignTop);
    axisBoundaryText_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    axisBoundaryText_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    axisDepth_ = NewLine(plot, QPen(QColor(60, 160, 60), 1, Qt::DashDotLine));

    connect(plot, &QCustomPlot::mouseMove, this, &PlotWindow::OnAxisMouseMove);
    connect(plot, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { axisPressAt_ = event->pos(); });
    connect(plot, &QCustomPlot::mouseRelease, this, &PlotWindow::OnAxisClick);
    connect(plot, &QCustomPlot::mouseWheel, this, [this] { axisAutoFit_ = false; });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(Plot::Axis); });
    return tab;
}

QWidget* PlotWindow::CreateProfileTab()
{
    auto* tab     = new QWidget;
    auto* layout  = new QVBoxLayout(tab);
    auto* bar     = new QHBoxLayout;
    profileScale_ = new QComboBox(tab);
    profileScale_->setObjectName("cmbProfileScale");
    profileScale_->addItems({"Linear [% of source]", "dB re maximum"});
    profileFloor_ = new QDoubleSpinBox(tab);
    profileFloor_->setObjectName("numProfileFloor");
    profileFloor_->setRange(-200, -1);
    profileFloor_->setDecimals(0);
    profileFloor_->setValue(-60);
    profileFloor_->setSuffix(" dB");
    auto* fit = new QPushButton("&Fit", tab);
    fit->setObjectName("btnProfileFit");
    bar->addWidget(new QLabel("Scale:", tab));
    bar->addWidget(profileScale_);
    bar->addWidget(new QLabel("Floor:", tab));
    bar->addWidget(profileFloor_);
    bar->addStretch();
    bar->addWidget(fit);
    layout->addLayout(bar);
    profilePlot_ = NewPlot(tab, "plotProfile");
    layout->addWidget(profilePlot_, 1);
    profileReadout_ = new QLabel(tab);
    profileReadout_->setObjectName("lblProfileReadout");
    profileReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(profileReadout_);

    QCustomPlot* plot = profilePlot_;
    plot->xAxis->setLabel("x [µm]");
    QCPGraph* graph = plot->addGraph();
    graph->setName("Profile");
    graph->setPen(QPen(QColor(30, 80, 200), 1.5));
    levelLine_   = NewLine(plot, QPen(QColor(200, 120, 0), 1.5, Qt::DashLine));
    levelText_   = NewLabel(plot, QColor(150, 80, 0), Qt::AlignLeft | Qt::AlignBottom);
    radiusLeft_  = NewLine(plot, QPen(QColor(20, 150, 60), 1.5, Qt::DashDotLine));
    radiusRight_ = NewLine(plot, QPen(QColor(20, 150, 60), 1.5, Qt::DashDotLine));
    radiusText_  = NewLabel(plot, QColor(0, 110, 40), Qt::AlignRight | Qt::AlignTop);
    levelText_->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    levelText_->position->setTypeY(QCPItemPosition::ptPlotCoords);
    radiusText_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    radiusText_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);

    connect(plot, &QCustomPlot::mouseMove, this, &PlotWindow::OnProfileMouseMove);
    connect(plot, &QCustomPlot::mouseWheel, this, [this] { profileAutoFit_ = false; });
    connect(plot, &QCustomPlot::mousePress, this, [this] { profileAutoFit_ = false; });
    connect(profileScale_, &QComboBox::currentIndexChanged, this, [this] {
        profileAutoFit_ = true;
        DrawProfile();
    });
    connect(profileFloor_, &QDoubleSpinBox::valueChanged, this, [this] { DrawProfile(); });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(Plot::Profile); });
    return tab;
}

void PlotWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
    timer_->start();
}

void PlotWindow::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}

void PlotWindow::Refresh()
{
    const Inputs inputs = source_.inputs ? source_.inputs() : Inputs{};
    const bool inputsChanged =
        inputs.zUm != lastInputs_.zUm || inputs.halfWidth != lastInputs_.halfWidth ||
        inputs.fullWidthUm != lastInputs_.fullWidthUm || inputs.z1Um != lastInputs_.z1Um ||
        inputs.z2Um != lastInputs_.z2Um || inputs.running != lastInputs_.running;
    lastInputs_ = inputs;

    if (CopyTrace(inputs) || inputsChanged)
        DrawTrace();
    if (source_.rows->Generation() != axisGeneration_ || inputsChanged) {
        axisGeneration_ = source_.rows->Generation();
        axis_           = MakeAxisData(*source_.rows);
        DrawAxis();
    }
    if (CopyProfile(inputs) || inputsChanged)
        DrawProfile();
}

bool PlotWindow::CopyTrace(const Inputs& inputs)
{
    const BeamState& results = *source_.results;
    const TraceRows& rows    = *source_.rows;
    // The buffers are replaced only on this thread, so their sizes can be read without a lock.
    const int n = results.ProfileLength();
    const int h = results.BeamHeight();
    const bool fromRun =
        rows.HasRun() && rows.LastRun().n == n && rows.LastRun().h == h && n > 0 && h > 0;
    RunGeometry geometry;
    if (fromRun) {
        geometry = rows.LastRun();
    } else {
        geometry = RunGeometry{inputs.fullWidthUm,        inputs.z1Um, inputs.z2Um,
                               inputs.z1Um + inputs.z2Um, n,           h};
    }
    // During a run only the rows it reported are complete; once it has ended nothing writes the
    // image, and it is taken whole (a stopped run may have written a row it could not report).
    const int valid    = !fromRun ? 0 : inputs.running ? std::min(rows.RowsInImage(), h) : h;
    const int reported = std::min(rows.RowsInImage(), h);

    const bool reset = trace_.n != n || trace_.h != h || traceSerial_ != rows.Serial() ||
                       traceFromRun_ != fromRun || trace_.fullWidthUm != geometry.fullWidthUm ||
                       trace_.z1Um != geometry.z1Um || trace_.z2Um != geometry.z2Um ||
                       trace_.totalDepthUm != geometry.totalDepthUm || valid < trace_.rowsValid;
    if (reset) {
        // Other sizes or depths show the whole image again; a new run of the same keeps the view.
        if (trace_.fullWidthUm != geometry.fullWidthUm ||
            trace_.totalDepthUm != geometry.totalDepthUm || trace_.n != n || trace_.h != h)
            traceFitted_ = true;
        traceSerial_        = rows.Serial();
        traceFromRun_       = fromRun;
        trace_.n            = n;
        trace_.h            = h;
        trace_.fullWidthUm  = geometry.fullWidthUm;
        trace_.z1Um         = geometry.z1Um;
        trace_.z2Um         = geometry.z2Um;
        trace_.totalDepthUm = geometry.totalDepthUm;
        trace_.rowsValid    = 0;
        trace_.values.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(h), 0.0);
        trace_.zUm.resize(static_cast<std::size_t>(h));
        for (int r = 0; r < h; ++r)
            trace_.zUm[static_cast<std::size_t>(r)] = RowDepth(r, geometry.totalDepthUm, h);
        traceMaximum_ = 0;
        cellsValid_   = false;
        dirtyRows_.clear();
    }
    std::vector<double> chunk;
    bool changed = false;
    while (trace_.rowsValid < valid) {
        const int first          = trace_.rowsValid;
        const int end            = std::min(valid, first + rowsPerLock);
        const std::size_t offset = static_cast<std::size_t>(first) * static_cast<std::size_t>(n);
        const std::size_t count =
            static_cast<std::size_t>(end - first) * static_cast<std::size_t>(n);
        chunk.resize(count);
        {
            std::lock_guard lock(results.TraceLock());
            const Kiv::Image::SimpleImage& image = results.beam();
            if (image.Width() != n || image.Height() != h)
                break;
            std::memcpy(chunk.data(), image.Data() + offset, count * sizeof(double));
        }
        // Only rows that differ from what is shown are drawn again.
        for (int r = first; r < end; ++r) {
            const double* from = chunk.data() + static_cast<std::size_t>(r - first) * n;
            double* to         = trace_.values.data() + static_cast<std::size_t>(r) * n;
            if (std::memcmp(from, to, static_cast<std::size_t>(n) * sizeof(double)) == 0)
                continue;
            std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(double));
            for (int i = 0; i < n; ++i)
                traceMaximum_ = std::max(traceMaximum_, from[i]);
            dirtyRows_.push_back(r);
            changed = true;
        }
        for (int r = first; r < std::min(end, reported); ++r)
            trace_.zUm[static_cast<std::size_t>(r)] = rows.Rows()[static_cast<std::size_t>(r)].zUm;
        trace_.rowsValid = end;
    }
    return reset || changed;
}

bool PlotWindow::CopyProfile(const Inputs& inputs)
{
    const BeamState& results = *source_.results;
    const TraceRows& rows    = *source_.rows;
    std::vector<double> copy = results.ProfileCopy(); // under the profile lock
    const int n              = static_cast<int>(copy.size());
    const double width =
        rows.HasRun() && rows.LastRun().n == n ? rows.LastRun().fullWidthUm : inputs.fullWidthUm;
    const double threshold             = results.powerThreshold.load();
    const std::optional<BeamInfo> info = rows.LastInfo();
    const auto sameInfo                = [&] {
        if (info.has_value() != profile_.info.has_value())
            return false;
        return !info || (info->PeakHeight() == profile_.info->PeakHeight() &&
                         info->BeamRadius() == profile_.info->BeamRadius());
    };
    if (copy == profile_.amplitude && width == profile_.fullWidthUm &&
        threshold == profile_.threshold && inputs.halfWidth == profile_.halfWidth && sameInfo())
        return false;
    profile_.fullWidthUm = width;
    profile_.xUm         = ColumnXs(n, width);
    profile_.amplitude   = std::move(copy);
    profile_.threshold   = threshold;
    profile_.halfWidth   = inputs.halfWidth;
    profile_.info        = info;
    return true;
}

double PlotWindow::TraceFloorDb() const
{
    return traceFloor_->value();
}

double PlotWindow::ProfileFloorDb() const
{
    return profileFloor_->value();
}

// The image is drawn as bands of rows, each a colour map of its own, so that a new row redraws
// its band only.
void PlotWindow::MakeBands(int n, int h)
{
    for (QCPColorMap* band : bands_)
        tracePlot_->removePlottable(band);
    bands_.clear();
    bandFirst_.clear();
    for (int first = 0; first < h;) {
        int end = std::min(h, first + rowsPerBand);
        if (h - end < 2) // a band needs two rows to know its row spacing
            end = h;
        auto* band = new QCPColorMap(tracePlot_->xAxis, tracePlot_->yAxis);
        band->setLayer("maps");
        band->setInterpolate(false); // one flat cell per computed sample
        band->setTightBoundary(false);
        band->setColorScale(colorScale_);
        band->data()->setSize(n, end - first);
        band->data()->setRange(
            QCPRange(ColumnX(0, n, trace_.fullWidthUm), ColumnX(n - 1, n, trace_.fullWidthUm)),
            QCPRange(RowDepth(first, trace_.totalDepthUm, h),
                     RowDepth(end - 1, trace_.totalDepthUm, h)));
        bands_.push_back(band);
        bandFirst_.push_back(first);
        first = end;
    }
}

void PlotWindow::DrawTrace()
{
    const int n      = trace_.n;
    const int h      = trace_.h;
    const bool db    = traceScale_->currentIndex() == 1;
    const double flo = TraceFloorDb();
    if (n <= 0 || h < 2)
        return;
    if (!cellsValid_) // new sizes or depths
        MakeBands(n, h);
    // In dB the cells hold 20·log10 of the amplitude, so a new maximum redraws no cell.
    const auto cell   = [db](double v) { return db ? (v > 0 ? 20 * std::log10(v) : -1000) : v; };
    const auto setRow = [&](int r) {
        const auto band       = std::upper_bound(bandFirst_.begin(), bandFirst_.end(), r) - 1;
        QCPColorMapData* data = bands_[static_cast<std::size_t>(band - bandFirst_.begin())]->data();
        for (int i = 0; i < n; ++i)
            data->setCell(i, r - *band, cell(trace_.Value(r, i)));
    };
    if (cellsValid_ && db != cellsDb_) {
        for (int r = 0; r < h; ++r)
            setRow(r);
    } else {
        if (!cellsValid_) // trace_ was reset to zeros and holds only its dirty rows
            for (QCPColorMap* band : bands_)
                band->data()->fill(cell(0));
        for (const int r : dirtyRows_)
            setRow(r);
    }
    cellsValid_ = true;
    cellsDb_    = db;
    dirtyRows_.clear();

    // The colour range ends at a round value at or above the maximum, so that it changes, and
    // every band is drawn again, only now and then; the bar's labels count from the maximum
    // itself in dB.
    auto ticker = qSharedPointerDynamicCast<RelativeTicker>(colorScale_->axis()->ticker());
    if (db) {
        const double top = traceMaximum_ > 0 ? 20 * std::log10(traceMaximum_) : 0;
        ticker->offset   = top;
        colorScale_->setDataRange(QCPRange(std::floor(top + flo), std::ceil(top)));
        colorScale_->axis()->setLabel("Level [dB re maximum]");
    } else {
        ticker->offset = 0;
        colorScale_->setDataRange(QCPRange(0, RoundUp(traceMaximum_ > 0 ? traceMaximum_ : 1)));
        colorScale_->axis()->setLabel("Amplitude [% of source]");
    }

    const bool twoMedia = trace_.z2Um > 0;
    boundaryLine_->setVisible(twoMedia);
    boundaryText_->setVisible(twoMedia);
    PlaceHorizontal(boundaryLine_, trace_.z1Um);
    boundaryText_->position->setCoords(0.01, trace_.z1Um);
    boundaryText_->setText(QString("Z1 = %1 µm (boundary)").arg(Num(trace_.z1Um)));
    const double z = lastInputs_.zUm;
    PlaceHorizontal(depthLine_, z);
    depthText_->position->setCoords(0.99, z);
    depthText_->setText(QString("Z = %1 µm").arg(Num(z)));

    Replot(Plot::Trace);
}

void PlotWindow::DrawAxis()
{
    QCustomPlot* plot = axisPlot_;
    const auto vec    = [](const std::vector<double>& v) {
        return QVector<double>(v.begin(), v.end());
    };
    const QVector<double> z = vec(axis_.zUm);
    plot->graph(0)->setData(z, vec(axis_.peakHeight), true);
    plot->graph(1)->setData(z, vec(axis_.axisPeak), true);
    plot->graph(2)->setData(z, vec(axis_.beamRadius), true);
    const bool twoMedia = axis_.z2Um > 0 && !axis_.zUm.empty();
    axisBoundary_->setVisible(twoMedia);
    axisBoundaryText_->setVisible(twoMedia);
    PlaceVertical(axisBoundary_, axis_.z1Um);
    axisBoundaryText_->position->setCoords(axis_.z1Um, 0.01);
    axisBoundaryText_->setText(QString("Z1 = %1 µm (boundary) ").arg(Num(axis_.z1Um)));
    PlaceVertical(axisDepth_, lastInputs_.zUm);
    if (axisAutoFit_)
        Fit(Plot::Axis);
    else
        Replot(Plot::Axis);
}

void PlotWindow::DrawProfile()
{
    QCustomPlot* plot    = profilePlot_;
    const bool db        = profileScale_->currentIndex() == 1;
    const double flo     = ProfileFloorDb();
    const double maximum = profile_.Maximum();
    const auto level     = [&](double v) { return db ? LevelDb(v, maximum, flo) : v; };
    QVector<double> x(profile_.xUm.begin(), profile_.xUm.end());
    QVector<double> y;
    y.reserve(static_cast<qsizetype>(profile_.amplitude.size()));
    for (const double v : profile_.amplitude)
        y.push_back(level(v));
    plot->graph(0)->setData(x, y, true);
    plot->yAxis->setLabel(db ? "Level [dB re maximum]" : "Amplitude [% of source]");

    const bool marked = profile_.halfWidth;
    levelLine_->setVisible(marked);
    levelText_->setVisible(marked);
    PlaceHorizontal(levelLine_, level(profile_.threshold));
    levelText_->position->setCoords(0.01, level(profile_.threshold));
    levelText_->setText(QString("beam-range level %1 %").arg(Num(profile_.threshold)));
    const bool radius = marked && profile_.info.has_value();
    const double half = radius ? profile_.info->BeamRadius() / 2 : 0;
    for (QCPItemStraightLine* line : {radiusLeft_, radiusRight_})
        line->setVisible(radius);
    radiusText_->setVisible(radius);
    PlaceVertical(radiusLeft_, -half);
    PlaceVertical(radiusRight_, half);
    radiusText_->position->setCoords(half, 0.02);
    radiusText_->setText(
        QString("beam radius %1 µm ").arg(radius ? Num(profile_.info->BeamRadius()) : QString()));
    if (profileAutoFit_)
        Fit(Plot::Profile);
    else
        Replot(Plot::Profile);
}

// Only the plot in view is drawn; a tab brought into view is drawn then.
void PlotWindow::Replot(Plot plot)
{
    if (isVisible() && CurrentPlot() == plot)
        PlotOf(plot)->replot(QCustomPlot::rpQueuedReplot);
}

void PlotWindow::Fit(Plot which)
{
    switch (which) {
    case Plot::Trace:
        traceFitted_ = true;
        Replot(Plot::Trace);
        break;
    case Plot::Axis:
        axisAutoFit_ = true;
        axisPlot_->rescaleAxes();
        if (!axis_.zUm.empty()) {
            axisPlot_->xAxis->setRange(0, std::max(axis_.zUm.back(), axis_.z1Um + axis_.z2Um));
            axisPlot_->yAxis->setRangeLower(0);
            axisPlot_->yAxis2->setRangeLower(0);
            axisPlot_->yAxis->scaleRange(1.08, axisPlot_->yAxis->range().lower);
            axisPlot_->yAxis2->scaleRange(1.08, axisPlot_->yAxis2->range().lower);
        }
        Replot(Plot::Axis);
        break;
    case Plot::Profile:
        profileAutoFit_ = true;
        profilePlot_->rescaleAxes();
        if (!profile_.xUm.empty())
            profilePlot_->xAxis->setRange(-profile_.fullWidthUm / 2, profile_.fullWidthUm / 2);
        if (profileScale_->currentIndex() == 1)
            profilePlot_->yAxis->setRange(ProfileFloorDb(), 3);
        else
            profilePlot_->yAxis->setRange(
                0, 1.08 * std::max({profile_.Maximum(), profile_.threshold, 1e-9}));
        Replot(Plot::Profile);
        break;
    }
}

// Called after every layout of the trace plot. Until the user zooms or pans, the view shows the
// whole image, at true scale when the aspect is kept (the range that needs it is widened);
// after that a kept aspect holds the depth range and sets the lateral one to match.
void PlotWindow::ApplyTraceView()
{
    QCPAxis* x       = tracePlot_->xAxis;
    QCPAxis* z       = tracePlot_->yAxis;
    const QRect rect = tracePlot_->axisRect()->rect();
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const bool keep = keepAspect_->isChecked();
    if (traceFitted_) {
        const double half = trace_.fullWidthUm / 2;
        const double step = trace_.h > 1 ? trace_.totalDepthUm / (trace_.h - 1) : 1;
        x->setRange(-half, half);
        z->setRange(-step / 2, trace_.totalDepthUm + step / 2);
        if (keep) {
            const double perPixel =
                std::max(x->range().size() / rect.width(), z->range().size() / rect.height());
            x->setRange(x->range().center(), perPixel * rect.width(), Qt::AlignCenter);
            z->setRange(z->range().center(), perPixel * rect.height(), Qt::AlignCenter);
        }
    } else if (keep) {
        x->setScaleRatio(z, 1.0);
    }
}

void PlotWindow::OnTraceMouseMove(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        traceFitted_ = false;
    const QPointF at = event->position();
    traceReadout_->setText(ReadoutAt(Plot::Trace, tracePlot_->xAxis->pixelToCoord(at.x()),
                                     tracePlot_->yAxis->pixelToCoord(at.y())));
}

void PlotWindow::OnAxisMouseMove(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        axisAutoFit_ = false;
    const QPointF at = event->position();
    axisReadout_->setText(ReadoutAt(Plot::Axis, axisPlot_->xAxis->pixelToCoord(at.x()), 0));
}

void PlotWindow::OnAxisClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (event->pos() - axisPressAt_).manhattanLength() > 3)
        return;
    const int row = axis_.NearestRow(axisPlot_->xAxis->pixelToCoord(event->position().x()));
    if (row >= 0 && source_.setDepth)
        source_.setDepth(axis_.zUm[static_cast<std::size_t>(row)]);
}

void PlotWindow::OnProfileMouseMove(QMouseEvent* event)
{
    const QPointF at = event->position();
    profileReadout_->setText(
        ReadoutAt(Plot::Profile, profilePlot_->xAxis->pixelToCoord(at.x()), 0));
}

// Reports the computed sample nearest to the point: its own x and z, and its own value.
QString PlotWindow::ReadoutAt(Plot plot, double key, double value) const
{
    switch (plot) {
    case Plot::Trace: {
        const int n = trace_.n;
        const int h = trace_.h;
        if (n <= 0 || h <= 0 || trace_.fullWidthUm <= 0)
            return {};
        const double p    = trace_.fullWidthUm / n;
        const int i       = static_cast<int>(std::lround(key / p + (n - 1) / 2.0));
        const double step = h > 1 ? trace_.totalDepthUm / (h - 1) : 0;
        const int r       = step > 0 ? static_cast<int>(std::lround(value / step)) : 0;
        if (i < 0 || i >= n || r < 0 || r >= h)
            return {};
        const double v = trace_.Value(r, i);
        return QString("x = %1 µm, z = %2 µm: amplitude %3 % (%4 dB re maximum)  [column %5, "
                       "row %6]")
            .arg(Num(ColumnX(i, n, trace_.fullWidthUm)),
                 Num(trace_.zUm[static_cast<std::size_t>(r)]), Num(v),
                 Num(LevelDb(v, traceMaximum_, -999)))
            .arg(i)
            .arg(r);
    }
    case Plot::Axis: {
        const int row = axis_.NearestRow(key);
        if (row < 0)
            return {};
        const auto k = static_cast<std::size_t>(row);
        return QString("z = %1 µm: peak height %2 %, axis peak %3 %, beam radius %4 µm, pow. "
                       "density ratio %5  [row %6]")
            .arg(Num(axis_.zUm[k]), Num(axis_.peakHeight[k]), Num(axis_.axisPeak[k]),
                 Num(axis_.beamRadius[k]), Num(axis_.powerDensityRatio[k]))
            .arg(row);
    }
    case Plot::Profile: {
        const int n = static_cast<int>(profile_.amplitude.size());
        if (n <= 0 || profile_.fullWidthUm <= 0)
            return {};
        const double p = profile_.fullWidthUm / n;
        const int i    = static_cast<int>(std::lround(key / p + (n - 1) / 2.0));
        if (i < 0 || i >= n)
            return {};
        const double v = profile_.amplitude[static_cast<std::size_t>(i)];
        return QString("x = %1 µm: amplitude %2 % (%3 dB re maximum)  [column %4]")
            .arg(Num(profile_.xUm[static_cast<std::size_t>(i)]), Num(v),
                 Num(LevelDb(v, profile_.Maximum(), -999)))
            .arg(i);
    }
    }
    return {};
}

void PlotWindow::SetDb(Plot plot, bool db)
{
    if (plot == Plot::Trace)
        traceScale_->setCurrentIndex(db ? 1 : 0);
    else if (plot == Plot::Profile)
        profileScale_->setCurrentIndex(db ? 1 : 0);
}

void PlotWindow::SetKeepAspect(bool keep)
{
    keepAspect_->setChecked(keep);
}

void PlotWindow::ShowPlot(Plot plot)
{
    tabs_->setCurrentIndex(static_cast<int>(plot));
}

PlotWindow::Plot PlotWindow::CurrentPlot() const
{
    return static_cast<Plot>(tabs_->currentIndex());
}

QCustomPlot* PlotWindow::PlotOf(Plot plot) const
{
    switch (plot) {
    case Plot::Trace:
        return tracePlot_;
    case Plot::Axis:
        return axisPlot_;
    case Plot::Profile:
        return profilePlot_;
    }
    return nullptr;
}

QWidget* PlotWindow::PlotWidget(Plot plot) const
{
    return PlotOf(plot);
}

std::pair<double, double> PlotWindow::AxisRange(Plot plot, Qt::Orientation orientation) const
{
    QCustomPlot* p   = PlotOf(plot);
    const QCPRange r = (orientation == Qt::Horizontal ? p->xAxis : p->yAxis)->range();
    return {r.lower, r.upper};
}

QPoint PlotWindow::PlotPixel(Plot plot, double key, double value) const
{
    QCustomPlot* p = PlotOf(plot);
    return QPointF(p->xAxis->coordToPixel(key), p->yAxis->coordToPixel(value)).toPoint();
}

// Writes through a link to its target and straight into anything that is not a regular file;
// a regular file is replaced only once the new content is complete.
QString PlotWindow::WriteBytes(const QString& path, const QByteArray& bytes) const
{
    const QFileInfo info(path);
    QString target = path;
    if (info.isSymLink()) {
        target = info.symLinkTarget();
    }
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isFile()) {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return path + ": " + file.errorString();
        return {};
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return path + ": " + file.errorString();
    return {};
}

QString PlotWindow::ExportImage(Plot plot, const QString& path, QSize size)
{
    QCustomPlot* p = PlotOf(plot);
    if (size.isEmpty())
        size = p->size().width() >= 320 ? p->size() : QSize(800, 600);
    const bool pdf = QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) == 0;
    // The library writes to a file name; it writes beside nothing of the user's, and the result
    // is then put in place as a whole.
    QTemporaryDir dir;
    if (!dir.isValid())
        return "Could not create a temporary folder: " + dir.errorString();
    const QString temporary = dir.filePath(pdf ? "plot.pdf" : "plot.png");
    const bool written      = pdf ? p->savePdf(temporary, size.width(), size.height(),
                                               QCP::epAllowCosmetic, "Velmaris", windowTitle())
                                  : p->savePng(temporary, size.width(), size.height());
    p->replot(QCustomPlot::rpQueuedReplot);
    QFile file(temporary);
    if (!written || !file.open(QIODevice::ReadOnly))
        return path + ": the picture could not be made.";
    return WriteBytes(path, file.readAll());
}

QString PlotWindow::ExportCsv(Plot plot, const QString& path)
{
    QString text;
    switch (plot) {
    case Plot::Trace:
        text = TraceCsv(trace_);
        break;
    case Plot::Axis:
        text = AxisCsv(axis_);
        break;
    case Plot::Profile:
        text = ProfileCsv(profile_, ProfileFloorDb());
        break;
    }
    return WriteBytes(path, text.toUtf8());
}

void PlotWindow::ExportImageClicked()
{
    static const char* names[] = {"velmaris_trace", "velmaris_axis", "velmaris_profile"};
    const Plot plot            = CurrentPlot();
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, "Export Plot Image", QDir::home().filePath(QString(names[static_cast<int>(plot)])),
        "PNG image (*.png);;PDF document (*.pdf)", &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith("PDF") ? ".pdf" : ".png";
    const QString failure = ExportImage(plot, path);
    if (!failure.isEmpty() && source_.showError)
        source_.showError(failure);
}

void PlotWindow::ExportDataClicked()
{
    static const char* names[] = {"velmaris_trace.csv", "velmaris_axis.csv",
                                  "velmaris_profile.csv"};
    const Plot plot            = CurrentPlot();
    QString path               = QFileDialog::getSaveFileName(
                      this, "Export Plot Data", QDir::home().filePath(QString(names[static_cast<int>(plot)])),
                      "CSV (*.csv)");
    if (path.isEmpty())
        return;
    const QString failure = ExportCsv(plot, path);
    if (!failure.isEmpty() && source_.showError)
        source_.showError(failure);
}

} // namespace Kiv::Application
