#include "plots/TraceView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <qcustomplot.h>

#include "plots/TraceCells.h"

namespace Kiv::Application::Plots {

namespace {

// Rows copied per hold of the trace lock, so a worker waits at most this many row copies.
constexpr int rowsPerLock = 64;
// Samples copied, cells written and cells coloured per step, each: a few milliseconds of work
// for each, so that a step stays far within the window's budget for a stall even on a busy
// machine, while an image of N = 1024 and H = 4000 is drawn whole in a few dozen steps.
constexpr std::size_t samplesPerStep = std::size_t{1} << 19;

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

TraceView::TraceView()
{
    auto* bar   = new QHBoxLayout;
    scale_      = NewScaleBox("cmbTraceScale");
    floor_      = NewFloorBox("numTraceFloor", -40);
    keepAspect_ = new QCheckBox("Keep &aspect (true scale)", this);
    keepAspect_->setObjectName("chkKeepAspect");
    keepAspect_->setChecked(true);
    auto* fit = new QPushButton("&Fit", this);
    fit->setObjectName("btnTraceFit");
    bar->addWidget(new QLabel("Scale:", this));
    bar->addWidget(scale_);
    bar->addWidget(new QLabel("Floor:", this));
    bar->addWidget(floor_);
    bar->addWidget(keepAspect_);
    bar->addStretch();
    bar->addWidget(fit);
    AddPlot(bar, "plotTrace", "lblTraceReadout");
    SetUpPlot();

    connect(plot_, &QCustomPlot::afterLayout, this, &TraceView::ApplyView);
    connect(plot_, &QCustomPlot::mouseWheel, this, [this] { fitted_ = false; });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() != Qt::NoButton)
            fitted_ = false;
        ShowReadout(event);
    });
    connect(scale_, &QComboBox::currentIndexChanged, this, &TraceView::Outdate);
    connect(floor_, &QDoubleSpinBox::valueChanged, this, &TraceView::Outdate);
    connect(keepAspect_, &QCheckBox::toggled, this, [this] { Fit(); });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(); });
}

TraceView::~TraceView() = default;

void TraceView::SetUpPlot()
{
    QCustomPlot* plot = plot_;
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
    cells_ = std::make_unique<TraceCells>(plot, colorScale_);

    boundaryLine_ = NewLine(plot, QPen(QColor(0, 200, 255), 1.5, Qt::DashLine));
    boundaryText_ = NewLabel(plot, QColor(0, 90, 160), Qt::AlignLeft | Qt::AlignBottom);
    depthLine_    = NewLine(plot, QPen(QColor(60, 220, 60), 1.5, Qt::DashDotLine));
    depthText_    = NewLabel(plot, QColor(0, 110, 0), Qt::AlignRight | Qt::AlignBottom);
    layerMarks_   = std::make_unique<LayerMarkItems>(plot, Qt::Vertical);
    for (QCPItemText* text : {boundaryText_, depthText_}) {
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setTypeY(QCPItemPosition::ptPlotCoords);
    }
}

bool TraceView::Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                        bool inputsChanged)
{
    depthUm_ = inputs.zUm;
    if (inputsChanged)
        outdated_ = true;
    const bool copied = Copy(results, rows, inputs);
    return Draw() && copied;
}

// True when every row there is to copy has been copied.
bool TraceView::Copy(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs)
{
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
        if (!inputs.layers.Empty()) {
            geometry.totalDepthUm = inputs.layers.bottomUm;
            geometry.layers       = inputs.layers;
        }
    }
    // During a run only the rows it reported are complete; once it has ended nothing writes the
    // image, and it is taken whole (a stopped run may have written a row it could not report).
    const int valid    = !fromRun ? 0 : inputs.running ? std::min(rows.RowsInImage(), h) : h;
    const int reported = std::min(rows.RowsInImage(), h);

    const bool reset = trace_.n != n || trace_.h != h || serial_ != rows.Serial() ||
                       fromRun_ != fromRun || trace_.fullWidthUm != geometry.fullWidthUm ||
                       trace_.z1Um != geometry.z1Um || trace_.z2Um != geometry.z2Um ||
                       trace_.totalDepthUm != geometry.totalDepthUm ||
                       trace_.layers != geometry.layers || valid < trace_.rowsValid;
    if (reset)
        Reset(geometry, rows.Serial(), fromRun);
    return CopyRows(results, rows, valid, reported);
}

