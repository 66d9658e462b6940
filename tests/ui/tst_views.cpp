#include <algorithm>
#include <memory>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "WindowTestSupport.h"
#include "ui/BeamView.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;

namespace {
const QColor orange(255, 165, 0);
const QColor yellow(255, 255, 0);

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool IsGrey(const QColor& c)
{
    return c.red() > 0 && c.red() == c.green() && c.green() == c.blue();
}

// Yellow, or yellow blended with black by the stretch: red and green high and alike, no blue.
bool IsYellowish(const QColor& c)
{
    return c.red() > 100 && std::abs(c.red() - c.green()) < 8 && c.blue() < 40;
}

bool RowHas(const QImage& image, int y, int x0, int x1, bool (*test)(const QColor&))
{
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
        if (test(image.pixelColor(x, y)))
            return true;
    return false;
}

// Row of amplitude v on a view h high: TU on the top row, TL on the bottom one.
int RowOfAmplitude(double v, int h, double tl, double tu)
{
    return qRound((h - 1) - (h - 1) * (v - tl) / (tu - tl));
}
} // namespace

// The two views, the display window and the clipboard, driven through the window.
class ViewsTest : public QObject, public WindowFixture
{
    Q_OBJECT

    QImage Grab(QWidget* view) { return view->grab().toImage(); }

    void RunToEnd(const char* button, const char* idleCaption)
    {
        Button(button)->click();
        QTRY_COMPARE_WITH_TIMEOUT(Button(button)->text(), QString(idleCaption), runTimeoutMs);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

  private slots:
    void init() { QVERIFY(OpenWindow()); }

    void cleanup()
    {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        window.reset();
    }

    // The changed threshold is pushed back one step past the other, which never moves; the
    // comparison is on the boxes' decimal values.
    void thresholdCoupling_data()
    {
        QTest::addColumn<double>("lowerFirst");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("TL raised to TU") << 0.0 << "numLowerThreshold" << 200.0 << 199.9 << 200.0;
        QTest::newRow("TL raised past TU")
            << 0.0 << "numLowerThreshold" << 5000.0 << 199.9 << 200.0;
        QTest::newRow("TL just below TU") << 0.0 << "numLowerThreshold" << 199.9 << 199.9 << 200.0;
        QTest::newRow("TU lowered to TL") << 50.0 << "numUpperThreshold" << 50.0 << 50.0 << 50.1;
        QTest::newRow("TU lowered past TL") << 50.0 << "numUpperThreshold" << 0.1 << 50.0 << 50.1;
        QTest::newRow("TU to TL at tenths") << 0.7 << "numUpperThreshold" << 0.7 << 0.7 << 0.8;
        QTest::newRow("TU to its minimum") << 0.0 << "numUpperThreshold" << 0.1 << 0.0 << 0.1;
    }

    void thresholdCoupling()
    {
        QFETCH(double, lowerFirst);
        QFETCH(QString, changed);
        QFETCH(double, value);
        QFETCH(double, lower);
        QFETCH(double, upper);
        Spin("numLowerThreshold")->setValue(lowerFirst);
        Settle();
        PaintCounter paints(window->BeamPicture());
        Spin(changed)->setValue(value);
        QCOMPARE(Spin("numLowerThreshold")->value(), lower);
        QCOMPARE(Spin("numUpperThreshold")->value(), upper);
        QCOMPARE(window->Live().Get(Input::LowerThreshold), lower);
        QCOMPARE(window->Live().Get(Input::UpperThreshold), upper);
        QTRY_VERIFY(paints.count > 0);
    }

    // While the window sets a value as a view update, a threshold change neither corrects
    // nor repaints; the next ordinary change corrects again.
    void thresholdsDuringViewUpdate()
    {
        QDoubleSpinBox* lower = Spin("numLowerThreshold");
        const auto connection = connect(Spin("numZ"), &QDoubleSpinBox::valueChanged, this, [&] {
            QVERIFY(window->OnlyViewUpdate());
            lower->setValue(300);
            Spin("numUpperThreshold")->setValue(250);
        });
        Settle();
        PaintCounter paints(window->BeamPicture());
        window->SetZAsViewUpdate(1000);
        disconnect(connection);
        QCOMPARE(lower->value(), 300.0);
        QCOMPARE(Spin("numUpperThreshold")->value(), 250.0);
        Settle();
        QCOMPARE(paints.count, 0);

        lower->setValue(260);
        QCOMPARE(lower->value(), 249.9);
    }

    // The repaint requests of the panel reach the views they concern.
    void panelRepaintsViews_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("sonicField");
        QTest::addColumn<bool>("beam");
        QTest::newRow("W") << "numFullWidth" << 7000.0 << true << false;
        QTest::newRow("D") << "numD" << 2000.0 << true << false;
        QTest::newRow("Z1") << "numZ1" << 2000.0 << true << true;
        QTest::newRow("Z2") << "numZ2" << 500.0 << true << true;
        QTest::newRow("lambda1") << "numLambda1" << 20.0 << true << false;
        QTest::newRow("lambda2") << "numLambda2" << 30.0 << true << false;
        QTest::newRow("Z") << "numZ" << 1000.0 << true << false;
    }

