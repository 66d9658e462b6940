#include <algorithm>
#include <ctime>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include "WindowTestSupport.h"
#include "plots/PlotWindow.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The longest the window thread went without serving a timer of 2 ms: a blocking call on that
// thread (a start that waits for a run to end, a plan made there) shows as a gap of its length.
// Within the gaps it also measures the window thread's own processor time, which a busy machine
// does not lengthen: a long piece of work done at once on that thread shows there.
class StallProbe
{
  public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        clock_.start();
        lastCpuMs_ = ThreadCpuMs();
        timer_.start();
    }
    qint64 WorstGapMs()
    {
        Tick(); // a stall that is still going on counts too
        return worst_;
    }
    double WorstWorkMs()
    {
        Tick();
        return worstWorkMs_;
    }

  private:
    void Tick()
    {
        const qint64 now   = clock_.elapsed();
        const double cpuMs = ThreadCpuMs();
        worst_             = std::max(worst_, now - last_);
        worstWorkMs_       = std::max(worstWorkMs_, cpuMs - lastCpuMs_);
        last_              = now;
        lastCpuMs_         = cpuMs;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_        = 0;
    qint64 worst_       = 0;
    double lastCpuMs_   = 0;
    double worstWorkMs_ = 0;
};

// Measured here on a quiet 2-core machine the worst gap stays within about 30 ms (repaints of a
// 1024-sample trace included). The bound is looser because a loaded 2-core CI machine, with both
// cores busy in the run's own threads and in other builds, may leave the window thread
// unscheduled for a while; plans measured on the window thread (up to a second at N = 1024) or a
// start that waits for a stopped run to reach a stop check far off still fail it.
constexpr qint64 stallBoundMs = 400;
// The window thread's own work between two turns of its event loop, which load does not stretch,
// is held to the window's target for every stall. Drawing a whole trace image of N = 1024 and
// H = 4000 at once takes it about 60 to 100 ms; done a step at a time it stays within about 10.
constexpr double workBoundMs = 50;

} // namespace

// The window thread keeps serving its events while heavy runs go, stop and start again.
class WindowStallTest : public QObject, public WindowFixture
{
    Q_OBJECT

