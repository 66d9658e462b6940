/*
 * Plots the latest profile across the beam against x. Refresh calls Copy, which takes the profile
 * and its metadata and returns true only when something differs from the stored copy. Refresh then
 * draws when the copy changed or the inputs did, and always reports done in a single step. Draw
 * turns each amplitude into a plotted value by scale, floor and Two-way, then places the level and
 * radius marks. autoFit_ decides whether Draw refits the axes. A wheel or press on the plot clears
 * it, while Fit, a scale change or a Two-way toggle sets it, so a zoomed view keeps its ranges as
 * new data arrive.
 */
#include "plots/ProfileView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <qcustomplot.h>

namespace Kiv::Application::Plots {

ProfileView::ProfileView()
{
    auto* bar = new QHBoxLayout;
    scale_    = NewScaleBox("cmbProfileScale");
    floor_    = NewFloorBox("numProfileFloor", -60);
    twoWay_   = new QCheckBox("T&wo-way", this);
    twoWay_->setObjectName("chkProfileTwoWay");
    twoWay_->setToolTip("The pulse-echo response: the field times itself, as the transducer "
                        "that sends it receives it");
    auto* fit = new QPushButton("&Fit", this);
    fit->setObjectName("btnProfileFit");
    bar->addWidget(new QLabel("Scale:", this));
    bar->addWidget(scale_);
    bar->addWidget(new QLabel("Floor:", this));
    bar->addWidget(floor_);
    bar->addWidget(twoWay_);
    bar->addStretch();
    bar->addWidget(fit);
    AddPlot(bar, "plotProfile", "lblProfileReadout");
    SetUpPlot();

    connect(plot_, &QCustomPlot::mouseMove, this, &ProfileView::ShowReadout);
    // Any wheel or press on the plot hands the ranges to the user until Fit, a scale change or a
    // Two-way toggle.
    connect(plot_, &QCustomPlot::mouseWheel, this, [this] { autoFit_ = false; });
    connect(plot_, &QCustomPlot::mousePress, this, [this] { autoFit_ = false; });
    connect(scale_, &QComboBox::currentIndexChanged, this, [this] {
        autoFit_ = true;
        Draw();
    });
    // A floor change redraws without resetting autoFit_, so a zoomed view keeps its ranges.
    connect(floor_, &QDoubleSpinBox::valueChanged, this, [this] { Draw(); });
    connect(twoWay_, &QCheckBox::toggled, this, [this] {
        autoFit_ = true;
        Draw();
    });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(); });
}

void ProfileView::SetUpPlot()
{
    QCustomPlot* plot = plot_;
    plot->xAxis->setLabel("x [µm]");
    QCPGraph* graph = plot->addGraph();
    graph->setName("Profile");
    graph->setPen(QPen(QColor(30, 80, 200), 1.5));
    levelLine_   = NewLine(plot, QPen(QColor(200, 120, 0), 1.5, Qt::DashLine));
    levelText_   = NewLabel(plot, QColor(150, 80, 0), Qt::AlignLeft | Qt::AlignBottom);
    radiusLeft_  = NewLine(plot, QPen(QColor(20, 150, 60), 1.5, Qt::DashDotLine));
    radiusRight_ = NewLine(plot, QPen(QColor(20, 150, 60), 1.5, Qt::DashDotLine));
    radiusText_  = NewLabel(plot, QColor(0, 110, 40), Qt::AlignRight | Qt::AlignTop);
    // The level label sits 1 % across the axis rect at the level's height. The radius label sits
    // at the right line's x, a small fraction down from the top.
    levelText_->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    levelText_->position->setTypeY(QCPItemPosition::ptPlotCoords);
    radiusText_->position->setTypeX(QCPItemPosition::ptPlotCoords);
    radiusText_->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
}

bool ProfileView::Refresh(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs,
                          bool inputsChanged)
{
    if (Copy(results, rows, inputs) || inputsChanged)
        Draw();
    return true;
}

bool ProfileView::Copy(const BeamState& results, const TraceRows& rows, const PlotInputs& inputs)
{
    std::vector<double> copy = results.ProfileCopy(); // under the profile lock
    const int n              = static_cast<int>(copy.size());
    // The last run's width is used only when its column count equals this profile's. Otherwise,
    // for example before any run, the inputs' width is used, so the x positions still span the
    // samples shown.
    const double width =
        rows.HasRun() && rows.LastRun().n == n ? rows.LastRun().fullWidthUm : inputs.fullWidthUm;
    const double threshold             = results.powerThreshold.load();
    const std::optional<BeamInfo> info = rows.LastInfo();
    // NaN never equals itself, so without this check a NaN metric would count as a change and
    // trigger a redraw at every refresh.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const auto sameInfo = [&] {
        if (info.has_value() != profile_.info.has_value())
            return false;
        return !info || (same(info->PeakHeight(), profile_.info->PeakHeight()) &&
                         same(info->BeamRadius(), profile_.info->BeamRadius()) &&
                         same(info->PeakMaximum(), profile_.info->PeakMaximum()) &&
                         same(info->BeamWidth(), profile_.info->BeamWidth()));
    };
    // Returning false leaves the stored copy untouched and spares a redraw when nothing shown has
    // changed.
    if (copy == profile_.amplitude && width == profile_.fullWidthUm &&
        threshold == profile_.threshold && inputs.halfWidth == profile_.halfWidth &&
        inputs.quoted == profile_.quoted && inputs.beamRangeDb == profile_.beamRangeDb &&
        sameInfo())
        return false;
    profile_.fullWidthUm = width;
    profile_.xUm         = ColumnXs(n, width);
    profile_.amplitude   = std::move(copy);
    profile_.threshold   = threshold;
    profile_.halfWidth   = inputs.halfWidth;
    profile_.info        = info;
    profile_.quoted      = inputs.quoted;
    profile_.beamRangeDb = inputs.beamRangeDb;
    return true;
}

