#include <algorithm>
#include <climits>
#include <cstdint>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "beam/Metrics.h"
#include "companion/NumberFormat.h"
#include "sim/Geometry.h"
#include "sim/Media.h"
#include "ui/BeamView.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

// W must stay above D: a W lowered to D or below is pushed up to D plus one step.
void Velmaris::numFullWidth_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    if (const auto w =
            FullWidthKeepingRule(numFullWidth->value(), numD->value(), numFullWidth->singleStep()))
        numFullWidth->setValue(*w);
    picSonicField->update();
}

// D must stay below W: a D raised to W or above is pushed down to W minus one step.
void Velmaris::numD_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    if (const auto d =
            DiameterKeepingRule(numFullWidth->value(), numD->value(), numD->singleStep()))
        numD->setValue(*d);
    picSonicField->update();
}

void Velmaris::cmbWidthReso_SelectedIndexChanged(int index)
{
    if (index < 0)
        return;
    fullPixelWidth = GridSizeOfIndex(index);
    liveParameters.SetN(fullPixelWidth);
    Workers::PlanAhead(fullPixelWidth);
    beamState.Reallocate(fullPixelWidth, static_cast<int>(numHeightReso->value()));
    runRecord.ForgetTraceImage();
    EnableFileItems(true);
    ShowIdleStatus();
}

void Velmaris::numHeightReso_ValueChanged()
{
    AllocateBeam();
}

// A new zero trace image N × H; the profile keeps its values.
void Velmaris::AllocateBeam()
{
    beamState.AllocateBeam(static_cast<int>(numHeightReso->value()));
    runRecord.ForgetTraceImage();
    EnableFileItems(true);
}

void Velmaris::chkSolidAngle_Click()
{
    numSolidAngle->setVisible(chkSolidAngle->isChecked());
}

// Hiding keeps the values: they count again once attenuation is switched back on.
void Velmaris::chkAttenuation_Click()
{
    const bool visible = chkAttenuation->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(lblAlpha1), static_cast<QWidget*>(numAlpha1),
          static_cast<QWidget*>(lblAlpha2), static_cast<QWidget*>(numAlpha2),
          static_cast<QWidget*>(lblF), static_cast<QWidget*>(numF), static_cast<QWidget*>(lblV)})
        w->setVisible(visible);
    ShowImpedances();
}

// R1 and R2 are shown wherever they act (ImpedancesAct): with attenuation on, and always under
// the refined model, which transmits every plane wave by them.
void Velmaris::ShowImpedances()
{
    const bool visible = ImpedancesAct(liveParameters.Snapshot());
    for (QWidget* w : {static_cast<QWidget*>(lblR1), static_cast<QWidget*>(numR1),
                       static_cast<QWidget*>(lblR2), static_cast<QWidget*>(numR2)})
        w->setVisible(visible);
}

// Z may not pass the bottom of medium 2, or of a specimen's last layer; lowering the maximum
// drops a deeper Z onto it, and that change runs Z's own handler.
void Velmaris::LimitZToTotalDepth()
{
    Parameters p = liveParameters.Snapshot();
    p.Set(Input::Z1, numZ1->value());
    p.Set(Input::Z2, numZ2->value());
    numZ->setMaximum(p.TotalDepth());
}

void Velmaris::numZ1_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    LimitZToTotalDepth();
    picSonicField->update();
    picBeam->update();
}

void Velmaris::numZ2_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    EditFirstLayer(Input::Z2);
    LimitZToTotalDepth();
    picSonicField->update();
    picBeam->update();
}

void Velmaris::numLambda1_ValueChanged()
{
    picSonicField->update();
}

void Velmaris::numLambda2_ValueChanged()
{
    EditFirstLayer(Input::Lambda2);
    picSonicField->update();
}

void Velmaris::numR2_ValueChanged()
{
    EditFirstLayer(Input::R2);
}

void Velmaris::numAlpha2_ValueChanged()
{
    EditFirstLayer(Input::Alpha2);
}

void Velmaris::numZ_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    picSonicField->update();
}

// The check mark of the transducer option stays as it was; it decides nothing while hidden.
void Velmaris::chkNumericalIntegraltion_Click()
{
    chkNumericalIntegForTransducer->setVisible(!chkNumericalIntegraltion->isChecked());
}

void Velmaris::chkShowSonicBeam_Click()
{
    picBeam->update();
}

void Velmaris::chkShowBeamProfile_Click()
{
    picBeam->update();
}

// TL must stay below TU: a TL raised to TU or above is pushed back to TU minus one step, which
// runs this handler again, now only to repaint.
void Velmaris::numLowerThreshold_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    if (const auto tl =
            LowerThresholdKeepingRule(numLowerThreshold->value(), numUpperThreshold->value(),
                                      numLowerThreshold->singleStep()))
        numLowerThreshold->setValue(*tl);
    picBeam->update();
}

// TU must stay above TL: a TU lowered to TL or below is pushed back to TL plus one step.
void Velmaris::numUpperThreshold_ValueChanged()
{
    if (onlyViewUpdate)
        return;
    if (const auto tu =
            UpperThresholdKeepingRule(numLowerThreshold->value(), numUpperThreshold->value(),
                                      numUpperThreshold->singleStep()))
        numUpperThreshold->setValue(*tu);
    picBeam->update();
    // The offer to fit stands until TU reaches the run's largest amplitude.
    fitOffered = fitOffered && runMaximum > numUpperThreshold->value();
    ShowIdleStatus();
}

// Measures the last field again at the new beam range, with the full width it was computed
// for; before any propagation there is nothing to measure.
void Velmaris::numBeamRange_ValueChanged()
{
    const FieldPtr field = beamState.PropagatedSonic();
    if (!field || !isHalfWidth)
        return;
    DisplayBeamInfo(
        CalcPower(*field, numBeamRange->value(), LastFieldWidthUm(), beamState.powerThreshold));
    picBeam->update();
}

void Velmaris::DisplayBeamInfo(const BeamInfo& info)
{
    traceRows.NoteInfo(info);
    shownInfo = info;
    ShowBeamInfo();
}

// Under the specified model the boxes show its own peak height and beam radius; under the
// refined one the quoted metrics: the largest magnitude near the axis and the interpolated
// width at the beam range.
void Velmaris::ShowBeamInfo()
{
    if (!shownInfo)
        return;
    const BeamInfo& info       = *shownInfo;
    const bool quoted          = liveParameters.GetModel() == Model::Refined;
    const QString decimalPoint = locale().decimalPoint();
    const auto text            = [&](double value) {
        return QString::fromStdString(Kiv::Common::FormatG5(value)).replace('.', decimalPoint);
    };
    // setText leaves the cursor at the end, which scrolls a narrow box to the last digits.
    const auto show = [](QLineEdit* box, const QString& value) {
        box->setText(value);
        box->setCursorPosition(0);
    };
    show(txtPeakHeight, text(quoted ? info.PeakMaximum() : info.PeakHeight()));
    show(txtBeamRadius, text(quoted ? info.BeamWidth() : info.BeamRadius()));
    show(txtPowerDensityRatio, text(info.PowerDensityRatio()));
    // Whether the boxes can describe the field is said beside them.
    ShowIdleStatus();
}

// A count of 0 would make minimum = maximum = 0, which the bar shows as a busy animation; it
// stays an empty bar instead.
void Velmaris::SetProgressMaximum(std::int64_t count)
{
    prgProgress->setMaximum(static_cast<int>(std::clamp<std::int64_t>(count, 1, INT_MAX)));
}

} // namespace Kiv::Application
