#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "WindowTestSupport.h"
#include "sim/Media.h"
#include "ui/Velmaris.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;

// The window's control panel: defaults, start state, coupling rules and layout.
class WindowPanelTest : public QObject, public WindowFixture
{
    Q_OBJECT

  private slots:
    void init() { QVERIFY(OpenWindow()); }

    void cleanup()
    {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        window.reset();
    }

    // The input table as the user sees it; Z's maximum is Z1 + Z2 from the start.
    void spinBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("input");
        const auto row = [](const char* name, double min, double max, double value, int decimals,
                            double step, Input input) {
            QTest::newRow(name) << QString(name) << min << max << value << decimals << step
                                << static_cast<int>(input);
        };
        row("numFullWidth", 100, 100000, 6000, 0, 1, Input::FullWidth);
        row("numHeightReso", 20, 4000, 500, 0, 1, Input::HeightReso);
        row("numD", 10, 10000, 2400, 0, 1, Input::D);
        row("numSolidAngle", 0.1, 45, 22, 1, 0.1, Input::HalfAngle);
        row("numF", 0.01, 1000, 100, 2, 1, Input::F);
        row("numZ1", 1, 10000, 3000, 0, 1, Input::Z1);
        row("numZ2", 1, 10000, 300, 0, 1, Input::Z2);
        row("numLambda1", 0.1, 1000000, 15, 2, 0.1, Input::Lambda1);
        row("numLambda2", 0.1, 1000000, 40, 2, 0.1, Input::Lambda2);
        row("numAlpha1", 0.0, 10000, 21.1, 1, 0.1, Input::Alpha1);
        row("numAlpha2", 0.0, 10000, 91.2, 1, 0.1, Input::Alpha2);
        row("numR1", 0.01, 100, 1.5, 2, 0.1, Input::R1);
        row("numR2", 0.01, 100, 4.9, 2, 0.1, Input::R2);
        row("numZ", 0, 3300, 2000, 2, 1, Input::Z);
        row("numBeamRange", -30, 0, -6, 0, 1, Input::BeamRange);
        row("numLowerThreshold", 0, 99999.9, 0, 1, 0.1, Input::LowerThreshold);
        row("numUpperThreshold", 0.1, 100000, 200, 1, 0.1, Input::UpperThreshold);
    }

    void spinBoxes()
    {
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, step);
        QFETCH(int, input);
        QDoubleSpinBox* box = Spin(name);
        QCOMPARE(box->decimals(), decimals);
        // A spin box keeps its bounds at its own decimals.
        QVERIFY(qAbs(box->minimum() - minimum) < 0.5 * std::pow(10.0, -decimals));
        QCOMPARE(box->maximum(), maximum);
        QCOMPARE(box->value(), value);
        QCOMPARE(box->singleStep(), step);
        QCOMPARE(window->Live().Get(static_cast<Input>(input)), value);
    }

    // Every input of the table, typed as a user types it: its minimum and maximum are taken,
    // one unit of its last decimal beyond either is not. The partners of the coupled inputs
    // are moved out of the way first, so that only the table's bounds decide.
    void inputBounds_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<bool>("atMaximum");
        for (const InputSpec& spec : InputTable()) {
            const std::string name(spec.control);
            QTest::newRow((name + " minimum").c_str()) << static_cast<int>(spec.id) << false;
            QTest::newRow((name + " maximum").c_str()) << static_cast<int>(spec.id) << true;
        }
    }

    void inputBounds()
    {
        QFETCH(int, input);
        QFETCH(bool, atMaximum);
        const InputSpec& spec = Spec(static_cast<Input>(input));
        Find<QCheckBox>("chkSolidAngle")->click();
        Find<QCheckBox>("chkAttenuation")->click();
        Spin("numFullWidth")->setValue(Spec(Input::FullWidth).maximum);
        Spin("numD")->setValue(Spec(Input::D).minimum);
        Spin("numZ1")->setValue(Spec(Input::Z1).maximum);
        Spin("numZ2")->setValue(Spec(Input::Z2).maximum);
        Spin("numUpperThreshold")->setValue(Spec(Input::UpperThreshold).maximum);
        Spin("numLowerThreshold")->setValue(Spec(Input::LowerThreshold).minimum);

        QDoubleSpinBox* box = Spin(QString::fromUtf8(spec.control.data(), spec.control.size()));
        const auto type     = [box](double value) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, box->textFromValue(value));
            QTest::keyClick(box, Qt::Key_Return);
        };
        const double bound  = atMaximum ? spec.maximum : spec.minimum;
        const double beyond = bound + (atMaximum ? 1 : -1) * std::pow(10.0, -spec.decimals);

        type(beyond);
        QVERIFY2(box->value() != RoundToDecimals(beyond, spec.decimals), qPrintable(box->text()));
        QVERIFY(box->value() >= spec.minimum && box->value() <= spec.maximum);
        QCOMPARE(window->Live().Get(spec.id), box->value());
        type(bound);
        QCOMPARE(box->value(), bound);
        QCOMPARE(window->Live().Get(spec.id), bound);
    }

    void startState()
    {
        auto* cmb = Find<QComboBox>("cmbWidthReso");
        QCOMPARE(cmb->count(), 3);
        QCOMPARE(cmb->itemText(0), QString("256"));
        QCOMPARE(cmb->itemText(2), QString("1024"));
        QCOMPARE(cmb->currentIndex(), 1);
        QCOMPARE(window->FullPixelWidth(), 512);
        QCOMPARE(window->Live().N(), 512);
        QCOMPARE(window->Results().ProfileLength(), 512);
        QCOMPARE(window->Results().BeamCopy().Width(), 512);
        QCOMPARE(window->Results().BeamCopy().Height(), 500);
        QVERIFY(!window->Results().PropagatedSonic());
        QVERIFY(!window->IsHalfWidth());
        QCOMPARE(window->windowTitle(), QString("Velmaris"));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(Find<QPushButton>("btnExecZ")->text(), QString("&Exec. Z"));
        QCOMPARE(Find<QPushButton>("btnTraceZ")->text(), QString("&Trace Z"));
        for (const char* name : {"txtPeakHeight", "txtBeamRadius", "txtPowerDensityRatio"})
            QVERIFY(Find<QLineEdit>(name)->text().isEmpty());

        const QStringList unchecked{"chkSolidAngle", "chkAttenuation", "chkNumericalIntegraltion",
                                    "chkNumericalIntegForTransducer"};
        for (const QString& name : unchecked)
            QVERIFY2(!Find<QCheckBox>(name)->isChecked(), qPrintable(name));
        for (const char* name : {"chkShowSonicBeam", "chkShowBeamProfile"})
            QVERIFY2(Find<QCheckBox>(name)->isChecked(), name);
        QVERIFY(!window->Live().Get(Flag::Attenuation));
        QVERIFY(window->Live().Get(Flag::ShowBeamProfile));

        const QStringList hidden{"numSolidAngle", "lblF",  "numF",        "lblV",       "lblAlpha1",
                                 "numAlpha1",     "lblR1", "numR1",       "lblAlpha2",  "numAlpha2",
                                 "lblR2",         "numR2", "prgProgress", "lblProgress"};
        for (const QString& name : hidden)
            QVERIFY2(!Widget(name)->isVisible(), qPrintable(name));
        const QStringList shown{
            "numFullWidth", "cmbWidthReso",     "numHeightReso",
            "numD",         "chkSolidAngle",    "chkAttenuation",
            "numZ1",        "numLambda2",       "chkNumericalIntegForTransducer",
            "numZ",         "numBeamRange",     "picSonicField",
            "picBeam",      "numUpperThreshold"};
        for (const QString& name : shown)
            QVERIFY2(Widget(name)->isVisible(), qPrintable(name));
    }

    // Tab goes through the panel in the order of the groups' tables.
    void tabOrder()
    {
        const QStringList expected{"btnExit",
                                   "numFullWidth",
                                   "cmbWidthReso",
                                   "numHeightReso",
                                   "numD",
                                   "chkSolidAngle",
                                   "chkNumericalIntegraltion",
                                   "chkNumericalIntegForTransducer",
                                   "numZ",
                                   "btnExecZ",
                                   "btnTraceZ",
                                   "txtPeakHeight",
                                   "numBeamRange",
                                   "txtBeamRadius",
                                   "txtPowerDensityRatio",
                                   "chkAttenuation",
                                   "numZ1",
                                   "numLambda1",
                                   "numZ2",
                                   "numLambda2",
                                   "chkShowSonicBeam",
                                   "chkShowBeamProfile",
                                   "numUpperThreshold",
                                   "numLowerThreshold"};
        QStringList order;
        QWidget* w = window->nextInFocusChain();
        for (int guard = 0; w != window.get() && guard < 1000; ++guard, w = w->nextInFocusChain())
            if (expected.contains(w->objectName()) && !order.contains(w->objectName()) &&
                (w->focusPolicy() & Qt::TabFocus) && w->isVisible())
                order << w->objectName();
        QCOMPARE(order, expected);
    }

    // A label's mnemonic moves the focus to the control after it.
    void labelMnemonics_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("target");
        QTest::newRow("Width Reso.") << int(Qt::Key_R) << "cmbWidthReso";
        QTest::newRow("D") << int(Qt::Key_D) << "numD";
        QTest::newRow("Z") << int(Qt::Key_Z) << "numZ";
        QTest::newRow("Beam Range") << int(Qt::Key_B) << "numBeamRange";
    }

    void labelMnemonics()
    {
        QFETCH(int, key);
        QFETCH(QString, target);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), Qt::AltModifier);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QWidget* expected = Widget(target);
        QVERIFY2(focus == expected || expected->isAncestorOf(focus),
                 qPrintable(focus->objectName()));
    }

    // W stays above D: a W at or below D goes to D + 1, a D at or above W to W − 1.
    void widthAboveDiameter_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("diameter");
        QTest::newRow("W to D") << "numFullWidth" << 2400.0 << 2401.0 << 2400.0;
        QTest::newRow("W below D") << "numFullWidth" << 100.0 << 2401.0 << 2400.0;
        QTest::newRow("W just above D") << "numFullWidth" << 2401.0 << 2401.0 << 2400.0;
        QTest::newRow("D to W") << "numD" << 6000.0 << 6000.0 << 5999.0;
        QTest::newRow("D above W") << "numD" << 10000.0 << 6000.0 << 5999.0;
    }

    void widthAboveDiameter()
    {
        QFETCH(QString, changed);
        QFETCH(double, value);
        QFETCH(double, width);
        QFETCH(double, diameter);
        Spin(changed)->setValue(value);
        QCOMPARE(Spin("numFullWidth")->value(), width);
        QCOMPARE(Spin("numD")->value(), diameter);
        QCOMPARE(window->Live().Get(Input::FullWidth), width);
        QCOMPARE(window->Live().Get(Input::D), diameter);
    }

    // Z stays within Z1 + Z2: lowering the sum below Z lowers Z, raising it leaves Z alone.
    void depthWithinMedia_data()
    {
        QTest::addColumn<double>("zBefore");
        QTest::addColumn<double>("z1");
        QTest::addColumn<double>("z2");
        QTest::addColumn<double>("zAfter");
        QTest::newRow("Z1 lowered below Z") << 2000.0 << 1000.0 << 300.0 << 1300.0;
        QTest::newRow("Z2 lowered below Z") << 3300.0 << 3000.0 << 100.0 << 3100.0;
        QTest::newRow("both raised") << 2000.0 << 9000.0 << 9000.0 << 2000.0;
        QTest::newRow("Z2 lowered to Z") << 3100.0 << 3000.0 << 100.0 << 3100.0;
    }

    void depthWithinMedia()
    {
        QFETCH(double, zBefore);
        QFETCH(double, z1);
        QFETCH(double, z2);
        QFETCH(double, zAfter);
        Spin("numZ")->setValue(zBefore);
        Spin("numZ1")->setValue(z1);
        Spin("numZ2")->setValue(z2);
        QCOMPARE(Spin("numZ")->maximum(), z1 + z2);
        QCOMPARE(Spin("numZ")->value(), zAfter);
        QCOMPARE(window->Live().Get(Input::Z), zAfter);
    }

    void solidAngleFollowsClicksOnly()
    {
        auto* chk = Find<QCheckBox>("chkSolidAngle");
        chk->click();
        QVERIFY(Widget("numSolidAngle")->isVisible());
        QVERIFY(window->Live().Get(Flag::HalfAngle));
        chk->click();
        QVERIFY(!Widget("numSolidAngle")->isVisible());
        // Setting the state from the program runs no handler.
        chk->setChecked(true);
        QVERIFY(!Widget("numSolidAngle")->isVisible());
        QVERIFY(window->Live().Get(Flag::HalfAngle));
    }

    void attenuationInputsKeepTheirValues()
    {
        const QStringList inputs{"lblAlpha1", "numAlpha1", "lblAlpha2", "numAlpha2",
                                 "lblR1",     "lblR2",     "numR1",     "numR2",
                                 "lblF",      "numF",      "lblV"};
        auto* chk = Find<QCheckBox>("chkAttenuation");
        chk->click();
        for (const QString& name : inputs)
            QVERIFY2(Widget(name)->isVisible(), qPrintable(name));
        Spin("numAlpha1")->setValue(50.5);
        Spin("numR2")->setValue(7.25);
        chk->click();
        for (const QString& name : inputs)
            QVERIFY2(!Widget(name)->isVisible(), qPrintable(name));
        QCOMPARE(Spin("numAlpha1")->value(), 50.5);
        QCOMPARE(Spin("numR2")->value(), 7.25);
        QCOMPARE(window->Live().Get(Input::Alpha1), 50.5);
        QVERIFY(!window->Live().Get(Flag::Attenuation));
    }

    // R1 and R2 show wherever they act on a run (ImpedancesAct): under the specified model with
    // attenuation on, under the refined one always; α1, α2 and f follow attenuation alone.
    void impedancesShowWhereTheyAct_data()
    {
        QTest::addColumn<bool>("refined");
        QTest::addColumn<bool>("attenuation");
        QTest::newRow("specified") << false << false;
        QTest::newRow("specified, attenuation") << false << true;
        QTest::newRow("refined") << true << false;
        QTest::newRow("refined, attenuation") << true << true;
    }
    void impedancesShowWhereTheyAct()
    {
        QFETCH(bool, refined);
        QFETCH(bool, attenuation);
        Find<QAction>(refined ? "itmModelRefined" : "itmModelSpecified")->trigger();
        if (attenuation)
            Find<QCheckBox>("chkAttenuation")->click();
        const bool act = ImpedancesAct(window->Live().Snapshot());
        QCOMPARE(act, refined || attenuation);
        for (const char* name : {"lblR1", "numR1", "lblR2", "numR2"})
            QVERIFY2(Widget(name)->isVisible() == act, name);
        for (const char* name : {"lblAlpha1", "numAlpha1", "lblAlpha2", "numAlpha2", "numF"})
            QVERIFY2(Widget(name)->isVisible() == attenuation, name);
        // Back to the other model, the impedances follow at once.
        Find<QAction>(refined ? "itmModelSpecified" : "itmModelRefined")->trigger();
        QCOMPARE(Widget("numR1")->isVisible(), !refined || attenuation);
    }

    void numericalIntegrationHidesTransducerOption()
    {
        auto* method     = Find<QCheckBox>("chkNumericalIntegraltion");
        auto* transducer = Find<QCheckBox>("chkNumericalIntegForTransducer");
        transducer->click();
        method->click();
        QVERIFY(!transducer->isVisible());
        QVERIFY(transducer->isChecked());
        QVERIFY(window->Live().Get(Flag::NumericalIntegForTransducer));
        method->click();
        QVERIFY(transducer->isVisible());
        QVERIFY(transducer->isChecked());
    }

    // A new N gives a zero profile of N samples and an N × H trace image; a new H a new
    // trace image and the old profile.
    void gridSizeReallocates()
    {
        BeamState& results = window->Results();
        results.StoreProfile(std::vector<double>(512, 7.0));
        Spin("numHeightReso")->setValue(20);
        QCOMPARE(results.ProfileCopy(), std::vector<double>(512, 7.0));
        QCOMPARE(results.BeamCopy().Height(), 20);

        const int sizes[] = {256, 512, 1024};
        for (int index : {0, 2, 1}) {
            Find<QComboBox>("cmbWidthReso")->setCurrentIndex(index);
            const int n = sizes[index];
            QCOMPARE(window->FullPixelWidth(), n);
            QCOMPARE(window->Live().N(), n);
            QCOMPARE(results.ProfileCopy(), std::vector<double>(n, 0.0));
            QCOMPARE(results.BeamCopy().Width(), n);
            QCOMPARE(results.BeamCopy().Height(), 20);
        }
    }

    // A Trace Z row's depth may pass Z1 + Z2 in its last bit; shown, it is Z1 + Z2.
    void viewUpdateOfZ()
    {
        const double total = 3300.0;
        window->SetZAsViewUpdate(std::nextafter(total, 1e9));
        QCOMPARE(Spin("numZ")->value(), total);
        window->SetZAsViewUpdate(1736.8421052631579);
        QCOMPARE(Spin("numZ")->value(), 1736.84);
        QCOMPARE(window->Live().Get(Input::Z), 1736.84);
        QVERIFY(!window->OnlyViewUpdate());
    }

    // The upper pane keeps 370 px; the lower one takes the rest, its two pictures share the
    // width left of the threshold boxes.
    void layout_data()
    {
        QTest::addColumn<int>("extraWidth");
        QTest::addColumn<int>("extraHeight");
        QTest::newRow("start size") << 0 << 0;
        QTest::newRow("wider and taller") << 40 << 100;
    }

    void layout()
    {
        QFETCH(int, extraWidth);
        QFETCH(int, extraHeight);
        const int k = extraWidth / 2;
        window->resize(884 + extraWidth, 661 + extraHeight);
        QTRY_COMPARE(window->size(), QSize(884 + extraWidth, 661 + extraHeight));

        QCOMPARE(Widget("mnuMainMenu")->geometry(), QRect(0, 0, 884 + extraWidth, 24));
        QCOMPARE(Widget("splMain")->geometry(), QRect(0, 24, 884 + extraWidth, 637 + extraHeight));
        QTRY_COMPARE(Widget("Panel1")->size(), QSize(880 + extraWidth, 370));
        QCOMPARE(Widget("Panel2")->size(), QSize(880 + extraWidth, 259 + extraHeight));
        QCOMPARE(Widget("btnExit")->geometry(), QRect(747 + extraWidth, 325, 100, 23));
        QWidget* sonicBeam = Widget("chkShowSonicBeam");
        QCOMPARE(sonicBeam->pos(), QPoint(457 + k, 350));
        QCOMPARE(Widget("chkShowBeamProfile")->pos(),
                 QPoint(457 + k + sonicBeam->width() + 20, 350));
        QCOMPARE(Widget("picSonicField")->geometry(), QRect(0, 0, 371 + k, 249 + extraHeight));
        QCOMPARE(Widget("picBeam")->geometry(), QRect(439 + k, 0, 371 + k, 249 + extraHeight));
        QCOMPARE(Widget("numUpperThreshold")->geometry(), QRect(810 + extraWidth, 0, 65, 19));
        QCOMPARE(Widget("numLowerThreshold")->geometry(),
                 QRect(810 + extraWidth, 233 + extraHeight, 65, 19));
    }

    void cannotShrinkBelowStartSize()
    {
        window->resize(500, 400);
        QCOMPARE(window->size(), QSize(884, 661));
    }
};

QTEST_MAIN(WindowPanelTest)
#include "tst_window_panel.moc"