void ProfileView::Draw()
{
    // Index 1 is dB and index 0 linear, the same mapping SetDb uses.
    const bool db        = scale_->currentIndex() == 1;
    const bool twoWay    = twoWay_->isChecked();
    const double flo     = floor_->value();
    const double maximum = profile_.Maximum();
    // The pulse-echo response is the amplitude squared on the source's scale (100 stays 100),
    // its level twice the field's.
    const auto level = [&](double v) {
        // Two-way in linear scale squares on the source's scale, so a sample at 50 % plots as 25
        // %. In dB the result is doubled, so a one-way value of flo / 2 lands at flo.
        if (twoWay)
            return db ? 2 * LevelDb(v, maximum, flo / 2) : v * v / 100;
        return db ? LevelDb(v, maximum, flo) : v;
    };
    QVector<double> x(profile_.xUm.begin(), profile_.xUm.end());
    QVector<double> y;
    y.reserve(static_cast<qsizetype>(profile_.amplitude.size()));
    for (const double v : profile_.amplitude)
        y.push_back(level(v));
    // The data are passed as already sorted, which relies on xUm ascending.
    plot_->graph(0)->setData(x, y, true);
    if (twoWay)
        plot_->yAxis->setLabel(db ? "Pulse-echo level [dB re maximum]"
                                  : "Pulse-echo amplitude [% of source]");
    else
        plot_->yAxis->setLabel(db ? "Level [dB re maximum]" : "Amplitude [% of source]");

    // The marks are those of the result boxes: the specified threshold and beam radius, or the
    // quoted level and beam width, all of the field itself.
    const bool marked  = profile_.halfWidth && !twoWay;
    // The line and label are placed even while hidden, so they sit at current positions whenever
    // marking is turned back on.
    const double range = profile_.Level();
    levelLine_->setVisible(marked);
    levelText_->setVisible(marked);
    PlaceHorizontal(levelLine_, level(range));
    levelText_->position->setCoords(0.01, level(range));
    levelText_->setText(QString("beam-range level %1 %").arg(LabelNumber(range)));
    const double width = profile_.Width();
    // Radius lines need metrics from a run and a finite width. For example, a width of 40 µm puts
    // the lines at −20 and +20 µm and the label at +20 µm.
    const bool widthOk = marked && profile_.info.has_value() && std::isfinite(width);
    const double half  = widthOk ? width / 2 : 0;
    for (QCPItemStraightLine* line : {radiusLeft_, radiusRight_})
        line->setVisible(widthOk);
    radiusText_->setVisible(widthOk);
    PlaceVertical(radiusLeft_, -half);
    PlaceVertical(radiusRight_, half);
    radiusText_->position->setCoords(half, 0.02);
    radiusText_->setText(QString("%1 %2 µm ")
                             .arg(QString(profile_.quoted ? "beam width" : "beam radius"),
                                  widthOk ? LabelNumber(width) : QString()));
    if (autoFit_)
        Fit();
    else
        ReplotInView();
}

void ProfileView::Fit()
{
    autoFit_ = true;
    // rescaleAxes fits both axes to the data. Then x is set to the full width centred on zero, and
    // y is replaced by a fixed range.
    plot_->rescaleAxes();
    if (!profile_.xUm.empty())
        plot_->xAxis->setRange(-profile_.fullWidthUm / 2, profile_.fullWidthUm / 2);
    if (scale_->currentIndex() == 1)
        plot_->yAxis->setRange(floor_->value(), 3);
    else
        plot_->yAxis->setRange(
            0, twoWay_->isChecked()
                   ? 1.08 * std::max(profile_.Maximum() * profile_.Maximum() / 100, 1e-9)
                   : 1.08 * std::max({profile_.Maximum(), profile_.Level(), 1e-9}));
    ReplotInView();
}

// Reports the computed sample nearest to the point: its own x and its own value.
QString ProfileView::ReadoutAt(double key, double) const
{
    const int n = static_cast<int>(profile_.amplitude.size());
    if (n <= 0 || profile_.fullWidthUm <= 0)
        return {};
    // Columns are p apart and centred on x = 0. For example, n = 5 over 100 µm gives p = 20, and a
    // key of 20 µm maps to 20 / 20 + 2 = column 3, the one at +20 µm.
    const double p = profile_.fullWidthUm / n;
    const int i    = static_cast<int>(std::lround(key / p + (n - 1) / 2.0));
    if (i < 0 || i >= n)
        return {};
    const double v     = profile_.amplitude[static_cast<std::size_t>(i)];
    // The dB reading does not use the Floor control.
    const double db    = LevelDb(v, profile_.Maximum(), -999);
    // The pulse-echo part uses the same transform as Draw's two-way curve: v² / 100, and twice the
    // dB.
    const QString echo = twoWay_->isChecked()
                             ? QString(", pulse-echo %1 % (%2 dB)")
                                   .arg(LabelNumber(v * v / 100), LabelNumber(2 * db))
                             : QString();
    return QString("x = %1 µm: amplitude %2 % (%3 dB re maximum)%4  [column %5]")
        .arg(LabelNumber(profile_.xUm[static_cast<std::size_t>(i)]), LabelNumber(v),
             LabelNumber(db), echo)
        .arg(i);
}

QString ProfileView::Csv() const
{
    return ProfileCsv(profile_);
}

void ProfileView::SetDb(bool db)
{
    scale_->setCurrentIndex(db ? 1 : 0);
}

} // namespace Kiv::Application::Plots
