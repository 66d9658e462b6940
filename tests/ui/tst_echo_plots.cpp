#include <algorithm>
#include <cmath>
#include <complex>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "WindowTestSupport.h"
#include "io/StackFile.h"
#include "plots/AScanView.h"
#include "plots/PlotWindow.h"
#include "plots/VzView.h"
#include "sim/Echo.h"
#include "sim/Materials.h"
#include "ui/LayerEditor.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;
using Plot = PlotWindow::Plot;

// The plot window's V(z) and A-scan tabs through the window: the inputs as they stand when
// Compute is pressed, the specimen the tab names, off the window thread, stopped at once.
class EchoPlotsTest : public QObject, public WindowFixture
{
    Q_OBJECT

    template <class T> T* Child(PlotWindow* plots, const char* name)
    {
        T* child = plots->findChild<T*>(name);
        if (!child)
            qFatal("no object %s", name);
        return child;
    }

    // Compute, then wait for the result on the window thread.
    static bool ComputeToEnd(Plots::EchoView& view)
    {
        view.ComputeOrStop();
        return QTest::qWaitFor([&] { return !view.Running(); }, runTimeoutMs);
    }

  private slots:
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { window.reset(); }

    // A 30° cap over fused silica from the tab's specimen list: the curve is the core's for the
    // panel's medium 1 over the table's silica, bit for bit, at steps + 1 positions; its Rayleigh
    // wave lies below the silica's shear speed (3764 m/s); the readout names the position's own
    // values; the CSV holds every position with its level (0 dB at the largest).
    void vzOfTheChosenSpecimen()
    {
        Find<QCheckBox>("chkSolidAngle")->click();
        Spin("numSolidAngle")->setValue(30);
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->ShowPlot(Plot::Vz);
        Child<QComboBox>(plots, "cmbVzSpecimen")->setCurrentText("fused-silica");
        plots->Vz().SetRange(0, 3000, 600);
        QVERIFY(ComputeToEnd(plots->Vz()));

        const Plots::VzPlotData& data = plots->Vz().Data();
        QVERIFY2(data.error.isEmpty(), qPrintable(data.error));
        const Parameters p = window->Live().Snapshot();
        std::vector<LayerDescription> layers{
            Io::PanelLayers(p).front(), LayerDescriptionOf(*MaterialByName("fused-silica"), 1)};
        const Echo::VzCurve curve = Echo::ComputeVz(p, layers, 0, 3000, 601);
        QCOMPARE(data.zUm, curve.zUm);
        QCOMPARE(data.magnitude.size(), std::size_t{601});
        for (std::size_t k = 0; k < curve.v.size(); ++k)
            QCOMPARE(data.magnitude[k], std::abs(curve.v[k]));
        QVERIFY(data.rayleighSpeed > 3000 && data.rayleighSpeed < 3764);
        QVERIFY(Child<QLabel>(plots, "lblVzNote")->text().contains("leaky Rayleigh wave"));

        const QString readout = plots->ReadoutAt(Plot::Vz, 1001, 0);
        QVERIFY2(
            readout.startsWith("z = 1000 µm: |V| " + QString::number(data.magnitude[200], 'g', 6)),
            qPrintable(readout));

        QTemporaryDir dir;
        QCOMPARE(plots->ExportCsv(Plot::Vz, dir.filePath("vz.csv")), QString());
        QFile file(dir.filePath("vz.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 602);
        QCOMPARE(lines.front(), QString("z_um,v_magnitude,v_phase_rad,v_db"));
        const auto largest = std::max_element(data.magnitude.begin(), data.magnitude.end());
        const auto row     = static_cast<int>(largest - data.magnitude.begin()) + 1;
        QCOMPARE(lines.at(row).split(',').at(3).toDouble(), 0.0);
        QCOMPARE(plots->ExportImage(Plot::Vz, dir.filePath("vz.png"), QSize(400, 300)), QString());
    }

    // With a specimen in the window (Model > Layers: aluminium 50 µm on silicon) "Medium 2"
    // stands for its whole stack, not its first layer alone: the curve is the stack's, and the
    // note says so.
    void vzOfTheWindowsSpecimen()
    {
        window->SetLayerEditorRunner([](LayerEditor& editor) {
            QComboBox* box = editor.MaterialBox(1);
            box->setCurrentIndex(box->findText("aluminium"));
            emit box->activated(box->currentIndex());
            editor.Table()->item(1, LayerEditor::colThickness)->setText("50");
            editor.Table()->selectRow(1);
            editor.AddLayer();
            box = editor.MaterialBox(2);
            box->setCurrentIndex(box->findText("silicon"));
            emit box->activated(box->currentIndex());
            editor.accept();
            return editor.result();
        });
        Find<QAction>("itmLayers")->trigger();
        const Parameters p = window->Live().Snapshot();
        QCOMPARE(p.specimen.size(), std::size_t{2});
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->ShowPlot(Plot::Vz);
        plots->Vz().SetRange(0, 2000, 100);
        QVERIFY(ComputeToEnd(plots->Vz()));

        const Plots::VzPlotData& data = plots->Vz().Data();
        QVERIFY2(data.error.isEmpty(), qPrintable(data.error));
        const Echo::VzCurve stack = Echo::ComputeVz(p, Io::StackOf(p), 0, 2000, 101);
        for (std::size_t k = 0; k < stack.v.size(); ++k)
            QCOMPARE(data.magnitude[k], std::abs(stack.v[k]));
        const std::vector<LayerDescription> firstOnly{Io::PanelLayers(p).front(),
                                                      p.specimen.front()};
        const Echo::VzCurve first = Echo::ComputeVz(p, firstOnly, 0, 2000, 101);
        QVERIFY(std::abs(first.v[50]) != std::abs(stack.v[50]));
        QVERIFY(Child<QLabel>(plots, "lblVzNote")->text().contains("specimen's 2 layers"));
    }

    // A flat disc over a 200 µm aluminium plate in the panel's medium 1: the surface echo comes
    // back after 2·Z1/v1 (v1 = λ1·f) within one time sample, the plate's first echo 2d/v_L
    // after it within one sample; the note lists them.
    void aScanOfAPlate()
    {
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->ShowPlot(Plot::AScan);
        Child<QComboBox>(plots, "cmbAScanSpecimen")->setCurrentText("aluminium");
        Child<QDoubleSpinBox>(plots, "numAScanPlate")->setValue(200);
        plots->AScan().SetPulse(100, 50, 256);
        QVERIFY(ComputeToEnd(plots->AScan()));

        const Plots::AScanPlotData& data = plots->AScan().Data();
        QVERIFY2(data.error.isEmpty(), qPrintable(data.error));
        QVERIFY(data.echoes.size() >= 2);
        const Parameters p = window->Live().Snapshot();
        const double v1    = p.Get(Input::Lambda1) * p.Get(Input::F); // m/s
        const double dt    = data.tUs[1] - data.tUs[0];
        QVERIFY(std::abs(data.echoes[0].first - 2 * p.Get(Input::Z1) / v1) < dt);
        const double vL = MaterialByName("aluminium")->speedL;
        QVERIFY(std::abs(data.echoes[1].first - data.echoes[0].first - 2 * 200 / vL) < dt);
        QVERIFY(Child<QLabel>(plots, "lblAScanNote")->text().contains("echoes at"));
    }

    // The 22° cap's A-scan at 100 MHz over 512 frequencies takes minutes: the note counts its
    // progress, Stop ends it within two seconds on a loaded machine, the note says so and the
    // last result stays.
    void stopEndsALongAScan()
    {
        Find<QCheckBox>("chkSolidAngle")->click();
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->ShowPlot(Plot::AScan);
        auto* compute = Child<QPushButton>(plots, "btnAScanCompute");
        compute->click();
        QVERIFY(plots->AScan().Running());
        QCOMPARE(compute->text(), QString("&Stop"));
        // The note counts the frequencies done while it runs.
        auto* note = Child<QLabel>(plots, "lblAScanNote");
        QCOMPARE(note->text(), QString("Computing..."));
        QVERIFY(QTest::qWaitFor([&] { return note->text().endsWith(" %"); }, 20000));
        QElapsedTimer timer;
        timer.start();
        compute->click();
        QVERIFY(QTest::qWaitFor([&] { return !plots->AScan().Running(); }, 2000));
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(compute->text(), QString("&Compute"));
        QCOMPARE(note->text(), QString("Stopped."));
        QVERIFY(plots->AScan().Data().tUs.empty());
    }

    // Two-way shows the pulse-echo response across the beam: the readout adds the amplitude
    // squared on the source's scale, and its level, twice the field's in dB.
    void profileTwoWay()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0); // N = 256
        Button("btnExecZ")->click();
        QVERIFY(QTest::qWaitFor([&] { return Button("btnExecZ")->text() == "&Exec. Z"; },
                                runTimeoutMs));
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->Refresh();
        const Plots::ProfilePlotData& profile = plots->ProfileData();
        QCOMPARE(profile.amplitude.size(), std::size_t{256});
        const double v = profile.amplitude[128];
        QVERIFY(!plots->ReadoutAt(Plot::Profile, 12.0, 0).contains("pulse-echo"));
        Child<QCheckBox>(plots, "chkProfileTwoWay")->setChecked(true);
        const QString echo = plots->ReadoutAt(Plot::Profile, 12.0, 0);
        const double db    = 20 * std::log10(v / profile.Maximum());
        QVERIFY2(echo.contains(QString("pulse-echo %1 % (%2 dB)")
                                   .arg(QString::number(v * v / 100, 'g', 6),
                                        QString::number(2 * db, 'g', 6))),
                 qPrintable(echo));
    }

    // Closing the window while a computation runs stops it and waits for it.
    void closingStopsTheComputation()
    {
        Find<QCheckBox>("chkSolidAngle")->click();
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->AScan().ComputeOrStop();
        QVERIFY(plots->AScan().Running());
        QElapsedTimer timer;
        timer.start();
        window.reset();
        QVERIFY(timer.elapsed() < 2000);
    }
};

QTEST_MAIN(EchoPlotsTest)
#include "tst_echo_plots.moc"
