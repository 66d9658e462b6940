/*
 * Drives the main window through the shared fixture, runs real Trace Z and Exec Z computations,
 * and checks that the plot window shows exactly what the window's results and row list hold. It
 * also covers the pure helpers for column positions and decibel levels, picture and CSV export,
 * closing and reopening during a run, which metric kind the marks use, the focus label, seam-free
 * band drawing, click-to-depth, and an optional figure dump. init opens a fresh window at N = 256
 * and H = 20 for every test, and cleanup drops it. Each test calls Refresh after a run before it
 * reads the plot data.
 */
#include <algorithm>
#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "WindowTestSupport.h"
#include "beam/FocusSummary.h"
#include "companion/NumberFormat.h"
#include "plots/PlotData.h"
#include "plots/PlotWindow.h"
#include "sim/Parameters.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;
using Plot = PlotWindow::Plot;

namespace {
// Reads the whole file as UTF-8 and splits it on line feeds, dropping empty parts, so a trailing
// newline adds no empty last line. A file that cannot be opened yields an empty list, which the
// callers' size comparisons then reject.
QStringList CsvLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Plain comma split with no quoting, so no field may contain a comma; text that does not parse
// converts to 0.
double Field(const QString& line, int column)
{
    return line.split(',').at(column).toDouble();
}
} // namespace

// The plot window against the result state, through the real workers at small N and H.
class PlotsTest : public QObject, public WindowFixture
{
    Q_OBJECT

    bool RunToEnd(const char* button, const char* idle)
    {
        // The button's caption changes while a run is going (to "Stop", as reopenDuringRun checks)
        // and returns to the idle text at the end. qWaitFor returns false on timeout, so callers
        // wrap the call in QVERIFY.
        Button(button)->click();
        return QTest::qWaitFor([&] { return Button(button)->text() == QLatin1String(idle); },
                               runTimeoutMs);
    }