    void UseSteepWideCap()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(2); // N = 1024
        // A shallow medium 1 lets the wide cone fit, so the run is not refused before its source.
        Spin("numZ1")->setValue(100);
        Spin("numD")->setValue(5900);
        Find<QCheckBox>("chkSolidAngle")->click();
        Spin("numSolidAngle")->setValue(45);
    }

    bool OpenPlots()
    {
        window->findChild<QAction*>("itmPlots")->trigger();
        return window->Plots() && QTest::qWaitForWindowExposed(window->Plots());
    }

    struct Stalls
    {
        qint64 gapMs;
        double workMs;
    };

    // Runs with the probe for ms milliseconds or until the button is idle again, whichever
    // comes first, then stops a run still going.
    Stalls ProbeRun(const char* button, int ms)
    {
        StallProbe probe;
        Button(button)->click();
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < ms && Button(button)->text() == QLatin1String("Stop"))
            QTest::qWait(10);
        if (Button(button)->text() == QLatin1String("Stop"))
            Button(button)->click();
        QTest::qWait(20);
        return {probe.WorstGapMs(), probe.WorstWorkMs()};
    }

    void CheckStalls(const Stalls& worst)
    {
        QVERIFY2(worst.gapMs < stallBoundMs, qPrintable(QString::number(worst.gapMs)));
        QVERIFY2(worst.workMs < workBoundMs, qPrintable(QString::number(worst.workMs)));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

  private slots:
    void init()
    {
        QVERIFY(OpenWindow());
        QVERIFY(window->ExecZThread() && window->TraceZThread());
    }

    void cleanup() { window.reset(); }

    // Each run with the plot window closed, and open on the trace, which it redraws as the
    // rows arrive.
    void traceZAtTheLargestGrid_data()
    {
        QTest::addColumn<bool>("plots");
        QTest::newRow("plots closed") << false;
        QTest::newRow("plots open") << true;
    }

    void traceZAtTheLargestGrid()
    {
        QFETCH(bool, plots);
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(2); // N = 1024
        QVERIFY(!plots || OpenPlots());
        const Stalls worst = ProbeRun("btnTraceZ", 2000);
        qInfo("Trace Z, N = 1024: worst window-thread gap %lld ms, work %.1f ms", worst.gapMs,
              worst.workMs);
        CheckStalls(worst);
    }

    void capExecZWithAttenuation_data() { traceZAtTheLargestGrid_data(); }

    void capExecZWithAttenuation()
    {
        QFETCH(bool, plots);
        Find<QCheckBox>("chkSolidAngle")->click();
        Find<QCheckBox>("chkAttenuation")->click();
        QVERIFY(!plots || OpenPlots());
        const Stalls worst = ProbeRun("btnExecZ", 3000);
        qInfo("cap Exec Z with attenuation, N = 512: worst window-thread gap %lld ms, work %.1f ms",
              worst.gapMs, worst.workMs);
        CheckStalls(worst);
    }

    // The plot window opened for the first time during a long trace at the largest grid, then
    // closed and opened again while it runs: each opening draws the whole trace image again.
    void plotWindowOpenedDuringALongTrace()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(2); // N = 1024
        Spin("numHeightReso")->setValue(4000);
        auto* traceZ = Button("btnTraceZ");
        traceZ->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->Rows().Rows().size() >= 20, runTimeoutMs);
        StallProbe probe;
        QVERIFY(OpenPlots());
        QTest::qWait(500);
        for (int cycle = 0; cycle < 4; ++cycle) {
            window->Plots()->close();
            QTest::qWait(100);
            QVERIFY(OpenPlots());
            QTest::qWait(300);
        }
        const Stalls worst{probe.WorstGapMs(), probe.WorstWorkMs()};
        QCOMPARE(traceZ->text(), QString("Stop"));
        traceZ->click();
        qInfo("plot window opened during a trace, N = 1024, H = 4000: worst window-thread gap "
              "%lld ms, work %.1f ms",
              worst.gapMs, worst.workMs);
        CheckStalls(worst);
    }

    // Stop, then Exec Z at once, at moments that fall in the different phases of the heavy
    // cap: the new run is taken up when the stopped one has ended, never with an error box.
    void stopThenExecZOfAHeavyCap_data()
    {
        QTest::addColumn<int>("runMs");
        QTest::newRow("0.05 s") << 50;
        QTest::newRow("0.3 s") << 300;
        QTest::newRow("1 s") << 1000;
    }

    void stopThenExecZOfAHeavyCap()
    {
        QFETCH(int, runMs);
        UseSteepWideCap();
        StallProbe probe;
        auto* execZ = Button("btnExecZ");
        execZ->click();
        QTest::qWait(runMs);
        execZ->click(); // Stop
        QCOMPARE(execZ->text(), QString("&Exec. Z"));
        execZ->click(); // Exec Z at once
        QCOMPARE(execZ->text(), QString("Stop"));
        // The new run gets going: its first levels are done.
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("prgProgress")->value() > 0, runTimeoutMs);
        QTest::qWait(200);
        const qint64 worst = probe.WorstGapMs();
        execZ->click();
        qInfo("Stop then Exec Z of the heavy cap at %d ms: worst window-thread gap %lld ms", runMs,
              worst);
        QVERIFY2(worst < stallBoundMs, qPrintable(QString::number(worst)));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // Closing the window during the heavy cap ends its worker promptly in every phase: the
    // close joins the worker, so this is the time to the run's next stop check. The bound is
    // the probe's, for the same reason.
    void closeDuringAHeavyCap_data() { stopThenExecZOfAHeavyCap_data(); }

    void closeDuringAHeavyCap()
    {
        QFETCH(int, runMs);
        UseSteepWideCap();
        Button("btnExecZ")->click();
        QTest::qWait(runMs);
        QElapsedTimer closing;
        closing.start();
        QVERIFY(window->close());
        const qint64 ms = closing.elapsed();
        qInfo("close during the heavy cap at %d ms: %lld ms", runMs, ms);
        QVERIFY2(ms < stallBoundMs, qPrintable(QString::number(ms)));
        QVERIFY(!window->isVisible());
    }
};

QTEST_MAIN(WindowStallTest)
#include "tst_window_stall.moc"
