#include "plots/AScanView.h"

#include <algorithm>
#include <cmath>

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <qcustomplot.h>

namespace Kiv::Application::Plots {

namespace {

QDoubleSpinBox* NewFrequencyBox(QWidget* parent, const char* name, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0.1, 10000);
    box->setDecimals(1);
    box->setValue(value);
    box->setSuffix(" MHz");
    return box;
}

} // namespace

AScanView::AScanView(const EchoSource& source) : EchoView(source.specimens), source_(source.ascan)
{
    auto* bar    = new QHBoxLayout;
    centre_      = NewFrequencyBox(this, "numAScanCentre", 100);
    bandwidth_   = NewFrequencyBox(this, "numAScanBandwidth", 50);
    frequencies_ = new QSpinBox(this);
    frequencies_->setObjectName("numAScanFrequencies");
    frequencies_->setRange(2, 100000);
    frequencies_->setValue(512);
    bandwidth_->setToolTip("The Gaussian pulse's width at -6 dB");
    bar->addWidget(new QLabel("Pulse:", this));
    bar->addWidget(centre_);
    bar->addWidget(new QLabel("width", this));
    bar->addWidget(bandwidth_);
    bar->addWidget(new QLabel("Frequencies:", this));
    bar->addWidget(frequencies_);
    AddRows(bar, "AScan");
    note_->setText("Press Compute for the echo of the pulse, the lens at the thickness of medium 1 "
                   "above the specimen.");
    SetUpPlot();
    connect(plot_, &QCustomPlot::mouseMove, this, &AScanView::ShowReadout);
}

void AScanView::SetUpPlot()
{
    QCustomPlot* plot = plot_;
    plot->xAxis->setLabel("t from emission [µs]");
    plot->yAxis->setLabel("Echo [1: the sent pulse's peak]");
    QCPGraph* signal = plot->addGraph();
    signal->setName("Signal");
    signal->setPen(QPen(QColor(30, 80, 200), 1));
    QCPGraph* envelope = plot->addGraph();
    envelope->setName("Envelope");
    envelope->setPen(QPen(QColor(120, 120, 120), 1.5));
    QCPGraph* echoes = plot->addGraph();
    echoes->setName("Echoes");
    echoes->setLineStyle(QCPGraph::lsNone);
    echoes->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(210, 40, 40), 7));
    plot->legend->setVisible(true);
}

std::function<void(JobControl&)> AScanView::MakeWork()
{
    if (!source_)
        return {};
    const AScanRequest request{Specimen(), centre_->value(), bandwidth_->value(),
                               frequencies_->value()};
    EchoJob<AScanPlotData> job = source_(request);
    computed_                  = std::make_shared<AScanPlotData>();
    return
        [result = computed_, job = std::move(job)](JobControl& control) { *result = job(control); };
}

void AScanView::ShowResult()
{
    const QString failure = Failure(*computed_);
    if (!failure.isEmpty()) {
        note_->setText(failure);
        return;
    }
    shown_        = std::move(*computed_);
    QString times = shown_.title + ": echoes at";
    for (const auto& [t, amplitude] : shown_.echoes)
        times += QString(" %1 µs (%2),").arg(LabelNumber(t), LabelNumber(amplitude));
    times.chop(1);
    note_->setText(shown_.echoes.empty() ? shown_.title + ": no echo." : times + ".");
    Draw();
}

void AScanView::Draw()
{
    QVector<double> t(shown_.tUs.begin(), shown_.tUs.end());
    plot_->graph(0)->setData(t, QVector<double>(shown_.signal.begin(), shown_.signal.end()), true);
    plot_->graph(1)->setData(t, QVector<double>(shown_.envelope.begin(), shown_.envelope.end()),
                             true);
    QVector<double> et, ea;
    for (const auto& [time, amplitude] : shown_.echoes) {
        et.push_back(time);
        ea.push_back(amplitude);
    }
    plot_->graph(2)->setData(et, ea, true);
    Fit();
}

void AScanView::Fit()
{
    if (!shown_.tUs.empty())
        plot_->xAxis->setRange(shown_.tUs.front(), shown_.tUs.back());
    double largest = 1e-9;
    for (const double e : shown_.envelope)
        largest = std::max(largest, e);
    plot_->yAxis->setRange(-1.08 * largest, 1.08 * largest);
    ReplotInView();
}

// The computed sample nearest to the point: its own t and values.
QString AScanView::ReadoutAt(double key, double) const
{
    const std::size_t n = shown_.tUs.size();
    if (n < 2)
        return {};
    const double step = (shown_.tUs.back() - shown_.tUs.front()) / static_cast<double>(n - 1);
    const long i      = std::lround((key - shown_.tUs.front()) / step);
    if (i < 0 || i >= static_cast<long>(n))
        return {};
    const auto k = static_cast<std::size_t>(i);
    return QString("t = %1 µs: signal %2, envelope %3  [sample %4]")
        .arg(LabelNumber(shown_.tUs[k]), LabelNumber(shown_.signal[k]),
             LabelNumber(shown_.envelope[k]))
        .arg(i);
}

QString AScanView::Csv() const
{
    return AScanCsv(shown_);
}

void AScanView::SetPulse(double centreMHz, double bandwidthMHz, int frequencies)
{
    centre_->setValue(centreMHz);
    bandwidth_->setValue(bandwidthMHz);
    frequencies_->setValue(frequencies);
}

} // namespace Kiv::Application::Plots
