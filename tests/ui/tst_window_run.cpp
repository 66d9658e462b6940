#include <algorithm>
#include <cmath>
#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "WindowTestSupport.h"
#include "beam/FocusSummary.h"
#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "sim/Geometry.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;
using Kiv::Common::FormatG5;

namespace {
bool RowIsZero(const Kiv::Image::SimpleImage& image, int y)
{
    const double* row = image.Data() + static_cast<std::size_t>(y) * image.Width();
    return std::all_of(row, row + image.Width(), [](double v) { return v == 0.0; });
}
} // namespace

// Runs through the real workers, driven from the window's buttons.
class WindowRunTest : public QObject, public WindowFixture
{
    Q_OBJECT

    // Idle: both buttons enabled with their own captions, inputs enabled, no progress shown.
    void VerifyIdle()
    {
        QCOMPARE(Button("btnExecZ")->text(), QString("&Exec. Z"));
        QCOMPARE(Button("btnTraceZ")->text(), QString("&Trace Z"));
        QVERIFY(Button("btnExecZ")->isEnabled());
        QVERIFY(Button("btnTraceZ")->isEnabled());
        QVERIFY(Button("btnExit")->isEnabled());
        for (const char* name : {"grpSonicField", "grpTransducer", "grpMedium", "numZ",
                                 "numBeamRange", "chkNumericalIntegraltion"})
            QVERIFY2(Find<QWidget>(name)->isEnabled(), name);
        QVERIFY(!Find<QProgressBar>("prgProgress")->isVisible());
        QVERIFY(!Find<QLabel>("lblProgress")->isVisible());
        QVERIFY(Find<QLabel>("lblProgress")->text().isEmpty());
    }

    // Each result box holds a value and shows its first characters, however narrow it is.
    void VerifyResultsShownFromStart()
    {
        for (const char* name : {"txtPeakHeight", "txtBeamRadius", "txtPowerDensityRatio"}) {
            QVERIFY2(!Text(name).isEmpty(), name);
            QCOMPARE(Find<QLineEdit>(name)->cursorPosition(), 0);
        }
    }

    // The status text with what the inputs and the last run have to say, as the window shows it
    // outside the tests.
    QLabel* UseDefaultStatus()
    {
        window->SetStatusCheck(Velmaris::DefaultStatus);
        return Find<QLabel>("lblProgress");
    }

    bool RunToEnd(const char* button, const char* idle)
    {
        Button(button)->click();
        return QTest::qWaitFor([&] { return Button(button)->text() == QLatin1String(idle); },
                               runTimeoutMs);
    }

    // A long Trace Z: many rows, each quick.
    void StartLongTrace()
    {
        Spin("numHeightReso")->setValue(4000);
        Button("btnTraceZ")->click();
        QCOMPARE(Button("btnTraceZ")->text(), QString("Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("prgProgress")->value() > 0, runTimeoutMs);
    }

  private slots:
    void init()
    {
        QVERIFY(OpenWindow());
        QVERIFY(window->ExecZThread() && window->TraceZThread());
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0); // N = 256
        Spin("numHeightReso")->setValue(20);
    }

    void cleanup() { window.reset(); }

    void completeRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("other");
        QTest::newRow("Exec Z") << "btnExecZ"
                                << "btnTraceZ";
        QTest::newRow("Trace Z") << "btnTraceZ"
                                 << "btnExecZ";
    }