  private slots:
    void init()
    {
        QVERIFY(OpenWindow());
        // Index 0 is N = 256; plotsMatchResults relies on this for its n and for the column
        // indices it checks.
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0); // N = 256
        // Twenty rows keep each traced run short while still giving several rows to compare.
        Spin("numHeightReso")->setValue(20);
    }

    // Resetting the window here makes every test start from a new window with default inputs.
    void cleanup() { window.reset(); }

    // x = (i − c)·p with c = (N − 1)/2 and p = W/N.
    void columnPositions_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("x");
        // Worked case: c = 127.5 and p = 6000 / 256 = 23.4375, so column 0 is −127.5 · 23.4375 =
        // −2988.28125 and column 128 is 0.5 · 23.4375 = 11.71875. For N = 1024 and W = 1000,
        // column 511 is −0.5 · 0.9765625. Every value is exact in binary.
        QTest::newRow("first of 256") << 0 << 256 << 6000.0 << -2988.28125;
        QTest::newRow("last of 256") << 255 << 256 << 6000.0 << 2988.28125;
        QTest::newRow("right of centre") << 128 << 256 << 6000.0 << 11.71875;
        QTest::newRow("left of centre, 1024") << 511 << 1024 << 1000.0 << -0.48828125;
    }
    void columnPositions()
    {
        QFETCH(int, column);
        QFETCH(int, n);
        QFETCH(double, width);
        QFETCH(double, x);
        QCOMPARE(Plots::ColumnX(column, n, width), x);
    }

    void levels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("reference");
        QTest::addColumn<double>("db");
        // LevelDb returns 20·log10(value / reference) clamped at the floor passed in (−40 here). 1
        // of 100 lands exactly on −40; below it, zero, NaN and a zero reference all give the
        // floor.
        QTest::newRow("maximum") << 742.0 << 742.0 << 0.0;
        QTest::newRow("a tenth") << 10.0 << 100.0 << -20.0;
        QTest::newRow("half amplitude") << 50.0 << 100.0 << 20 * std::log10(0.5);
        QTest::newRow("at the floor") << 1.0 << 100.0 << -40.0;
        QTest::newRow("below the floor") << 0.1 << 100.0 << -40.0;
        QTest::newRow("zero") << 0.0 << 100.0 << -40.0;
        QTest::newRow("NaN") << std::nan("") << 100.0 << -40.0;
        QTest::newRow("no reference") << 5.0 << 0.0 << -40.0;
    }
    void levels()
    {
        QFETCH(double, value);
        QFETCH(double, reference);
        QFETCH(double, db);
        // A tolerance is used instead of QCOMPARE because the half-amplitude row comes from
        // std::log10 on both sides.
        QVERIFY(std::abs(Plots::LevelDb(value, reference, -40) - db) < 1e-12);
    }

    // After a complete Trace Z every plot holds exactly the computed values, with each row's
    // depth as the run stepped it; then an Exec Z clears the trace but keeps the axial curves.
    void plotsMatchResults_data()
    {
        QTest::addColumn<bool>("cap");
        QTest::addColumn<bool>("attenuation");
        QTest::addColumn<double>("z2");
        // Rows vary the solid-angle box, the attenuation box and Z2, which changes the total depth
        // and so the row spacing.
        QTest::newRow("flat") << false << false << 300.0;
        QTest::newRow("cap") << true << false << 300.0;
        QTest::newRow("two media, attenuated") << false << true << 2000.0;
    }
    void plotsMatchResults()
    {
        QFETCH(bool, cap);
        QFETCH(bool, attenuation);
        QFETCH(double, z2);
        Find<QCheckBox>("chkSolidAngle")->setChecked(cap);
        Find<QCheckBox>("chkAttenuation")->setChecked(attenuation);
        Spin("numZ2")->setValue(z2);
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        QVERIFY(errors.isEmpty());
        plots->Refresh();

        // These mirror the window's defaults and init's choices: N = 256, H = 20, W = 6000 µm, Z1
        // = 3000 µm.
        const int n = 256, h = 20;
        const double w = 6000, z1 = 3000;
        const double total = DecimalSum(z1, z2, 0);
        const auto beam    = window->Results().BeamCopy();
        const auto& rows   = window->Rows().Rows();
        QCOMPARE(int(rows.size()), h);

        const Plots::TracePlotData& trace = plots->TraceData();
        QCOMPARE(trace.n, n);
        QCOMPARE(trace.h, h);
        QCOMPARE(trace.rowsValid, h);
        // The trace buffer must equal the beam buffer element by element over all n · h samples,
        // not a resampled copy.
        QVERIFY(std::equal(trace.values.begin(), trace.values.end(), beam.Data()));
        for (int r = 0; r < h; ++r) {
            // Rows are evenly spaced from 0 to the total in H − 1 steps. For Z2 = 300 the step is
            // 3300 / 19 ≈ 173.68 µm, and the last row sits at the total, which the Z box also ends
            // on.
            QCOMPARE(trace.zUm[r], r * (total / (h - 1)));
            QCOMPARE(rows[r].zUm, trace.zUm[r]);
            const double* row = beam.Data() + r * n;
            // With even N there is no centre sample (c = 127.5), so the axis peak is the larger of
            // columns 127 and 128.
            QCOMPARE(rows[r].axisPeak, std::max(row[n / 2 - 1], row[n / 2]));
        }
        QCOMPARE(trace.zUm.back(), total);
        QCOMPARE(Spin("numZ")->value(), total);

        const Plots::AxisPlotData& axis = plots->AxisData();
        QCOMPARE(int(axis.zUm.size()), h);
        QCOMPARE(axis.z1Um, z1);
        QCOMPARE(axis.z2Um, z2);
        for (int r = 0; r < h; ++r) {
            QCOMPARE(axis.peakHeight[r], rows[r].info.PeakHeight());
            QCOMPARE(axis.beamRadius[r], rows[r].info.BeamRadius());
            QCOMPARE(axis.axisPeak[r], rows[r].axisPeak);
        }
        // The window's boxes show the deepest row's metrics.
        QCOMPARE(Text("txtPeakHeight"),
                 QString::fromStdString(Kiv::Common::FormatG5(rows.back().info.PeakHeight()))
                     .replace('.', window->locale().decimalPoint()));

        const Plots::ProfilePlotData& profile = plots->ProfileData();
        QCOMPARE(profile.amplitude, window->Results().ProfileCopy());
        // First and last sample centres are −3000 + 11.71875 and 3000 − 11.71875, the same values
        // ColumnX gives.
        QCOMPARE(profile.xUm.front(), -w / 2 + w / n / 2);
        QCOMPARE(profile.xUm.back(), w / 2 - w / n / 2);
        QVERIFY(profile.halfWidth);
        QCOMPARE(profile.threshold, window->Results().powerThreshold.load());
        QVERIFY(profile.info.has_value());
        QCOMPARE(profile.info->BeamRadius(), rows.back().info.BeamRadius());

        // Axes: the whole trace in µm, one µm as long across as down.
        plots->ShowPlot(Plot::Trace);
        // Fit, then a short wait so the layout settles before the axis ranges and pixel mapping
        // are read.
        plots->Fit(Plot::Trace);
        QTest::qWait(50);
        const auto [x0, x1]      = plots->AxisRange(Plot::Trace, Qt::Horizontal);
        const auto [zLow, zHigh] = plots->AxisRange(Plot::Trace, Qt::Vertical);
        QVERIFY(x0 <= -w / 2 && x1 >= w / 2);
        QVERIFY(zLow <= 0 && zHigh >= total);
        // With the aspect kept, one axis is exactly the data extent: either W across, or the total
        // plus one row step down, half a step past each end row. The other axis is stretched to
        // cover the data.
        QVERIFY(std::abs(x1 - x0 - w) < 1e-6 ||
                std::abs(zHigh - zLow - total - total / (h - 1)) < 1e-6);
        const QWidget* plot = plots->PlotWidget(Plot::Trace);
        const QPoint a      = plots->PlotPixel(Plot::Trace, 0, 0);
        const QPoint b      = plots->PlotPixel(Plot::Trace, 1000, 1000);
        QVERIFY(plot->width() > 0);
        // 1000 µm across and 1000 µm down must map to the same number of pixels, allowing one
        // pixel of rounding.
        QVERIFY(std::abs(std::abs(b.x() - a.x()) - std::abs(b.y() - a.y())) <= 1);

        // The readout names the computed sample under the point, not an interpolation.
        const QString readout = plots->ReadoutAt(Plot::Trace, 12.0, trace.zUm[7] + 1.0);
        // x = 12 µm falls in column 128, whose centre is 11.71875, and z one µm below row 7 stays
        // nearest row 7. The readout must give that stored sample to six significant digits, and
        // the column centre as the x value.
        QVERIFY2(readout.contains(
                     QString("amplitude %1 %").arg(QString::number(trace.Value(7, 128), 'g', 6))),
                 qPrintable(readout));
        QVERIFY(readout.contains("x = 11.7188 µm"));
        // x = W lies past the right edge at +3000 µm, so no sample is named.
        QVERIFY(plots->ReadoutAt(Plot::Trace, w, 0).isEmpty());

        // Stretched on request: the image fills the plot in both directions.
        plots->SetKeepAspect(false);
        QTest::qWait(50);
        // Stretched, the ranges are exactly ±W/2 across and from −step/2 to total + step/2 down,
        // one half row beyond each end.
        QCOMPARE(plots->AxisRange(Plot::Trace, Qt::Horizontal), std::make_pair(-w / 2, w / 2));
        const double step = total / (h - 1);
        QCOMPARE(plots->AxisRange(Plot::Trace, Qt::Vertical),
                 std::make_pair(-step / 2, total + step / 2));

        // A new beam range re-measures the last field: the level and radius follow it.
        Spin("numBeamRange")->setValue(-20);
        // Changing the beam range re-measures the stored profile without a new run. At −20 dB the
        // level must fall under a fifth of the earlier peak height.
        plots->Refresh();
        QCOMPARE(plots->ProfileData().threshold, window->Results().powerThreshold.load());
        QCOMPARE(
            QString::fromStdString(Kiv::Common::FormatG5(plots->ProfileData().info->BeamRadius()))
                .replace('.', window->locale().decimalPoint()),
            Text("txtBeamRadius"));
        QVERIFY(plots->ProfileData().threshold < profile.info->PeakHeight() * 0.2);

        // Exec Z zeroes the trace image but leaves the H axial points from the trace in place.
        QVERIFY(RunToEnd("btnExecZ", "&Exec. Z"));
        plots->Refresh();
        QVERIFY(std::all_of(plots->TraceData().values.begin(), plots->TraceData().values.end(),
                            [](double v) { return v == 0.0; }));
        QCOMPARE(int(plots->AxisData().zUm.size()), h);
        QCOMPARE(plots->ProfileData().amplitude, window->Results().ProfileCopy());

        // A new N empties the buffers: the trace plot follows, the curves stay.
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(1);
        // Index 1 is N = 512. The buffers are emptied, so no trace rows are valid and the profile
        // is 512 zeros, while the axial curves keep their H points.
        plots->Refresh();
        QCOMPARE(plots->TraceData().n, 512);
        QCOMPARE(plots->TraceData().rowsValid, 0);
        QCOMPARE(plots->ProfileData().amplitude, std::vector<double>(512, 0.0));
        QCOMPARE(int(plots->AxisData().zUm.size()), h);
    }

    // Pictures of the requested size, and CSV that reads back as the plotted values.
    void exportsReadBack()
    {
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        plots->Refresh();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        for (const Plot plot : {Plot::Trace, Plot::Axis, Plot::Profile}) {
            const QString png = dir.filePath(QString("plot%1.png").arg(int(plot)));
            // ExportImage returns an empty string on success and an error text otherwise. The PNG
            // must come out at the requested size, and the PDF is recognised by its "%PDF-"
            // header.
            QCOMPARE(plots->ExportImage(plot, png, QSize(640, 480)), QString());
            QCOMPARE(QImage(png).size(), QSize(640, 480));
            const QString pdf = dir.filePath(QString("plot%1.pdf").arg(int(plot)));
            QCOMPARE(plots->ExportImage(plot, pdf, QSize(640, 480)), QString());
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.read(5) == "%PDF-");
        }

        const auto& trace = plots->TraceData();
        QCOMPARE(plots->ExportCsv(Plot::Trace, dir.filePath("trace.csv")), QString());
        const QStringList traceLines = CsvLines(dir.filePath("trace.csv"));
        // Trace CSV layout: one header line whose first cell is followed by the N column
        // positions, then one line per row that starts with the row's depth.
        QCOMPARE(traceLines.size(), 1 + trace.h);
        QCOMPARE(traceLines[0].split(',').size(), 1 + trace.n);
        QCOMPARE(Field(traceLines[0], 1), Plots::ColumnX(0, trace.n, trace.fullWidthUm));
        // Rows checked are first, middle and last; columns are both edges and the two middle ones.
        for (const int r : {0, 9, 19}) {
            QCOMPARE(Field(traceLines[1 + r], 0), trace.zUm[r]);
            for (const int i : {0, 127, 128, 255})
                QCOMPARE(Field(traceLines[1 + r], 1 + i), trace.Value(r, i));
        }

        const auto& axis = plots->AxisData();
        QCOMPARE(plots->ExportCsv(Plot::Axis, dir.filePath("axis.csv")), QString());
        const QStringList axisLines = CsvLines(dir.filePath("axis.csv"));
        QCOMPARE(axisLines.size(), 1 + int(axis.zUm.size()));
        // Only the start of the header is fixed here; marksAgreeWithTheBoxes checks the columns
        // that follow.
        QVERIFY(axisLines[0].startsWith("z_um,peak_height_pct,axis_peak_pct,beam_radius_um"));
        for (std::size_t k = 0; k < axis.zUm.size(); ++k) {
            const QString& line = axisLines[1 + int(k)];
            QCOMPARE(Field(line, 0), axis.zUm[k]);
            QCOMPARE(Field(line, 1), axis.peakHeight[k]);
            QCOMPARE(Field(line, 2), axis.axisPeak[k]);
            QCOMPARE(Field(line, 3), axis.beamRadius[k]);
        }

        const auto& profile = plots->ProfileData();
        QCOMPARE(plots->ExportCsv(Plot::Profile, dir.filePath("profile.csv")), QString());
        const QStringList profileLines = CsvLines(dir.filePath("profile.csv"));
        QCOMPARE(profileLines.size(), 1 + int(profile.amplitude.size()));
        const double maximum = profile.Maximum();
        // The level as computed, also below the display's floor (−60 dB).
        bool belowFloor = false;
        // Every 51st sample is checked, which is indices 0, 51, …, 255 for N = 256. The CSV level
        // is the raw 20·log10(amplitude / maximum) with no floor, so at least one checked sample
        // must lie below −60 dB.
        for (std::size_t k = 0; k < profile.amplitude.size(); k += 51) {
            QCOMPARE(Field(profileLines[1 + int(k)], 0), profile.xUm[k]);
            QCOMPARE(Field(profileLines[1 + int(k)], 1), profile.amplitude[k]);
            const double level = 20 * std::log10(profile.amplitude[k] / maximum);
            QCOMPARE(Field(profileLines[1 + int(k)], 2), level);
            belowFloor = belowFloor || level < -60;
        }
        QVERIFY(belowFloor);

        // A folder that does not exist: an error, and nothing written.
        const QString missing = dir.filePath("no/such/folder/x.csv");
        // Both exports must fail with a message when the folder is missing. The image export uses
        // its default size here.
        QVERIFY(!plots->ExportCsv(Plot::Axis, missing).isEmpty());
        QVERIFY(!plots->ExportImage(Plot::Axis, dir.filePath("no/such/x.png")).isEmpty());
        QVERIFY(!QFile::exists(missing));
    }

    // The window is closed and opened again while a long trace runs: the rows keep arriving,
    // the run is not held up, and what is shown is always what the trace image holds.
    void reopenDuringRun()
    {
        // 4000 rows make the trace long enough to close and reopen the window while it is still
        // running.
        Spin("numHeightReso")->setValue(4000);
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        Button("btnTraceZ")->click();
        QTRY_VERIFY_WITH_TIMEOUT(plots->TraceData().rowsValid > 0, runTimeoutMs);
        // Closing only hides the window: OpenPlots later returns the same object, which keeps
        // receiving rows.
        plots->close();
        QVERIFY(!plots->isVisible());
        const int rowsThen = int(window->Rows().Rows().size());
        // The run must go on producing rows while the window is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(int(window->Rows().Rows().size()) > rowsThen + 5, runTimeoutMs);
        QCOMPARE(OpenPlots(), plots);
        QVERIFY(plots->isVisible());
        const int shown = plots->TraceData().rowsValid;
        // On reopening, the shown rows have already caught up past the count taken at closing, and
        // they keep growing while the run goes on.
        QVERIFY(shown > rowsThen);
        QTRY_VERIFY_WITH_TIMEOUT(plots->TraceData().rowsValid > shown, runTimeoutMs);
        QCOMPARE(Button("btnTraceZ")->text(), QString("Stop"));
        // Stopping takes effect at once: the caption is back to idle without waiting.
        Button("btnTraceZ")->click();
        QCOMPARE(Button("btnTraceZ")->text(), QString("&Trace Z"));
        QVERIFY(errors.isEmpty());

        plots->Refresh();
        const auto beam    = window->Results().BeamCopy();
        const auto& trace  = plots->TraceData();
        const int reported = int(window->Rows().Rows().size());
        QVERIFY(reported < 4000);
        // Even for a stopped run, the trace shows exactly the beam buffer, and the axial plot has
        // one point per reported row.
        QVERIFY(std::equal(trace.values.begin(), trace.values.end(), beam.Data()));
        QCOMPARE(int(plots->AxisData().zUm.size()), reported);
        for (int r = 0; r < reported; ++r)
            QCOMPARE(trace.zUm[r], window->Rows().Rows()[r].zUm);
    }

    // Every view shows the metrics of the kind the boxes show, with their values: under the
    // specified model the beam-range level is the run's threshold and the lines stand at ± half
    // the beam radius; under the refined one at the peak maximum down by the beam range and
    // ± half the beam width. The axial readout names the same kind, and the axial CSV carries
    // both kinds for every row.
    void marksAgreeWithTheBoxes_data()
    {
        QTest::addColumn<bool>("refined");
        QTest::newRow("specified") << false;
        QTest::newRow("refined") << true;
    }
    void marksAgreeWithTheBoxes()
    {
        QFETCH(bool, refined);
        Find<QCheckBox>("chkSolidAngle")->setChecked(true);
        // Triggering the menu action switches the metric model before the run, so every row and
        // the profile are measured under it.
        Find<QAction>(refined ? "itmModelRefined" : "itmModelSpecified")->trigger();
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        // After the trace, Exec Z at 2950 µm leaves the profile at that depth for the profile
        // checks.
        Spin("numZ")->setValue(2950);
        QVERIFY(RunToEnd("btnExecZ", "&Exec. Z"));
        plots->Refresh();
        const auto g5 = [&](double v) {
            return QString::fromStdString(Kiv::Common::FormatG5(v))
                .replace('.', window->locale().decimalPoint());
        };
        const Plots::ProfilePlotData& profile = plots->ProfileData();
        QVERIFY(profile.info.has_value());
        const BeamInfo& info = *profile.info;
        QCOMPARE(g5(profile.Width()), Text("txtBeamRadius"));
        QCOMPARE(g5(refined ? info.PeakMaximum() : info.PeakHeight()), Text("txtPeakHeight"));
        // Under the refined model the level is the peak maximum times 10^(−6/20) ≈ 0.501, that is
        // −6 dB. Under the specified model it is the run's power threshold, read atomically.
        const double level = refined ? info.PeakMaximum() * std::pow(10.0, -6.0 / 20)
                                     : window->Results().powerThreshold.load();
        QCOMPARE(profile.Level(), level);
        QCOMPARE(profile.Width(), refined ? info.BeamWidth() : info.BeamRadius());

        const Plots::AxisPlotData& axis = plots->AxisData();
        const auto& rows                = window->Rows().Rows();
        QCOMPARE(axis.peakMaximum.size(), rows.size());
        // For H = 20 this is row 10, a middle row.
        const std::size_t k = rows.size() / 2;
        QCOMPARE(axis.peakMaximum[k], rows[k].info.PeakMaximum());
        QCOMPARE(axis.beamWidth[k], rows[k].info.BeamWidth());
        const QString readout = plots->ReadoutAt(Plot::Axis, axis.zUm[k], 0);
        const double shown    = refined ? rows[k].info.BeamWidth() : rows[k].info.BeamRadius();
        QVERIFY2(readout.contains(QString(refined ? "beam width %1 µm" : "beam radius %1 µm")
                                      .arg(QString::number(shown, 'g', 6))),
                 qPrintable(readout));
        QTemporaryDir dir;
        QCOMPARE(plots->ExportCsv(Plot::Axis, dir.filePath("axis.csv")), QString());
        const QStringList lines = CsvLines(dir.filePath("axis.csv"));
        QVERIFY(lines[0].endsWith(",peak_maximum_pct,beam_width_um"));
        // Columns 5 and 6 are the last two of the axial header, so both kinds reach the CSV
        // whichever model is active.
        QCOMPARE(Field(lines[1 + int(k)], 5), rows[k].info.PeakMaximum());
        QCOMPARE(Field(lines[1 + int(k)], 6), rows[k].info.BeamWidth());
    }

    // The trace's focus is marked in the axial tab as the result document reports it; a long
    // readout never widens the window.
    void focusSummaryAndSteadyWidth()
    {
        Find<QCheckBox>("chkSolidAngle")->setChecked(true);
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        plots->Refresh();
        // The focus is optional in the run's result; the test needs a cap run (solid-angle box on)
        // to produce one.
        const auto& focus = window->LastRun().Result().focus;
        QVERIFY(focus);
        QVERIFY(plots->AxisData().focus);
        QCOMPARE(plots->AxisData().focus->depthUm, focus->depthUm);
        QCOMPARE(plots->AxisData().focus->width6DbUm, focus->width6DbUm);
        plots->ShowPlot(Plot::Axis);
        QTest::qWait(50);
        // The label is only visible once the axial tab is shown and the layout has had time to
        // update.
        auto* label = plots->findChild<QLabel*>("lblFocus");
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), QString::fromStdString(FocusSentence(*focus, false)));

        // Filling all three readouts with 400 characters must not widen the window, nor raise its
        // minimum size hint past the current width.
        const int width = plots->width();
        for (const char* name : {"lblTraceReadout", "lblAxisReadout", "lblProfileReadout"})
            plots->findChild<QLabel*>(name)->setText(QString(400, QLatin1Char('x')));
        QTest::qWait(50);
        QCOMPARE(plots->width(), width);
        QVERIFY(plots->minimumSizeHint().width() <= width);
    }

    // The trace is drawn in bands of rows; no line of background shows between two of them. Down
    // a column of an empty trace (H = 2000, sixteen bands) every pixel is as dark as the colour
    // of 0, except where the marks of Z and Z1 cross it.
    void traceHasNoSeamsBetweenBands()
    {
        // No run is started, so all 2000 rows of the trace are zero and the column should be
        // uniformly dark.
        Spin("numHeightReso")->setValue(2000);
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        // A fixed size keeps the grabbed image and the pixel mapping the same from run to run.
        plots->resize(780, 620);
        plots->ShowPlot(Plot::Trace);
        plots->Fit(Plot::Trace);
        QTest::qWait(100);
        plots->Refresh();
        QTest::qWait(100);
        const QImage image = plots->PlotWidget(Plot::Trace)->grab().toImage();
        // The column at x = −600 µm is sampled from 20 µm below the surface to 20 µm above the
        // bottom at 3300 µm.
        const int x        = plots->PlotPixel(Plot::Trace, -600, 0).x();
        const int top      = plots->PlotPixel(Plot::Trace, -600, 20).y();
        const int bottom   = plots->PlotPixel(Plot::Trace, -600, 3280).y();
        // Rows within 8 pixels of the Z mark (2000 µm) and the Z1 mark (3000 µm) are skipped,
        // since those lines are meant to show.
        const auto near    = [&](int y, double z) {
            return std::abs(y - plots->PlotPixel(Plot::Trace, -600, z).y()) <= 8;
        };
        int checked = 0;
        for (int y = top; y <= bottom; ++y) {
            if (near(y, 2000) || near(y, 3000))
                continue;
            QVERIFY2(qGray(image.pixel(x, y)) < 100, qPrintable(QString("row %1").arg(y)));
            ++checked;
        }
        // Guards against a mapping that leaves too few rows to prove anything.
        QVERIFY(checked > 100);
    }

    // A click on a depth of the axial plot sets Z to the nearest row's depth.
    void axisClickSetsDepth()
    {
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        plots->Refresh();
        plots->ShowPlot(Plot::Axis);
        plots->Fit(Plot::Axis);
        QTest::qWait(50);
        const auto& z   = plots->AxisData().zUm;
        // Three µm below row 6 is still nearest row 6. The Z box keeps two decimals, so row 6 at 6
        // · 3300 / 19 ≈ 1042.105 becomes 1042.11.
        const QPoint at = plots->PlotPixel(Plot::Axis, z[6] + 3, 10);
        QTest::mouseClick(plots->PlotWidget(Plot::Axis), Qt::LeftButton, {}, at);
        QCOMPARE(Spin("numZ")->value(), std::round(z[6] * 100) / 100); // Z has two decimals
    }

    // Not a check: writes the manuals' figures of the plot window when VELMARIS_FIGURES_DIR
    // names a folder (a focusing cap, N = 256, H = 200).
    void figures()
    {
        // Unless the variable names a folder, the test is skipped, so normal runs write nothing.
        const QString folder = qEnvironmentVariable("VELMARIS_FIGURES_DIR");
        if (folder.isEmpty())
            QSKIP("VELMARIS_FIGURES_DIR is not set");
        Spin("numHeightReso")->setValue(200);
        Find<QCheckBox>("chkSolidAngle")->setChecked(true);
        PlotWindow* plots = OpenPlots();
        QVERIFY(plots);
        plots->resize(820, 640);
        QVERIFY(RunToEnd("btnTraceZ", "&Trace Z"));
        plots->Refresh();
        // The trace figure is drawn in decibels.
        plots->SetDb(Plot::Trace, true);
        const struct
        {
            Plot plot;
            const char* name;
            const char* readout;
            double x, z;
        } shots[] = {{Plot::Trace, "plots_trace.png", "lblTraceReadout", 40, 2900},
                     {Plot::Axis, "plots_axis.png", "lblAxisReadout", 2900, 0},
                     {Plot::Profile, "plots_profile.png", "lblProfileReadout", 40, 0}};
        for (const auto& shot : shots) {
            // The profile shot comes last, so the earlier shots still show the trace. Only this
            // shot needs an Exec Z at 2900 µm first.
            if (shot.plot == Plot::Profile) {
                Spin("numZ")->setValue(2900);
                QVERIFY(RunToEnd("btnExecZ", "&Exec. Z"));
                plots->Refresh();
            }
            plots->ShowPlot(shot.plot);
            plots->Fit(shot.plot);
            QTest::qWait(100);
            // The readout label gets the text for a fixed point, so each figure shows a sample
            // readout.
            plots->findChild<QLabel*>(shot.readout)
                ->setText(plots->ReadoutAt(shot.plot, shot.x, shot.z));
            // Grabs the whole plot window, not only the plot, so the readout appears in the
            // picture.
            QVERIFY(plots->grab().save(folder + "/" + shot.name));
        }
    }
};

// Expands to a main that creates the application object and runs every private slot of PlotsTest.
QTEST_MAIN(PlotsTest)
#include "tst_plots.moc"