// Starts an empty copy of the given sizes and depths, its rows where the run steps them.
void TraceView::Reset(const RunGeometry& geometry, std::uint64_t serial, bool fromRun)
{
    const int n = geometry.n;
    const int h = geometry.h;
    // Other sizes or depths show the whole image again; a new run of the same keeps the view.
    if (trace_.fullWidthUm != geometry.fullWidthUm ||
        trace_.totalDepthUm != geometry.totalDepthUm || trace_.n != n || trace_.h != h)
        fitted_ = true;
    serial_             = serial;
    fromRun_            = fromRun;
    trace_.n            = n;
    trace_.h            = h;
    trace_.fullWidthUm  = geometry.fullWidthUm;
    trace_.z1Um         = geometry.z1Um;
    trace_.z2Um         = geometry.z2Um;
    trace_.totalDepthUm = geometry.totalDepthUm;
    trace_.layers       = geometry.layers;
    trace_.rowsValid    = 0;
    trace_.values.clear();
    trace_.values.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(h));
    trace_.zUm.resize(static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
        trace_.zUm[static_cast<std::size_t>(r)] = TraceRowDepthUm(r, h, geometry.totalDepthUm);
    maximum_ = 0;
    cells_->Restart(cells_->Db(), 0);
    outdated_ = true;
}

// Copies rows up to `valid`, each with its reported depth, about samplesPerStep samples of them;
// false when rows are left for another step.
bool TraceView::CopyRows(const BeamState& results, const TraceRows& rows, int valid, int reported)
{
    const int n = trace_.n;
    const int h = trace_.h;
    std::vector<double> chunk;
    std::size_t copied = 0;
    while (trace_.rowsValid < valid) {
        if (copied >= samplesPerStep)
            return false;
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
                return true;
            std::memcpy(chunk.data(), image.Data() + offset, count * sizeof(double));
        }
        // Only rows that differ from what is shown, zeros, are drawn again.
        trace_.values.resize(static_cast<std::size_t>(end) * static_cast<std::size_t>(n));
        for (int r = first; r < end; ++r) {
            const double* from = chunk.data() + static_cast<std::size_t>(r - first) * n;
            double* to         = trace_.values.data() + static_cast<std::size_t>(r) * n;
            if (std::memcmp(from, to, static_cast<std::size_t>(n) * sizeof(double)) == 0)
                continue;
            std::memcpy(to, from, static_cast<std::size_t>(n) * sizeof(double));
            for (int i = 0; i < n; ++i)
                maximum_ = std::max(maximum_, from[i]);
            cells_->MarkRow(r);
            outdated_ = true;
        }
        for (int r = first; r < std::min(end, reported); ++r)
            trace_.zUm[static_cast<std::size_t>(r)] = rows.Rows()[static_cast<std::size_t>(r)].zUm;
        trace_.rowsValid = end;
        copied += count;
    }
    return true;
}

void TraceView::Outdate()
{
    outdated_ = true;
    emit WorkLeft();
}

// Brings the plot in line with the copy, a bounded part at a time: the cells, with the colour
// range and the marks that go with them, then the bands' pictures. The plot is drawn again once
// all are done; false while a part is left for another step.
bool TraceView::Draw()
{
    if (!outdated_)
        return true;
    if (trace_.n <= 0 || trace_.h < 2) {
        outdated_ = false;
        return true;
    }
    const bool db = scale_->currentIndex() == 1;
    if (db != cells_->Db())
        cells_->Restart(db, trace_.rowsValid);
    const bool written = cells_->Write(trace_, samplesPerStep);
    DrawColorScale(db);
    DrawMarks();
    if (!written || !cells_->Colour(samplesPerStep))
        return false;
    cells_->Show();
    outdated_ = false;
    ReplotInView();
    return true;
}

