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

namespace Kiv::Application::Plots {

namespace {

// Rows copied per hold of the trace lock, so a worker waits at most this many row copies.
constexpr int rowsPerLock = 64;
// Rows per colour map of the trace image.
constexpr int rowsPerBand = 128;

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
    connect(scale_, &QComboBox::currentIndexChanged, this, [this] { Draw(); });
    connect(floor_, &QDoubleSpinBox::valueChanged, this, [this] { Draw(); });
    connect(keepAspect_, &QCheckBox::toggled, this, [this] { Fit(); });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(); });
}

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

    boundaryLine_ = NewLine(plot, QPen(QColor(0, 200, 255), 1.5, Qt::DashLine));
    boundaryText_ = NewLabel(plot, QColor(0, 90, 160), Qt::AlignLeft | Qt::AlignBottom);
    depthLine_    = NewLine(plot, QPen(QColor(60, 220, 60), 1.5, Qt::DashDotLine));
    depthText_    = NewLabel(plot, QColor(0, 110, 0), Qt::AlignRight | Qt::AlignBottom);
    for (QCPItemText* text : {boundaryText_, depthText_}) {
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setTypeY(QCPItemPosition::ptPlotCoords);
    }
}

void TraceView::Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                        bool inputsChanged)
{
    depthUm_ = inputs.zUm;
    if (Copy(results, rows, inputs) || inputsChanged)
        Draw();
}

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
    }
    // During a run only the rows it reported are complete; once it has ended nothing writes the
    // image, and it is taken whole (a stopped run may have written a row it could not report).
    const int valid    = !fromRun ? 0 : inputs.running ? std::min(rows.RowsInImage(), h) : h;
    const int reported = std::min(rows.RowsInImage(), h);

    const bool reset = trace_.n != n || trace_.h != h || serial_ != rows.Serial() ||
                       fromRun_ != fromRun || trace_.fullWidthUm != geometry.fullWidthUm ||
                       trace_.z1Um != geometry.z1Um || trace_.z2Um != geometry.z2Um ||
                       trace_.totalDepthUm != geometry.totalDepthUm || valid < trace_.rowsValid;
    if (reset)
        Reset(geometry, rows.Serial(), fromRun);
    const bool changed = CopyRows(results, rows, valid, reported);
    return reset || changed;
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
    trace_.rowsValid    = 0;
    trace_.values.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(h), 0.0);
    trace_.zUm.resize(static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
        trace_.zUm[static_cast<std::size_t>(r)] = TraceRowDepthUm(r, h, geometry.totalDepthUm);
    maximum_    = 0;
    cellsValid_ = false;
    dirtyRows_.clear();
}

// Copies rows up to `valid`, each with its reported depth; true when one of them changed.
bool TraceView::CopyRows(const BeamState& results, const TraceRows& rows, int valid, int reported)
{
    const int n = trace_.n;
    const int h = trace_.h;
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
                maximum_ = std::max(maximum_, from[i]);
            dirtyRows_.push_back(r);
            changed = true;
        }
        for (int r = first; r < std::min(end, reported); ++r)
            trace_.zUm[static_cast<std::size_t>(r)] = rows.Rows()[static_cast<std::size_t>(r)].zUm;
        trace_.rowsValid = end;
    }
    return changed;
}

// The image is drawn as bands of rows, each a colour map of its own, so that a new row redraws
// its band only. Each band but the last also holds the next band's first row: two maps that
// merely meet leave a line of background between them wherever their edges round apart.
void TraceView::MakeBands(int n, int h)
{
    for (QCPColorMap* band : bands_)
        plot_->removePlottable(band);
    bands_.clear();
    bandFirst_.clear();
    for (int first = 0; first < h;) {
        int end = std::min(h, first + rowsPerBand);
        if (h - end < 2) // a band needs two rows to know its row spacing
            end = h;
        const int last = std::min(end, h - 1); // the next band's first row, or its own last
        auto* band     = new QCPColorMap(plot_->xAxis, plot_->yAxis);
        band->setLayer("maps");
        band->setInterpolate(false); // one flat cell per computed sample
        band->setTightBoundary(false);
        band->setColorScale(colorScale_);
        band->data()->setSize(n, last - first + 1);
        band->data()->setRange(
            QCPRange(ColumnX(0, n, trace_.fullWidthUm), ColumnX(n - 1, n, trace_.fullWidthUm)),
            QCPRange(TraceRowDepthUm(first, h, trace_.totalDepthUm),
                     TraceRowDepthUm(last, h, trace_.totalDepthUm)));
        bands_.push_back(band);
        bandFirst_.push_back(first);
        first = end;
    }
}

void TraceView::Draw()
{
    const int n   = trace_.n;
    const int h   = trace_.h;
    const bool db = scale_->currentIndex() == 1;
    if (n <= 0 || h < 2)
        return;
    if (!cellsValid_) // new sizes or depths
        MakeBands(n, h);
    // In dB the cells hold 20·log10 of the amplitude, so a new maximum redraws no cell.
    const auto cell   = [db](double v) { return db ? (v > 0 ? 20 * std::log10(v) : -1000) : v; };
    const auto setRow = [&](int r) {
        const auto band = std::upper_bound(bandFirst_.begin(), bandFirst_.end(), r) - 1;
        const auto k    = static_cast<std::size_t>(band - bandFirst_.begin());
        for (int i = 0; i < n; ++i) {
            const double value = cell(trace_.Value(r, i));
            bands_[k]->data()->setCell(i, r - *band, value);
            if (k > 0 && r == *band) // also the last row of the band above
                bands_[k - 1]->data()->setCell(i, r - bandFirst_[k - 1], value);
        }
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
    DrawColorScale(db);
    DrawMarks();
    ReplotInView();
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