    void completeRun()
    {
        QFETCH(QString, button);
        QFETCH(QString, other);
        const bool trace = button == "btnTraceZ";
        window->Results().StoreProfile(std::vector<double>(256, 1.0));
        Button(button)->click();

        QCOMPARE(Button(button)->text(), QString("Stop"));
        QVERIFY(!Button(other)->isEnabled());
        QVERIFY(!Button("btnExit")->isEnabled());
        QVERIFY(!Find<QWidget>("grpMedium")->isEnabled());
        QVERIFY(!Spin("numZ")->isEnabled());
        QVERIFY(Find<QWidget>("grpSimulation")->isEnabled());
        QVERIFY(Spin("numUpperThreshold")->isEnabled());
        QVERIFY(Find<QProgressBar>("prgProgress")->isVisible());
        QCOMPARE(Find<QLabel>("lblProgress")->text(), QString("Making the transducer's sonic..."));

        QTRY_COMPARE_WITH_TIMEOUT(Button(button)->text(), QString(trace ? "&Trace Z" : "&Exec. Z"),
                                  runTimeoutMs);
        VerifyIdle();
        QVERIFY(errors.isEmpty());
        QVERIFY(window->IsHalfWidth());
        QVERIFY(window->Results().PropagatedSonic());
        VerifyResultsShownFromStart();

        const auto beam = window->Results().BeamCopy();
        if (trace) {
            // The Z box followed the rows down to the bottom of medium 2; every row was filled.
            QCOMPARE(Find<QProgressBar>("prgProgress")->maximum(), 20);
            QCOMPARE(Spin("numZ")->value(), 3300.0);
            QVERIFY(!RowIsZero(beam, 0));
            QVERIFY(!RowIsZero(beam, 19));
        } else {
            QCOMPARE(Spin("numZ")->value(), 2000.0);
            for (int y = 0; y < beam.Height(); ++y)
                QVERIFY(RowIsZero(beam, y));
            QVERIFY(window->Results().ProfileCopy() != std::vector<double>(256, 1.0));
        }
    }

    // After a run the beam range re-measures the last field, with the width it was computed
    // for even when W has changed since; before any run it does nothing.
    void beamRangeRemeasuresLastField()
    {
        Spin("numBeamRange")->setValue(-20);
        QVERIFY(Text("txtBeamRadius").isEmpty());

        Button("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"), runTimeoutMs);
        const QString radiusAt20 = Text("txtBeamRadius");
        const QString peak       = Text("txtPeakHeight");
        Spin("numBeamRange")->setValue(-3);
        VerifyResultsShownFromStart();
        QVERIFY(Text("txtBeamRadius") != radiusAt20);
        QCOMPARE(Text("txtPeakHeight"), peak);

