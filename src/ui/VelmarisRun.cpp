#include <cstdint>
#include <string>
#include <variant>

#include <QActionGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "companion/KivException.h"
#include "companion/Overloaded.h"
#include "ui/BeamView.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

using Kiv::Common::KivException;
using Kiv::Common::KivThreadPriority;
using Kiv::Common::Overloaded;

namespace {
QString ToQString(const KivException& e)
{
    return QString::fromStdString(e.Message());
}
} // namespace

void Velmaris::Velmaris_Load()
{
    if (execZThread)
        return;
    const std::string name = windowTitle().toStdString();
    KivDispatcher& target  = *this;
    execZThread            = std::make_unique<WorkerThread>(
        name, [this] { workers.ExecZHandler(*execZThread); }, KivThreadPriority::Normal,
        ThreadYieldTime::execZ, [this] { ExecZCallbackHandler(); }, target);
    execZThread->Activate();
    traceZThread = std::make_unique<WorkerThread>(
        name, [this] { workers.TraceZHandler(*traceZThread); }, KivThreadPriority::Normal,
        ThreadYieldTime::traceZ, [this] { TraceZCallbackHandler(); }, target);
    traceZThread->Activate();
    Workers::PlanAhead(fullPixelWidth);
}

// Ends both workers, idle or busy; the window closes whatever they answer.
void Velmaris::Velmaris_FormClosing()
{
    for (WorkerThread* thread : {execZThread.get(), traceZThread.get()}) {
        if (!thread)
            continue;
        try {
            thread->TerminateThread();
        } catch (const KivException&) {
        }
    }
}

void Velmaris::btnExecZ_Click()
{
    ClickRunButton(btnExecZ, Msg::rstrExecZ, execZThread.get(), btnTraceZ);
}

void Velmaris::btnTraceZ_Click()
{
    ClickRunButton(btnTraceZ, Msg::rstrTraceZ, traceZThread.get(), btnExecZ);
}

// The caption is the run state: the idle caption starts a run, "Stop" ends it. Start comes
// first, so a refused start leaves the window as it was.
void Velmaris::ClickRunButton(QPushButton* button, const char* idleCaption, WorkerThread* thread,
                              QPushButton* other)
{
    if (button->text() == QLatin1String(idleCaption)) {
        try {
            if (!thread)
                throw KivException("1:The workers are not running.");
            // Never waits: behind a stopped run that is still ending, the start is queued.
            thread->StartOrQueue();
            runRecord.Begin(thread == traceZThread.get(), liveParameters.Snapshot());
            runFullWidthUm = liveParameters.Get(Input::FullWidth);
            NotePlotRunStart(thread == traceZThread.get());
            EnableExecView(false);
            button->setText(Msg::rstrStop);
            other->setEnabled(false);
        } catch (const KivException& e) {
            ShowError(ToQString(e));
        }
        return;
    }
    try {
        if (thread)
            thread->Stop();
    } catch (const KivException& e) {
        ShowError(ToQString(e));
    }
    NoteRunField();
    EnableExecView(true);
    button->setText(idleCaption);
    other->setEnabled(true);
}

// Remembers the full width of a field the run left behind, for later beam-range changes.
void Velmaris::NoteRunField()
{
    const FieldPtr field = beamState.PropagatedSonic();
    if (field && measuredField.lock() != field) {
        measuredField        = field;
        measuredFieldWidthUm = runFullWidthUm;
    }
}

void Velmaris::EnableExecView(bool enabled)
{
    inputsEnabled = enabled;
    PlaceStatusText();
    for (QWidget* w :
         {static_cast<QWidget*>(grpSonicField), static_cast<QWidget*>(grpTransducer),
          static_cast<QWidget*>(grpMedium), static_cast<QWidget*>(chkNumericalIntegraltion),
          static_cast<QWidget*>(chkNumericalIntegForTransducer), static_cast<QWidget*>(numZ),
          static_cast<QWidget*>(numBeamRange)})
        w->setEnabled(enabled);
    prgProgress->setValue(0);
    if (enabled) {
        lblProgress->clear();
    } else {
        isHalfWidth = false;
        txtPeakHeight->clear();
        txtBeamRadius->clear();
        txtPowerDensityRatio->clear();
        shownInfo.reset();
        fitOffered = false;
        lblProgress->setTextFormat(Qt::PlainText);
        lblProgress->setText(Msg::rstrMakingTransducerSonic);
    }
    prgProgress->setVisible(!enabled);
    lblProgress->setVisible(!enabled);
    btnExit->setEnabled(enabled);
    EnableFileItems(enabled);
    grpModel->setEnabled(enabled);
    itmLayers->setEnabled(enabled);
    // Back to idle, the status text says again what the inputs and the last run have to say.
    if (enabled)
        ShowIdleStatus();
}

void Velmaris::ExecZCallbackHandler()
{
    HandleWorkerMessage(*execZThread, false);
}

void Velmaris::TraceZCallbackHandler()
{
    HandleWorkerMessage(*traceZThread, true);
}

void Velmaris::HandleWorkerMessage(WorkerThread& thread, bool isTrace)
{
    QPushButton* button = isTrace ? btnTraceZ : btnExecZ;
    // Completion and failure go back to idle through the button, as a click on "Stop" would;
    // a button already idle is left alone, so a late message can never start a new run.
    const auto finishRun = [&] {
        if (button->text() == QLatin1String(Msg::rstrStop))
            isTrace ? btnTraceZ_Click() : btnExecZ_Click();
    };
    const WorkerMessage* message = thread.GetMsg();
    if (!message) {
        if (thread.IsError())
            finishRun();
        return;
    }
    runRecord.Note(*message, beamState);
    // Steps of a source and rows of a trace move the same progress bar and redraw both views.
    const auto stepDone = [&](std::int32_t done) {
        prgProgress->setValue(done);
        picBeam->update();
        picSonicField->update();
    };
    std::visit(Overloaded{
                   [&](const StepCount& m) { SetProgressMaximum(m.steps); },
                   [&](const StepDone& m) { stepDone(m.steps); },
                   [&](const Status& m) {
                       lblProgress->setText(QString::fromStdString(m.text));
                       // The text marks the start of propagation: from here on there is a
                       // field whose half width the beam view may draw.
                       isHalfWidth = true;
                   },
                   [&](const RowCount& m) {
                       if (!isTrace)
                           return;
                       SetProgressMaximum(m.rows);
                       prgProgress->setValue(0);
                       traceRows.BeginRows();
                   },
                   [&](const RowDepth& m) {
                       if (!isTrace)
                           return;
                       traceRows.NoteDepth(m.zUm);
                       SetZFromTraceRow(m.zUm);
                   },
                   [&](const RowDone& m) {
                       if (isTrace)
                           traceRows.CommitRow(beamState, m.rows - 1);
                       stepDone(m.rows);
                   },
                   [&](const Metrics& m) { DisplayBeamInfo(m.info); },
                   [&](const Finished&) {
                       NoteRunEnd(isTrace);
                       finishRun();
                       picBeam->update();
                   },
               },
               *message);
}

} // namespace Kiv::Application