// The colour range ends at a round value at or above the maximum, so that it changes, and every
// band is drawn again, only now and then; the bar's labels count from the maximum itself in dB.
void TraceView::DrawColorScale(bool db)
{
    auto ticker = qSharedPointerDynamicCast<RelativeTicker>(colorScale_->axis()->ticker());
    if (db) {
        const double top = maximum_ > 0 ? 20 * std::log10(maximum_) : 0;
        ticker->offset   = top;
        colorScale_->setDataRange(QCPRange(std::floor(top + floor_->value()), std::ceil(top)));
        colorScale_->axis()->setLabel("Level [dB re maximum]");
    } else {
        ticker->offset = 0;
        colorScale_->setDataRange(QCPRange(0, RoundUp(maximum_ > 0 ? maximum_ : 1)));
        colorScale_->axis()->setLabel("Amplitude [% of source]");
    }
}

void TraceView::DrawMarks()
{
    const bool twoMedia = trace_.z2Um > 0;
    boundaryLine_->setVisible(twoMedia);
    boundaryText_->setVisible(twoMedia);
    PlaceHorizontal(boundaryLine_, trace_.z1Um);
    boundaryText_->position->setCoords(0.01, trace_.z1Um);
    boundaryText_->setText(QString("Z1 = %1 µm (boundary)").arg(LabelNumber(trace_.z1Um)));
    PlaceHorizontal(depthLine_, depthUm_);
    depthText_->position->setCoords(0.99, depthUm_);
    depthText_->setText(QString("Z = %1 µm").arg(LabelNumber(depthUm_)));
    layerMarks_->Show(trace_.layers);
}

void TraceView::Fit()
{
    fitted_ = true;
    ReplotInView();
}

// Called after every layout of the plot. Until the user zooms or pans, the view shows the whole
// image, at true scale when the aspect is kept (the range that needs it is widened); after that
// a kept aspect holds the depth range and sets the lateral one to match.
void TraceView::ApplyView()
{
    QCPAxis* x       = plot_->xAxis;
    QCPAxis* z       = plot_->yAxis;
    const QRect rect = plot_->axisRect()->rect();
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const bool keep = keepAspect_->isChecked();
    if (fitted_) {
        const double half = trace_.fullWidthUm / 2;
        // Row 1 lies one step down; a single row gets a step of 1 µm to show.
        const double step = trace_.h > 1 ? TraceRowDepthUm(1, trace_.h, trace_.totalDepthUm) : 1;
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

// Reports the computed sample nearest to the point: its own x and z, and its own value.
QString TraceView::ReadoutAt(double key, double value) const
{
    const int n = trace_.n;
    const int h = trace_.h;
    if (n <= 0 || h <= 0 || trace_.fullWidthUm <= 0)
        return {};
    const double p    = trace_.fullWidthUm / n;
    const int i       = static_cast<int>(std::lround(key / p + (n - 1) / 2.0));
    const double step = TraceRowDepthUm(1, h, trace_.totalDepthUm); // 0 for a single row
    const int r       = step > 0 ? static_cast<int>(std::lround(value / step)) : 0;
    if (i < 0 || i >= n || r < 0 || r >= h)
        return {};
    const double v = trace_.Value(r, i);
    return QString("x = %1 µm, z = %2 µm: amplitude %3 % (%4 dB re maximum)  [column %5, "
                   "row %6]")
        .arg(LabelNumber(ColumnX(i, n, trace_.fullWidthUm)),
             LabelNumber(trace_.zUm[static_cast<std::size_t>(r)]), LabelNumber(v),
             LabelNumber(LevelDb(v, maximum_, -999)))
        .arg(i)
        .arg(r);
}

QString TraceView::Csv() const
{
    return TraceCsv(trace_);
}

void TraceView::SetDb(bool db)
{
    scale_->setCurrentIndex(db ? 1 : 0);
}

void TraceView::SetKeepAspect(bool keep)
{
    keepAspect_->setChecked(keep);
}

} // namespace Kiv::Application::Plots