    void panelRepaintsViews()
    {
        QFETCH(QString, control);
        QFETCH(double, value);
        QFETCH(bool, sonicField);
        QFETCH(bool, beam);
        Settle();
        PaintCounter sonicPaints(window->SonicFieldPicture());
        PaintCounter beamPaints(window->BeamPicture());
        Spin(control)->setValue(value);
        Settle();
        QCOMPARE(sonicPaints.count > 0, sonicField);
        QCOMPARE(beamPaints.count > 0, beam);
    }

    // At the start size both views are 249 rows high: the boundary of Z1 = 3000 under
    // Z2 = 300 is row 226 in both, and Z = 2000 puts the depth line on row 152.
    void startViewsShowTheValues()
    {
        const QImage sonic = Grab(window->SonicFieldPicture());
        const QImage beam  = Grab(window->BeamPicture());
        QCOMPARE(sonic.height(), 249);
        QCOMPARE(beam.height(), 249);
        QCOMPARE(sonic.pixelColor(0, 226), orange);
        QCOMPARE(sonic.pixelColor(0, 152), yellow);
        QCOMPARE(sonic.pixelColor(0, 151), QColor(Qt::black));
        for (int y : {5, 226}) {
            const QColor c = beam.pixelColor(0, y);
            QVERIFY2(c.red() > 100 && c.blue() < 40 && c.green() < c.red(), qPrintable(c.name()));
            QCOMPARE(beam.pixelColor(0, y + 1), QColor(Qt::black));
        }

        Spin("numZ1")->setValue(1000); // boundary at 243 · 1000 / 1300 + 5 = 191.9 → 192
        QTRY_COMPARE(Grab(window->SonicFieldPicture()).pixelColor(0, 192), orange);
        QVERIFY(Grab(window->BeamPicture()).pixelColor(0, 192).red() > 100);
    }

