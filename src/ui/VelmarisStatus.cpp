#include <algorithm>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QStringList>

#include "beam/MetricsCheck.h"
#include "companion/NumberFormat.h"
#include "sim/Geometry.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

namespace {
// The words of the fit offer that link to View ▸ Fit Thresholds.
constexpr const char* fitLinkText = "View ▸ Fit Thresholds";
constexpr const char* fitLink     = "fit-thresholds";
} // namespace

void Velmaris::SetStatusCheck(StatusCheck check)
{
    statusCheck = std::move(check);
    ShowIdleStatus();
}

std::vector<std::string> Velmaris::DefaultStatus(const Parameters& inputs,
                                                 const std::vector<std::string>& runNotes)
{
    std::vector<std::string> notes = InputWarnings(inputs);
    notes.insert(notes.end(), runNotes.begin(), runNotes.end());
    return notes;
}

std::vector<std::string> Velmaris::RunNotes() const
{
    std::vector<std::string> notes;
    if (shownInfo && liveParameters.GetModel() == Model::Specified) {
        const std::vector<double> profile = beamState.ProfileCopy();
        if (const auto miss = CheckSpecifiedMetrics(*shownInfo, profile, LastFieldWidthUm()))
            notes.push_back(MetricsMissSentence(*miss, *shownInfo, numBeamRange->value()));
    }
    if (runRecord.Completed() && runRecord.Result().focus)
        notes.push_back(FocusSentence(*runRecord.Result().focus,
                                      !runRecord.Result().params.Get(Flag::HalfAngle)));
    if (fitOffered)
        notes.push_back(FitOffer());
    return notes;
}

std::string Velmaris::FitOffer() const
{
    return "The last run reached " + Kiv::Common::FormatG5(runMaximum) +
           " %, above TU = " + Kiv::Common::FormatG15(numUpperThreshold->value()) + ": " +
           fitLinkText + " shows it all.";
}

// While the window is idle the status text holds what the inputs and the last run have to say,
// or nothing and is hidden; the fit offer links to the menu item. A run writes its own status
// there, and the notes come back when it ends.
void Velmaris::ShowIdleStatus()
{
    if (!inputsEnabled || !lblProgress)
        return;
    const std::vector<std::string> notes = statusCheck
                                               ? statusCheck(liveParameters.Snapshot(), RunNotes())
                                               : std::vector<std::string>();
    const bool linked = std::find(notes.begin(), notes.end(), FitOffer()) != notes.end();
    QStringList sentences;
    for (const std::string& note : notes) {
        QString sentence = QString::fromStdString(note);
        if (linked)
            sentence = sentence.toHtmlEscaped().replace(
                fitLinkText, QStringLiteral("<a href=\"%1\">%2</a>").arg(fitLink, fitLinkText));
        sentences << sentence;
    }
    const QString text =
        sentences.join(linked ? QStringLiteral("<br><br>") : QStringLiteral("\n\n"));
    lblProgress->setTextFormat(linked ? Qt::RichText : Qt::PlainText);
    lblProgress->setText(text);
    lblProgress->setVisible(!notes.empty());
}

void Velmaris::lblProgress_LinkActivated(const QString& link)
{
    if (link == QLatin1String(fitLink))
        itmFitThresholds_Click();
}

// The full width the last field measured was computed with, whatever W has become since.
double Velmaris::LastFieldWidthUm() const
{
    const FieldPtr field = beamState.PropagatedSonic();
    return field && measuredField.lock() == field ? measuredFieldWidthUm
                                                  : liveParameters.Get(Input::FullWidth);
}

} // namespace Kiv::Application