        Spin("numFullWidth")->setValue(12000);
        Spin("numBeamRange")->setValue(-20);
        QCOMPARE(Text("txtBeamRadius"), radiusAt20);
        QVERIFY(errors.isEmpty());
    }

    // A resolution warning shows in the status text while the window is idle, follows every
    // input it reads (the model included) and goes when the inputs are fine again; a run writes
    // its own status there and the warning returns when it ends. Nothing blocks.
    void resolutionWarningInStatusText()
    {
        const std::string sentence = "The pitch is too coarse; N = 1024 would resolve it.";
        window->SetStatusCheck([sentence](const Parameters& p, const std::vector<std::string>&) {
            if (p.Get(Input::FullWidth) > 7000 || p.model == Model::Refined)
                return std::vector<std::string>{sentence};
            return std::vector<std::string>();
        });
        auto* status = Find<QLabel>("lblProgress");
        QVERIFY(!status->isVisible());
        Spin("numFullWidth")->setValue(8000);
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QString::fromStdString(sentence));

        Button("btnExecZ")->click();
        QCOMPARE(status->text(), QString("Making the transducer's sonic..."));
        QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"), runTimeoutMs);
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QString::fromStdString(sentence));
        QVERIFY(!Find<QProgressBar>("prgProgress")->isVisible());

        Spin("numFullWidth")->setValue(6000);
        QVERIFY(!status->isVisible());
        QVERIFY(status->text().isEmpty());
        Find<QAction>("itmModelRefined")->trigger();
        QCOMPARE(status->text(), QString::fromStdString(sentence));
        Find<QAction>("itmModelSpecified")->trigger();
        QVERIFY(!status->isVisible());
        QVERIFY(errors.isEmpty());
    }

    // Stop returns the window to idle at once; the stopped run leaves the rows it did not
    // reach at zero and sends nothing more; the next run starts normally.
    void stopDuringRun()
    {
        StartLongTrace();
        Button("btnTraceZ")->click();
        VerifyIdle();
        const double z = Spin("numZ")->value();
        QTest::qWait(300);
        QCOMPARE(Spin("numZ")->value(), z);
        QCOMPARE(Find<QProgressBar>("prgProgress")->value(), 0);
        QVERIFY(RowIsZero(window->Results().BeamCopy(), 3999));
        VerifyIdle();

        Spin("numHeightReso")->setValue(20);
        Button("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"), runTimeoutMs);
        VerifyIdle();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // A row's depth reaches the next Exec Z exactly, although the Z box rounds it to two
    // decimals; once the user sets Z, the box's value counts again.
    void stoppedTraceRowDepthIsKeptExact()
    {
        StartLongTrace();
        Button("btnTraceZ")->click();
        const double step = 3300.0 / 3999.0;
        const double z    = window->Live().Get(Input::Z);
        const double row  = std::round(z / step);
        QVERIFY(row > 0);
        QCOMPARE(z, row * step);
        QCOMPARE(Spin("numZ")->value(), std::round(z * 100) / 100);
        QVERIFY(z != Spin("numZ")->value());

        Spin("numHeightReso")->setValue(20);
        Button("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"), runTimeoutMs);
        QCOMPARE(window->Live().Get(Input::Z), z);

        Spin("numZ")->setValue(1000.25);
        QCOMPARE(window->Live().Get(Input::Z), 1000.25);
        QVERIFY(errors.isEmpty());
    }

    // A cap whose aperture covers no grid sample has no height levels: the step count is 0,
    // and the bar stays an empty bar (minimum = maximum would animate it as busy), also
    // through the flat runs after it.
    void capWithoutLevelsLeavesProgressBarEmpty()
    {
        Spin("numFullWidth")->setValue(100000);
        Spin("numD")->setValue(10);
        Find<QCheckBox>("chkSolidAngle")->click();
        auto* bar = Find<QProgressBar>("prgProgress");
        for (bool cap : {true, false}) {
            if (!cap)
                Find<QCheckBox>("chkSolidAngle")->click();
            Button("btnExecZ")->click();
            QVERIFY(bar->maximum() > bar->minimum());
            QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"),
                                      runTimeoutMs);
            QVERIFY(bar->maximum() > bar->minimum());
            QCOMPARE(bar->value(), 0);
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // With λ1 > λ2 there is no critical angle: the run fails, one error box says so, and the
    // window is idle again.
    void failedRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Exec Z") << "btnExecZ";
        QTest::newRow("Trace Z") << "btnTraceZ";
    }

    void failedRun()
    {
        QFETCH(QString, button);
        Spin("numLambda2")->setValue(15);
        Spin("numLambda1")->setValue(40);
        Button(button)->click();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, runTimeoutMs);
        QCOMPARE(errors.front(), QString("0:Critical angle is out of range."));
        QTRY_VERIFY(Button(button)->text() != "Stop");
        VerifyIdle();
        QVERIFY(window->IsHalfWidth());
        QTest::qWait(200);
        QCOMPARE(errors.size(), 1);
    }

    // A cone that cannot fit: the status text says why and what would run, before any run and
    // after the refused one; under the refined model, which has no cone, it has nothing to say.
    void statusSaysWhyTheConeRefuses()
    {
        QLabel* status = UseDefaultStatus();
        QVERIFY(!status->isVisible());
        Spin("numLambda1")->setValue(50);
        const auto why = CriticalConeRefusal(window->Live().Snapshot());
        QVERIFY(why);
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QString::fromStdString(*why));
        Button("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, runTimeoutMs);
        QCOMPARE(errors.front(), QString("0:Critical angle is out of range."));
        QTRY_VERIFY(Button("btnExecZ")->text() != "Stop");
        QCOMPARE(status->text(), QString::fromStdString(*why));
        Find<QAction>("itmModelRefined")->trigger();
        QVERIFY(!status->isVisible());
    }

    // At a lens focus the status text says, beside the boxes, that their peak height and beam
    // radius cannot describe the field, with the axis height and the width the quoted metrics
    // report, until the boxes show those (Model ▸ Refined); a focus far above TU is offered once
    // to View ▸ Fit Thresholds, which sets TL = 0 and TU to the largest amplitude, rounded up to
    // TU's one decimal. The flat default at N = 512 has nothing to say.
    void lensFocusNotesAndTheFitOffer()
    {
        QLabel* status = UseDefaultStatus();
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(1);
        QVERIFY(RunToEnd("btnExecZ", "&Exec. Z"));
        QVERIFY2(!status->isVisible(), qPrintable(status->text()));

        Find<QCheckBox>("chkSolidAngle")->click();
        Spin("numZ")->setValue(2950);
        QVERIFY(RunToEnd("btnExecZ", "&Exec. Z"));
        const BeamInfo info = window->LastRun().Result().info;
        const auto g5       = [](double v) { return QString::fromStdString(FormatG5(v)); };
        QVERIFY(status->isVisible());
        QVERIFY2(status->text().contains("Peak Height and Beam Radius cannot describe this field"),
                 qPrintable(status->text()));
        QVERIFY(status->text().contains(g5(info.PeakMaximum()) + " %"));
        QVERIFY(status->text().contains(g5(info.BeamWidth()) + " µm"));
        QCOMPARE(status->textFormat(), Qt::RichText);
        QVERIFY(status->text().contains("<a href"));
        Find<QAction>("itmModelRefined")->trigger();
        QVERIFY(!status->text().contains("cannot describe"));
        Find<QAction>("itmModelSpecified")->trigger();
        QVERIFY(status->text().contains("cannot describe"));

        const auto profile   = window->Results().ProfileCopy();
        const double largest = *std::max_element(profile.begin(), profile.end());
        QVERIFY(largest > 200);
        emit status->linkActivated("fit-thresholds");
        QCOMPARE(Spin("numLowerThreshold")->value(), 0.0);
        QCOMPARE(Spin("numUpperThreshold")->value(), std::ceil(largest * 10) / 10);
        QVERIFY(!status->text().contains("Fit Thresholds"));
        Spin("numUpperThreshold")->setValue(200);
        QVERIFY(!status->text().contains("Fit Thresholds"));
        QVERIFY(errors.isEmpty());
    }

    // After a Trace Z the status text sums up its focus, as the result document reports it.
    void traceLeavesItsFocus()
    {
        QLabel* status = UseDefaultStatus();
        Find<QCheckBox>("chkSolidAngle")->click();
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        const auto& focus = window->LastRun().Result().focus;
        QVERIFY(focus);
        QVERIFY2(status->text().contains(QString::fromStdString(FocusSentence(*focus, false))),
                 qPrintable(status->text()));
        QVERIFY(RunToEnd("btnExecZ", "&Exec. Z"));
        QVERIFY(!status->text().contains("Focus at"));
    }

    // A worker that refuses to start leaves the window idle, with one error box.
    void refusedStart()
    {
        window->ExecZThread()->TerminateThread();
        Button("btnExecZ")->click();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.front().startsWith("1:"));
        VerifyIdle();
    }

    // Closing during a run ends both workers and closes the window.
    void closeDuringRun()
    {
        StartLongTrace();
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        for (auto* thread : {window->ExecZThread(), window->TraceZThread()})
            QVERIFY_THROWS_EXCEPTION(Kiv::Common::KivException, thread->Start());
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(WindowRunTest)
#include "tst_window_run.moc"
