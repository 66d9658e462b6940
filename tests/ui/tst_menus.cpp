#include <memory>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "WindowTestSupport.h"
#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "ui/AboutVersion.h"
#include "ui/HelpFile.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;

namespace {
// Records what it was asked to open and answers as told, at once or from the event loop as
// an opener's exit status comes; no viewer starts.
class FakeOpener : public DocumentOpener
{
  public:
    FakeOpener(QStringList& opened, QString answer, QString lateAnswer = QString())
        : opened(opened), answer(std::move(answer)), lateAnswer(std::move(lateAnswer))
    {}
    QString Open(const QString& path, LateFailure lateFailure) override
    {
        opened << path;
        if (!lateAnswer.isEmpty())
            QTimer::singleShot(10, [lateFailure, text = lateAnswer] { lateFailure(text); });
        return answer;
    }

  private:
    QStringList& opened;
    QString answer;
    QString lateAnswer;
};
} // namespace

// The main menu: help, version information and leaving the program.
class MenusTest : public QObject, public WindowFixture
{
    Q_OBJECT

    QStringList opened;

    QAction* Specified() const { return Find<QAction>("itmModelSpecified"); }
    QAction* Refined() const { return Find<QAction>("itmModelRefined"); }

    // Pixels of the aperture bar and cone colour in the geometry view as it paints now.
    int ConePixels() const
    {
        const QImage image = window->SonicFieldPicture()->grab().toImage();
        int count          = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(240, 248, 255) ? 1 : 0;
        return count;
    }

    QString G5(double value) const
    {
        return QString::fromStdString(Kiv::Common::FormatG5(value))
            .replace('.', window->locale().decimalPoint());
    }

  private slots:
    void init()
    {
        opened.clear();
        QVERIFY(OpenWindow(Shown::Active));
    }

    void cleanup() { window.reset(); }

