/*
 * Plots the plane-wave reflectance of the stack the inputs describe, as magnitude and phase
 * against the angle of incidence. It also marks the longitudinal, shear and Rayleigh angles that
 * have a value. Refresh ignores the result state and rows entirely. It recomputes only when the
 * inputs are describable and differ from those last shown in what SameStack compares, and it
 * always reports done. ReadoutAt and Csv read the stored curve, while autoFit_ decides whether
 * Draw resets the fixed axis ranges.
 */
#include "plots/ReflectanceView.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <qcustomplot.h>

#include "sim/LayeredStack.h"
#include "sim/Media.h"

namespace Kiv::Application::Plots {

namespace {

// ReadoutAt maps an angle to the index angle / stepDeg, so it relies on the curve starting at 0°
// with this step.
constexpr double stepDeg = 0.1;
constexpr double maxDeg  = 89.9;

// Whether two sets of inputs describe the same stack at the same frequency and attenuation.
bool SameStack(const Parameters& a, const Parameters& b)
{
    // Inputs outside this list, and everything in PlotInputs besides params, leave the curve as it
    // is.
    for (Input id : {Input::F, Input::Z1, Input::Z2, Input::Lambda1, Input::Lambda2, Input::Alpha1,
                     Input::Alpha2, Input::R1, Input::R2})
        if (a.Get(id) != b.Get(id))
            return false;
    return a.Get(Flag::Attenuation) == b.Get(Flag::Attenuation) && a.specimen == b.specimen;
}

bool Describable(const Parameters& p)
{
    // Unless all five are positive, Refresh keeps whatever curve was last shown, which may be
    // none.
    return p.Get(Input::F) > 0 && p.Get(Input::Lambda1) > 0 && p.Get(Input::Lambda2) > 0 &&
           p.Get(Input::R1) > 0 && p.Get(Input::R2) > 0;
}

} // namespace

ReflectanceView::ReflectanceView()
{
    auto* bar = new QHBoxLayout;
    auto* fit = new QPushButton("&Fit", this);
    fit->setObjectName("btnReflectanceFit");
    bar->addWidget(
        new QLabel("The stack's plane-wave reflection, seen from the coupling fluid", this));
    bar->addStretch();
    bar->addWidget(fit);
    AddPlot(bar, "plotReflectance", "lblReflectanceReadout");
    SetUpPlot();
    connect(plot_, &QCustomPlot::mouseMove, this, &ReflectanceView::ShowReadout);
    connect(plot_, &QCustomPlot::mouseWheel, this, [this] { autoFit_ = false; });
    connect(plot_, &QCustomPlot::mousePress, this, [this] { autoFit_ = false; });
    connect(fit, &QPushButton::clicked, this, [this] { Fit(); });
}

void ReflectanceView::SetUpPlot()
{
    QCustomPlot* plot = plot_;
    plot->xAxis->setLabel("Angle of incidence in the coupling fluid [deg]");
    plot->yAxis->setLabel("|R|");
    // |R| uses the left axis and phase the right, sharing one angle axis.
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setLabel("Phase of R [rad]");
    QCPGraph* magnitude = plot->addGraph(plot->xAxis, plot->yAxis);
    magnitude->setName("|R|");
    magnitude->setPen(QPen(QColor(30, 80, 200), 1.5));
    QCPGraph* phase = plot->addGraph(plot->xAxis, plot->yAxis2);
    phase->setName("Phase [rad] (right axis)");
    phase->setPen(QPen(QColor(200, 90, 30), 1.2, Qt::DashLine));
    plot->legend->setVisible(true);
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    // Index order matches Draw's angles: longitudinal, shear, Rayleigh.
    const QColor colours[] = {QColor(0, 130, 0), QColor(120, 60, 160), QColor(180, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        marks_[i]     = NewLine(plot, QPen(colours[i], 1.2, Qt::DotLine));
        markTexts_[i] = NewLabel(plot, colours[i], Qt::AlignLeft | Qt::AlignTop);
        markTexts_[i]->position->setTypeX(QCPItemPosition::ptPlotCoords);
        markTexts_[i]->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
}

bool ReflectanceView::Refresh(const BeamState&, const TraceRows&, const PlotInputs& inputs, bool)
{
    // The first describable call always computes, because nothing has been shown yet.
    if (!Describable(inputs.params) || (shown_ && SameStack(*shown_, inputs.params)))
        return true;
    // Stored before computing, so the next refresh compares against these inputs.
    shown_            = inputs.params;
    const Media media = MediaOf(inputs.params);
    const auto stack  = PlaneWaves::LayeredStack(PlaneWaves::WaveMediaOf(media, *shown_));
    data_.curve       = PlaneWaves::ReflectanceOf(stack, stepDeg, maxDeg);
    data_.angles      = PlaneWaves::AnglesOf(media);
    Draw();
    return true;
}

void ReflectanceView::Draw()
{
    const auto vec = [](const std::vector<double>& v) {
        return QVector<double>(v.begin(), v.end());
    };
    const QVector<double> angle = vec(data_.curve.angleDeg);
    plot_->graph(0)->setData(angle, vec(data_.curve.magnitude), true);
    plot_->graph(1)->setData(angle, vec(data_.curve.phase), true);
    const std::optional<double> angles[] = {data_.angles.longitudinal, data_.angles.shear,
                                            data_.angles.rayleigh};
    const char* names[]                  = {"θL", "θS", "θR"};
    for (int i = 0; i < 3; ++i) {
        // An angle without a value hides both its line and its label.
        marks_[i]->setVisible(angles[i].has_value());
        markTexts_[i]->setVisible(angles[i].has_value());
        if (!angles[i])
            continue;
        PlaceVertical(marks_[i], *angles[i]);
        // Staggered, so that marks a degree apart stay legible.
        markTexts_[i]->position->setCoords(*angles[i], 0.02 + 0.07 * i);
        markTexts_[i]->setText(QString("%1 = %2°").arg(names[i], LabelNumber(*angles[i])));
    }
    if (autoFit_)
        Fit();
    else
        ReplotInView();
}

void ReflectanceView::Fit()
{
    autoFit_ = true;
    // The ranges are fixed rather than fitted to the data: |R| from 0 to 1.08, leaving headroom
    // above total reflection, and phase within ±1.08π.
    plot_->xAxis->setRange(0, 90);
    plot_->yAxis->setRange(0, 1.08);
    plot_->yAxis2->setRange(-M_PI * 1.08, M_PI * 1.08);
    ReplotInView();
}

// The computed angle nearest to the point, with its values.
QString ReflectanceView::ReadoutAt(double key, double) const
{
    const auto& c = data_.curve;
    if (c.angleDeg.empty())
        return {};
    // For example, a key of 30.04° gives lround(300.4) = 300, the sample at 30.0°. Keys beyond the
    // last sample give an empty readout.
    const long i = std::lround(key / stepDeg);
    if (i < 0 || i >= static_cast<long>(c.angleDeg.size()))
        return {};
    const auto k = static_cast<std::size_t>(i);
    return QString("θ = %1°: |R| = %2, phase %3 rad; energy reflected %4, longitudinal %5, "
                   "shear %6")
        .arg(LabelNumber(c.angleDeg[k]), LabelNumber(c.magnitude[k]), LabelNumber(c.phase[k]),
             LabelNumber(c.energyReflected[k]), LabelNumber(c.energyLongitudinal[k]),
             LabelNumber(c.energyShear[k]));
}

QString ReflectanceView::Csv() const
{
    const auto& c = data_.curve;
    QString text  = "angle_deg,magnitude,phase_rad,energy_reflected,energy_longitudinal,"
                    "energy_shear\n";
    // Seventeen significant digits write each double so that it reads back as the same value.
    for (std::size_t i = 0; i < c.angleDeg.size(); ++i)
        text += QString("%1,%2,%3,%4,%5,%6\n")
                    .arg(c.angleDeg[i], 0, 'g', 17)
                    .arg(c.magnitude[i], 0, 'g', 17)
                    .arg(c.phase[i], 0, 'g', 17)
                    .arg(c.energyReflected[i], 0, 'g', 17)
                    .arg(c.energyLongitudinal[i], 0, 'g', 17)
                    .arg(c.energyShear[i], 0, 'g', 17);
    return text;
}

} // namespace Kiv::Application::Plots