    // A click with any button sets Z so that the depth line lands on the row clicked, with
    // one repaint and Z's handler quiet; also during a run.
    void clickSetsDepth_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("z");
        QTest::addColumn<bool>("duringRun");
        QTest::newRow("left, depth 2000's row") << int(Qt::LeftButton) << 152 << 1996.0 << false;
        QTest::newRow("right, surface") << int(Qt::RightButton) << 5 << 0.0 << false;
        QTest::newRow("middle, above the surface") << int(Qt::MiddleButton) << 2 << 0.0 << false;
        QTest::newRow("left, last row") << int(Qt::LeftButton) << 248 << 3300.0 << false;
        QTest::newRow("during a run") << int(Qt::LeftButton) << 100 << 1290.0 << true;
    }

    void clickSetsDepth()
    {
        QFETCH(int, button);
        QFETCH(int, row);
        QFETCH(double, z);
        QFETCH(bool, duringRun);
        SonicFieldView* view = window->SonicFieldPicture();
        if (duringRun) {
            Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
            Button("btnExecZ")->click();
            QCOMPARE(Button("btnExecZ")->text(), QString("Stop"));
            QVERIFY(!Spin("numZ")->isEnabled());
        }
        Settle();
        PaintCounter paints(view);
        QTest::mouseClick(view, Qt::MouseButton(button), {}, QPoint(50, row));
        QCOMPARE(Spin("numZ")->value(), z);
        QCOMPARE(window->Live().Get(Input::Z), z);
        QVERIFY(!window->OnlyViewUpdate());
        if (duringRun)
            QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"),
                                      runTimeoutMs);
        Settle();
        if (!duringRun) // a run's progress messages repaint the view as well
            QCOMPARE(paints.count, 1);
        QCOMPARE(Grab(view).pixelColor(0, row), row == 2 ? QColor(Qt::black) : yellow);
    }

    // The menu of the beam view opens on the secondary button, in its own order, and stays
    // usable during a run.
    void clipboardMenu()
    {
        auto* menu = Find<QMenu>("mnuClipboard");
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, QStringList({"Copy Image to Clipboard", "&Copy Profile to Clipboard"}));

        Spin("numHeightReso")->setValue(4000);
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Button("btnTraceZ")->click();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                window->BeamPicture()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(window->BeamPicture(), &event);
        QTRY_VERIFY(menu->isVisible());
        for (QAction* action : menu->actions())
            QVERIFY(action->isEnabled());
        Find<QAction>("itmCopyProfileToClipboard")->trigger();
        QCOMPARE(QApplication::clipboard()->text().count("\r\n"), 256);
        menu->hide();
        Button("btnTraceZ")->click();
    }

    // One line per sample, each ending in CR LF, written with the locale's decimal separator.
    void copyProfile_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("separator");
        QTest::newRow("C") << QLocale::c() << ".";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << ",";
    }

    void copyProfile()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, separator);
        window->setLocale(locale);
        std::vector<double> profile(512, 0.0);
        profile[1]   = 1.5;
        profile[2]   = 0.000015;
        profile[511] = 123456.25;
        window->Results().StoreProfile(profile);

        Find<QAction>("itmCopyProfileToClipboard")->trigger();
        const QString text = QApplication::clipboard()->text();
        QVERIFY(text.endsWith("\r\n"));
        QStringList lines = text.split("\r\n");
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.size(), 512);
        QVERIFY(!text.contains(QRegularExpression("[^\r]\n|\r[^\n]")));
        QCOMPARE(lines[0], QString("0"));
        QCOMPARE(lines[1], "1" + separator + "5");
        QCOMPARE(lines[2], "1" + separator + "5E-05");
        QCOMPARE(lines[511], "123456" + separator + "25");
    }

    // The copied image is the unstretched rendering: N columns, as many rows as the view.
    void copyImage_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("n");
        QTest::newRow("256") << 0 << 256;
        QTest::newRow("1024") << 2 << 1024;
    }

    void copyImage()
    {
        QFETCH(int, index);
        QFETCH(int, n);
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(index);
        BeamView* view = window->BeamPicture();
        QVERIFY(view->width() != n);
        Find<QAction>("itmCopyImageToClipboard")->trigger();
        const QImage image = QApplication::clipboard()->image();
        QCOMPARE(image.size(), QSize(n, view->height()));
        QCOMPARE(image.pixelColor(0, 226), orange);
        QCOMPARE(image.pixelColor(1, 226), QColor(Qt::black));
        QCOMPARE(image.pixelColor(n - 2, 5), orange);
    }

    // After an Exec Z the image area is black and the profile curve reaches the row of its
    // peak; after a Trace Z the trace shows in grey.
    void beamViewAfterRuns()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Spin("numHeightReso")->setValue(20);
        RunToEnd("btnExecZ", "&Exec. Z");
        QImage beam = Grab(window->BeamPicture());
        const int h = beam.height();
        const int w = beam.width();
        for (int y = 0; y < h; ++y)
            QVERIFY2(!RowHas(beam, y, 0, w, IsGrey), qPrintable(QString::number(y)));

        const std::vector<double> profile = window->Results().ProfileCopy();
        const auto peak                   = std::max_element(profile.begin(), profile.end());
        const int peakRow                 = RowOfAmplitude(*peak, h, 0, 200);
        const int peakColumn =
            static_cast<int>((peak - profile.begin()) * w / static_cast<int>(profile.size()));
        QVERIFY(peakRow > 5 && peakRow < h - 1);
        bool found = false;
        for (int y = peakRow - 1; y <= peakRow + 1; ++y)
            found = found || RowHas(beam, y, peakColumn - 3, peakColumn + 4, IsYellowish);
        QVERIFY2(found, qPrintable(QString("peak row %1").arg(peakRow)));
        QVERIFY(!RowHas(beam, peakRow - 3, 0, w, IsYellowish));

        // The half-width line spans the view at the amplitude of the beam range.
        QVERIFY(window->IsHalfWidth());
        const int halfRow = RowOfAmplitude(window->Results().powerThreshold.load(), h, 0, 200);
        QVERIFY(RowHas(beam, halfRow, 0, 8, IsYellowish));

        RunToEnd("btnTraceZ", "&Trace Z");
        beam         = Grab(window->BeamPicture());
        int greyRows = 0;
        for (int y = 6; y < h; ++y)
            greyRows += RowHas(beam, y, 0, w, IsGrey) ? 1 : 0;
        QVERIFY2(greyRows > h / 2, qPrintable(QString::number(greyRows)));
    }

    // The show boxes repaint the view: without the beam no grey is left, without the profile
    // no yellow.
    void showBoxes()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Spin("numHeightReso")->setValue(20);
        RunToEnd("btnTraceZ", "&Trace Z");
        const auto anyRow = [&](bool (*test)(const QColor&)) {
            const QImage beam = Grab(window->BeamPicture());
            for (int y = 0; y < beam.height(); ++y)
                if (RowHas(beam, y, 0, beam.width(), test))
                    return true;
            return false;
        };
        QVERIFY(anyRow(IsGrey));
        QVERIFY(anyRow(IsYellowish));
        Settle();
        PaintCounter paints(window->BeamPicture());
        QTest::mouseClick(Find<QWidget>("chkShowSonicBeam"), Qt::LeftButton);
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(!anyRow(IsGrey));
        QVERIFY(anyRow(IsYellowish));
        paints.count = 0;
        QTest::mouseClick(Find<QWidget>("chkShowBeamProfile"), Qt::LeftButton);
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(!anyRow(IsYellowish));
    }
};

QTEST_MAIN(ViewsTest)
#include "tst_views.moc"