    // The menus are reached from the keyboard although Alt+F and Alt+H belong to the labels
    // Full Width and Height Reso.: F10 opens File, and the arrow keys walk on to Help.
    void menusByKeyboard()
    {
        QTest::keyClick(window.get(), Qt::Key_F10);
        QTRY_VERIFY(Find<QMenu>("itmFile")->isVisible());
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        QTRY_VERIFY(Find<QMenu>("itmHelp")->isVisible());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), Widget("numFullWidth"));
    }

    // Ctrl+F1 opens the manual of the system's culture from the program's own directory.
    void viewHelpOpensManual()
    {
        window->SetDocumentOpener(std::make_unique<FakeOpener>(opened, QString()));
        QTest::keyClick(window.get(), Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(opened.size(), 1);
        const QFileInfo file(opened.front());
        QCOMPARE(file.absolutePath(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
        const bool japanese = QLocale::system().name() == QLatin1String("ja_JP");
        QCOMPARE(file.fileName(),
                 QString(japanese ? "Velmaris_Manual.pdf" : "Velmaris_Manual_en.pdf"));
        QVERIFY(errors.isEmpty());
    }

    // A manual that cannot be opened gives one error box, the reason directly after the
    // colon, and the window carries on as before; an opener that gives up after it started
    // is reported as it ends.
    void viewHelpFailure_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("late");
        QTest::newRow("opener refuses") << false << false;
        QTest::newRow("opener gives up later") << false << true;
        QTest::newRow("manual missing") << true << false;
    }

    void viewHelpFailure()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, late);
        const QString reason0 = QStringLiteral("No application is set.");
        // The test program's directory holds no manual, and this opener program does not
        // exist: nothing is launched either way.
        if (desktop)
            window->SetDocumentOpener(
                std::make_unique<DesktopOpener>(QStringLiteral("/nonexistent/velmaris-opener")));
        else if (late)
            window->SetDocumentOpener(std::make_unique<FakeOpener>(opened, QString(), reason0));
        else
            window->SetDocumentOpener(std::make_unique<FakeOpener>(opened, reason0));
        Find<QAction>("itmViewHelp")->trigger();
        if (late) {
            QVERIFY(errors.isEmpty());
            QTRY_COMPARE(errors.size(), 1);
        }
        QCOMPARE(errors.size(), 1);
        const QString prefix = "1017:Failed to open the help file:";
        QVERIFY2(errors.front().startsWith(prefix), qPrintable(errors.front()));
        const QString reason = errors.front().mid(prefix.size());
        QVERIFY(!reason.isEmpty() && !reason.front().isSpace());
        if (desktop)
            QVERIFY2(reason.contains("Velmaris_Manual"), qPrintable(reason));
        else
            QCOMPARE(reason, reason0);

        QVERIFY(window->isVisible());
        Find<QPushButton>("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Find<QPushButton>("btnExecZ")->text(), QString("&Exec. Z"),
                                  runTimeoutMs);
        QCOMPARE(errors.size(), 1);
    }

    // Under the error box's text, which stays as it was, the box names the manual's path so
    // that it can be opened by hand, also when the opener gives up later.
    void viewHelpFailureNamesTheManual_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("opener refuses") << false;
        QTest::newRow("opener gives up later") << true;
    }
    void viewHelpFailureNamesTheManual()
    {
        QFETCH(bool, late);
        const QString reason = QStringLiteral("No PDF viewer.");
        window->SetDocumentOpener(late ? std::make_unique<FakeOpener>(opened, QString(), reason)
                                       : std::make_unique<FakeOpener>(opened, reason));
        Find<QAction>("itmViewHelp")->trigger();
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.front(), "1017:Failed to open the help file:" + reason);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(errorDetails.front(), "Open the manual with a PDF viewer: " + opened.front());
    }

    // View ▸ Fit Thresholds sits under Plots, on Ctrl+T; with nothing computed it changes
    // nothing.
    void fitThresholdsItem()
    {
        const QList<QAction*> items = Find<QMenu>("itmView")->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QString("itmPlots"));
        QCOMPARE(items[1]->objectName(), QString("itmFitThresholds"));
        QCOMPARE(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(Find<QDoubleSpinBox>("numUpperThreshold")->value(), 200.0);
        window->Results().StoreProfile([] {
            std::vector<double> profile(512, 10.0);
            profile[300] = 1234.56;
            return profile;
        }());
        Find<QDoubleSpinBox>("numLowerThreshold")->setValue(5);
        items[1]->trigger();
        QCOMPARE(Find<QDoubleSpinBox>("numLowerThreshold")->value(), 0.0);
        QCOMPARE(Find<QDoubleSpinBox>("numUpperThreshold")->value(), 1234.6);
        QVERIFY(errors.isEmpty());
    }

    // About shows the version information in a modal dialog of its own.
    void aboutVersion()
    {
        QMap<QString, QString> shown;
        bool modal = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<AboutVersion*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            modal = dialog->isModal();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                shown[label->objectName()] = label->text();
            dialog->accept();
        });
        closer.start(20);
        Find<QAction>("itmAboutVersion")->trigger();
        closer.stop();
        QVERIFY(modal);
        QCOMPARE(shown.value("lblProductName"), QString("Velmaris"));
        QCOMPARE(shown.value("lblVersion"), QString("1.0.0.0"));
        QCOMPARE(shown.value("lblFileVersion"), QString("1.0.0.0"));
        QCOMPARE(shown.value("lblInformationalVersion"), QString("1.0.1.0"));
        QCOMPARE(shown.value("lblLicence"), QString("GPL-3.0-or-later"));
        QVERIFY(errors.isEmpty());
    }

    // Model comes between View and Help with two exclusive items, "As specified" checked at
    // start, and below them the layer editor. The choice reaches the live parameters, the labels of
    // the result boxes and the geometry view, which has no critical cone under the refined model;
    // choosing an item twice changes nothing.
    void modelMenu()
    {
        QStringList titles;
        for (QAction* menu : window->menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, QStringList({"&File", "&View", "&Model", "&Help"}));
        const QList<QAction*> items = Find<QMenu>("itmModel")->actions();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.mid(0, 2), QList<QAction*>({Specified(), Refined()}));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3], Find<QAction>("itmLayers"));
        QVERIFY(!items[3]->isCheckable());

        struct Step
        {
            QAction* item;
            Model model;
            QString peakLabel, radiusLabel;
        };
        const Step specified{nullptr, Model::Specified, "Peak Height[%]:", "Beam Radius[um]:"};
        const Step refined{Refined(), Model::Refined, "Peak Max.[%]:", "Beam Width[um]:"};
        Step back           = specified;
        back.item           = Specified();
        const int startCone = ConePixels();
        QVERIFY(startCone > 0);
        for (const Step& step : {specified, refined, refined, back, back}) {
            if (step.item)
                step.item->trigger();
            const bool isRefined = step.model == Model::Refined;
            QCOMPARE(Specified()->isChecked(), !isRefined);
            QCOMPARE(Refined()->isChecked(), isRefined);
            QCOMPARE(window->Live().GetModel(), step.model);
            QCOMPARE(Find<QLabel>("lblPeakHeight")->text(), step.peakLabel);
            QCOMPARE(Find<QLabel>("lblBeamRadius")->text(), step.radiusLabel);
            QCOMPARE(ConePixels(), isRefined ? 0 : startCone);
        }
        QVERIFY(errors.isEmpty());
    }

    // A run reads the model, so the items are disabled while one is under way; the menu still
    // opens to show which is checked.
    void modelFixedDuringRun()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Find<QDoubleSpinBox>("numHeightReso")->setValue(4000);
        Find<QPushButton>("btnTraceZ")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("prgProgress")->value() > 0, runTimeoutMs);
        QVERIFY(!Specified()->isEnabled());
        QVERIFY(!Refined()->isEnabled());
        QVERIFY(Find<QMenu>("itmModel")->menuAction()->isEnabled());
        Refined()->trigger();
        QCOMPARE(window->Live().GetModel(), Model::Specified);
        QVERIFY(Specified()->isChecked());

        Find<QPushButton>("btnTraceZ")->click();
        QVERIFY(Specified()->isEnabled());
        QVERIFY(Refined()->isEnabled());
        QVERIFY(errors.isEmpty());
    }

    // The boxes show the last field's metrics in the kind the chosen model quotes, back and
    // forth without a new run; the power density ratio is the same in both.
    void resultBoxesFollowTheModel()
    {
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Find<QPushButton>("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Find<QPushButton>("btnExecZ")->text(), QString("&Exec. Z"),
                                  runTimeoutMs);
        const BeamInfo info = window->LastRun().Result().info;
        QCOMPARE(Text("txtPeakHeight"), G5(info.PeakHeight()));
        QCOMPARE(Text("txtBeamRadius"), G5(info.BeamRadius()));
        const QString ratio = Text("txtPowerDensityRatio");

        Refined()->trigger();
        QCOMPARE(Text("txtPeakHeight"), G5(info.PeakMaximum()));
        QCOMPARE(Text("txtBeamRadius"), G5(info.BeamWidth()));
        QCOMPARE(Text("txtPowerDensityRatio"), ratio);
        Specified()->trigger();
        QCOMPARE(Text("txtPeakHeight"), G5(info.PeakHeight()));
        QCOMPARE(Text("txtBeamRadius"), G5(info.BeamRadius()));
        QVERIFY(errors.isEmpty());
    }

    // File > Exit and Alt+F4 close the window during a run (the Exit button is disabled
    // then) and end both workers.
    void exitDuringRun_data()
    {
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("File > Exit") << false;
        QTest::newRow("Alt+F4") << true;
    }

    void exitDuringRun()
    {
        QFETCH(bool, shortcut);
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Find<QDoubleSpinBox>("numHeightReso")->setValue(4000);
        Find<QPushButton>("btnTraceZ")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>("prgProgress")->value() > 0, runTimeoutMs);
        QVERIFY(!Find<QPushButton>("btnExit")->isEnabled());

        if (shortcut)
            QTest::keyClick(window.get(), Qt::Key_F4, Qt::AltModifier);
        else
            Find<QAction>("itmExit")->trigger();
        QVERIFY(!window->isVisible());
        for (auto* thread : {window->ExecZThread(), window->TraceZThread()})
            QVERIFY_THROWS_EXCEPTION(Kiv::Common::KivException, thread->Start());
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(MenusTest)
#include "tst_menus.moc"
