/*
 * Computes and plots V(z), the magnitude of the lens response against the distance z from the rim
 * plane to the specimen, as a linear or dB curve. The bar sets the z range, the step count, the
 * scale and the dB floor. MakeWork takes the current specimen and the boxes' values and returns a
 * job that fills a fresh shared result. ShowResult must come after that job, since it reads that
 * result; it moves it into shown_, writes the leaky Rayleigh note and draws. Changing the scale or
 * the floor only redraws shown_.
 */
#include "plots/VzView.h"

#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <qcustomplot.h>

#include "plots/PlotData.h"

namespace Kiv::Application::Plots {

namespace {

// Whole micrometres from 0 to 100000.
QDoubleSpinBox* NewDistanceBox(QWidget* parent, const char* name, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 100000);
    box->setDecimals(0);
    box->setValue(value);
    box->setSuffix(" µm");
    return box;
}

} // namespace

VzView::VzView(const EchoSource& source) : EchoView(source.specimens), source_(source.vz)
{
    auto* bar = new QHBoxLayout;
    from_     = NewDistanceBox(this, "numVzFrom", 0);
    to_       = NewDistanceBox(this, "numVzTo", 3000);
    steps_    = new QSpinBox(this);
    steps_->setObjectName("numVzSteps");
    steps_->setRange(1, 100000);
    steps_->setValue(1000);
    scale_ = new QComboBox(this);
    scale_->setObjectName("cmbVzScale");
    scale_->addItems({"Linear", "dB re maximum"});
    floor_ = NewFloorBox("numVzFloor", -60);
    bar->addWidget(new QLabel("z:", this));
    bar->addWidget(from_);
    bar->addWidget(new QLabel("to", this));
    bar->addWidget(to_);
    bar->addWidget(new QLabel("Steps:", this));
    bar->addWidget(steps_);
    bar->addWidget(scale_);
    bar->addWidget(floor_);
    AddRows(bar, "Vz");
    note_->setText("Press Compute for V(z) of the lens over the specimen, z the "
                   "thickness of medium 1 between the rim and the specimen.");
    SetUpPlot();

    connect(plot_, &QCustomPlot::mouseMove, this, &VzView::ShowReadout);
    connect(scale_, &QComboBox::currentIndexChanged, this, [this] { Draw(); });
    connect(floor_, &QDoubleSpinBox::valueChanged, this, [this] { Draw(); });
}

void VzView::SetUpPlot()
{
    plot_->xAxis->setLabel("z, distance from the rim plane to the specimen [µm]");
    QCPGraph* magnitude = plot_->addGraph();
    magnitude->setName("|V|");
    magnitude->setPen(QPen(QColor(30, 80, 200), 1.5));
}

std::function<void(JobControl&)> VzView::MakeWork()
{
    // With no source there is nothing to run, so an empty function is returned.
    if (!source_)
        return {};
    // The request is fixed now: edits to the boxes while the job runs do not reach it.
    const VzRequest request{Specimen(), from_->value(), to_->value(), steps_->value()};
    EchoJob<VzPlotData> job = source_(request);
    // The closure keeps its own pointer to this result, so a later MakeWork that replaces
    // computed_ does not redirect a job already running.
    computed_               = std::make_shared<VzPlotData>();
    return
        [result = computed_, job = std::move(job)](JobControl& control) { *result = job(control); };
}

void VzView::ShowResult()
{
    // On failure only the note changes; the curve shown before stays on the plot.
    const QString failure = Failure(*computed_);
    if (!failure.isEmpty()) {
        note_->setText(failure);
        return;
    }
    // After the move computed_ holds a moved-from value, so ShowResult needs a new MakeWork before
    // it runs again.
    shown_ = std::move(*computed_);
    // A speed that is not finite means the curve gave no leaky Rayleigh wave.
    if (std::isfinite(shown_.rayleighSpeed))
        note_->setText(QString("%1: leaky Rayleigh wave %2 ± %3 m/s, from the period %4 µm of "
                               "the curve below the focus.")
                           .arg(shown_.title, LabelNumber(shown_.rayleighSpeed),
                                LabelNumber(shown_.rayleighUncertainty),
                                LabelNumber(shown_.periodUm)));
    else
        note_->setText(shown_.title + ": the curve shows no leaky Rayleigh wave.");
    Draw();
}

void VzView::Draw()
{
    const bool db        = scale_->currentIndex() == 1;
    const double maximum = shown_.Maximum();
    QVector<double> z(shown_.zUm.begin(), shown_.zUm.end()), v;
    for (const double m : shown_.magnitude)
        v.push_back(db ? LevelDb(m, maximum, floor_->value()) : m);
    // The points are passed as already sorted, in the order of shown_.zUm.
    plot_->graph(0)->setData(z, v, true);
    plot_->yAxis->setLabel(db ? "|V| [dB re maximum]" : "|V| [1: all power returned in phase]");
    // Every draw refits the axes, so switching the scale or the floor undoes a zoom.
    Fit();
}

void VzView::Fit()
{
    if (!shown_.zUm.empty())
        plot_->xAxis->setRange(shown_.zUm.front(), shown_.zUm.back());
    if (scale_->currentIndex() == 1)
        plot_->yAxis->setRange(floor_->value(), 3);
    else
        plot_->yAxis->setRange(0, 1.08 * std::max(shown_.Maximum(), 1e-9));
    ReplotInView();
}

// The computed position nearest to the point: its own z and values.
QString VzView::ReadoutAt(double key, double) const
{
    const std::size_t n = shown_.zUm.size();
    if (n < 2)
        return {};
    // Assumes evenly spaced positions: for 1001 positions from 0 to 3000 µm the step is 3, and a
    // key of 1501 rounds to position 500.
    const double step = (shown_.zUm.back() - shown_.zUm.front()) / static_cast<double>(n - 1);
    const long i      = std::lround((key - shown_.zUm.front()) / step);
    if (i < 0 || i >= static_cast<long>(n))
        return {};
    const auto k = static_cast<std::size_t>(i);
    return QString("z = %1 µm: |V| %2 (%3 dB re maximum), phase %4 rad  [position %5]")
        .arg(LabelNumber(shown_.zUm[k]), LabelNumber(shown_.magnitude[k]),
             LabelNumber(LevelDb(shown_.magnitude[k], shown_.Maximum(), -999)),
             LabelNumber(shown_.phaseRad[k]))
        .arg(i);
}

QString VzView::Csv() const
{
    return VzCsv(shown_);
}

void VzView::SetDb(bool db)
{
    scale_->setCurrentIndex(db ? 1 : 0);
}

void VzView::SetRange(double zFromUm, double zToUm, int steps)
{
    // The boxes clamp values outside their ranges; the new range is used at the next MakeWork.
    from_->setValue(zFromUm);
    to_->setValue(zToUm);
    steps_->setValue(steps);
}

} // namespace Kiv::Application::Plots
