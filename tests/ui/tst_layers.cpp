#include <algorithm>
#include <cmath>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "WindowTestSupport.h"
#include "beam/render/MakeBeam.h"
#include "beam/render/ViewRows.h"
#include "io/StackFile.h"
#include "plots/PlotWindow.h"
#include "plots/ReflectanceView.h"
#include "sim/Materials.h"
#include "sim/Media.h"
#include "ui/LayerEditor.h"
#include "ui/SonicFieldGeometry.h"

using namespace Kiv::Application;
using namespace Kiv::Application::Testing;

namespace {

const QColor orange(255, 165, 0);

LayerDescription Named(const char* material, double thicknessUm)
{
    return LayerDescriptionOf(*MaterialByName(material), thicknessUm);
}

// What a user does in the editor: a material chosen from its box, as a click would choose it.
void Choose(LayerEditor& editor, int row, const char* material)
{
    QComboBox* box = editor.MaterialBox(row);
    box->setCurrentIndex(box->findText(material));
    emit box->activated(box->currentIndex());
}

void Type(LayerEditor& editor, int row, int column, const QString& text)
{
    editor.Table()->item(row, column)->setText(text);
}

bool RowHas(const QImage& image, int y, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour)
            return true;
    return false;
}

} // namespace

class LayersTest : public QObject, public WindowFixture
{
    Q_OBJECT

    QTemporaryDir dir;

    // Runs Model > Layers with the editing given, then OK; returns the editor's fault.
    QString Edit(const std::function<void(LayerEditor&)>& edit)
    {
        QString fault;
        window->SetLayerEditorRunner([&](LayerEditor& editor) {
            edit(editor);
            editor.accept();
            fault = editor.Fault();
            return editor.result();
        });
        Find<QAction>("itmLayers")->trigger();
        return fault;
    }

    // Water, aluminium 50 µm, gold 2 µm, silicon 400 µm below the panel's medium 1.
    void EditFourLayers()
    {
        const QString fault = Edit([](LayerEditor& editor) {
            Choose(editor, 1, "aluminium");
            Type(editor, 1, LayerEditor::colThickness, "50");
            editor.Table()->selectRow(1);
            editor.AddLayer();
            Choose(editor, 2, "gold");
            Type(editor, 2, LayerEditor::colThickness, "2");
            editor.AddLayer();
            Choose(editor, 3, "silicon");
            Type(editor, 3, LayerEditor::colThickness, "400");
        });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

  private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() { QVERIFY(OpenWindow()); }
    void cleanup() { window.reset(); }

    // The table's stack becomes the specimen below the panel's medium 1, materials as the table
    // gives them; medium 2's boxes show its first layer; Z reaches the stack's bottom.
    void editorPutsTheStackBelowMedium1()
    {
        Spin("numZ1")->setValue(2000);
        EditFourLayers();
        const Parameters p = window->Live().Snapshot();
        const std::vector<LayerDescription> expected{Named("aluminium", 50), Named("gold", 2),
                                                     Named("silicon", 400)};
        QVERIFY(p.specimen == expected);
        QCOMPARE(p.Get(Input::Z1), 2000.0);
        QCOMPARE(Spin("numZ2")->value(), 50.0);
        QCOMPARE(Spin("numZ")->maximum(), 2452.0);
        Spin("numZ")->setValue(2452);
        QCOMPARE(window->Live().Get(Input::Z), 2452.0);
    }

    // Medium 2's boxes edit the specimen's first layer as they edit medium 2: Z2 its thickness
    // (and the stack's bottom), λ2 its speed at the frequency with R2 kept (so the density
    // follows), α2 its attenuation; the layers below stay. A speed a solid cannot have gives
    // one message and the boxes show the layer again.
    void medium2BoxesEditTheFirstLayer()
    {
        EditFourLayers();
        const std::vector<LayerDescription> before = window->Live().Snapshot().specimen;
        Spin("numZ2")->setValue(80);
        Spin("numLambda2")->setValue(60);
        Spin("numAlpha2")->setValue(12.5);
        const Parameters p        = window->Live().Snapshot();
        LayerDescription expected = before.front();
        expected.thicknessUm      = 80;
        expected.speedL           = 60 * p.Get(Input::F);
        expected.density          = Spin("numR2")->value() * 1e6 / expected.speedL;
        expected.alphaL           = 12.5;
        QVERIFY(p.specimen.front() == expected);
        QVERIFY(std::equal(p.specimen.begin() + 1, p.specimen.end(), before.begin() + 1));
        QCOMPARE(Spin("numZ")->maximum(), p.Get(Input::Z1) + 80 + 2 + 400);
        QVERIFY(errors.isEmpty());

        // Aluminium's shear wave, 3040 m/s, needs a longitudinal one above 3510 m/s.
        Spin("numLambda2")->setValue(30);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().contains("layer 2"), qPrintable(errors.front()));
        QVERIFY(window->Live().Snapshot().specimen == p.specimen);
        QCOMPARE(Spin("numLambda2")->value(), 60.0);

        // At twice the frequency the layer keeps its speed: λ2 shows half, and a later R2
        // reads it so.
        Spin("numF")->setValue(2 * p.Get(Input::F));
        QCOMPARE(Spin("numLambda2")->value(), 30.0);
        Spin("numR2")->setValue(20);
        QCOMPARE(window->Live().Snapshot().specimen.front().speedL, expected.speedL);
        QCOMPARE(window->Live().Snapshot().specimen.front().density, 20e6 / expected.speedL);
    }

    // Move Up and Down carry a whole row, typed thickness included; a solid moved above the
    // coupling fluid is refused on OK.
    void editorReordersLayers()
    {
        EditFourLayers();
        const std::vector<LayerDescription> before = window->Live().Snapshot().specimen;
        QString fault                              = Edit([](LayerEditor& editor) {
            editor.Table()->selectRow(2); // gold
            editor.MoveLayer(-1);
            editor.Table()->selectRow(2); // aluminium, now below gold
            editor.MoveLayer(1);
        });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const std::vector<LayerDescription> expected{before[1], before[2], before[0]};
        QVERIFY(window->Live().Snapshot().specimen == expected);

        fault = Edit([](LayerEditor& editor) {
            editor.Table()->selectRow(1);
            editor.MoveLayer(-1);
        });
        QVERIFY2(fault.contains("layer 1"), qPrintable(fault));
        QVERIFY(window->Live().Snapshot().specimen == expected);
    }

    // Back to two fluids, the panel's two media again: no specimen, medium 2's boxes editable.
    void twoFluidsAreThePanelsMediaAgain()
    {
        EditFourLayers();
        const QString fault = Edit([](LayerEditor& editor) {
            for (int i = 0; i < 2; ++i) {
                editor.Table()->selectRow(2);
                editor.RemoveLayer();
            }
            Choose(editor, 1, "pmma");
            editor.KindBox(1)->setCurrentIndex(0);
            emit editor.KindBox(1)->activated(0);
        });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(window->Live().Snapshot().specimen.empty());
        QVERIFY(Spin("numZ2")->isEnabled());
        // λ2 of the table's speed at 100 MHz, to its box's two decimals.
        QCOMPARE(Spin("numLambda2")->value(), std::round(Named("pmma", 0).speedL) / 100);
        QCOMPARE(Spin("numZ")->maximum(), Spin("numZ1")->value() + Spin("numZ2")->value());
    }

    // A stack the window cannot take keeps the editor open with its fault, naming the layer;
    // the window is left as it was.
    void editorRefusesWhatCannotBe_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::newRow("no number") << 1 << int(LayerEditor::colDensity) << "heavy"
                                   << "layer 2";
        QTest::newRow("shear too fast") << 1 << int(LayerEditor::colSpeedS) << "6000"
                                        << "layer 2";
        QTest::newRow("negative thickness") << 1 << int(LayerEditor::colThickness) << "-1"
                                            << "layer 2";
    }
    void editorRefusesWhatCannotBe()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, named);
        const Parameters before = window->Live().Snapshot();
        const QString fault     = Edit([&](LayerEditor& editor) {
            Choose(editor, 1, "aluminium");
            Type(editor, row, column, text);
        });
        QVERIFY2(fault.contains(named), qPrintable(fault));
        QVERIFY(window->Live().Snapshot().specimen == before.specimen);
        QVERIFY(Spin("numZ2")->isEnabled());
    }

    // A coupling fluid that is a solid has no place in the panel's medium 1.
    void theFirstLayerIsAFluid()
    {
        const QString fault = Edit([](LayerEditor& editor) { Choose(editor, 0, "steel"); });
        QVERIFY2(fault.contains("layer 1"), qPrintable(fault));
        QVERIFY(window->Live().Snapshot().specimen.empty());
    }

    // The geometry and beam views draw every boundary where its depth lies on the view, and the
    // plot window's trace reaches down to the specimen's bottom with its layers.
    void viewsDrawEveryBoundary()
    {
        EditFourLayers();
        const LayerMarks marks = LayerMarksOf(window->Live().Snapshot());
        QCOMPARE(int(marks.topsUm.size()), 3);
        QCOMPARE(marks.names.back(), std::string("4 silicon"));

        const BeamViewInputs view = window->BeamInputs();
        QVERIFY(view.layers == marks);
        BeamState state(256, 20);
        const QImage beam = MakeBeam(view, state);
        SonicFieldInputs in;
        in.width  = 300;
        in.height = 600;
        in.z1Um   = window->Live().Get(Input::Z1);
        in.layers = marks;
        QImage geometry(in.width, in.height, QImage::Format_RGB32);
        QPainter painter(&geometry);
        DrawSonicField(painter, in);
        painter.end();
        for (double top : marks.topsUm) {
            QVERIFY(RowHas(beam, ViewRowOfDepth(top, beam.height(), marks.bottomUm), orange));
            QVERIFY(RowHas(geometry, ViewRowOfDepth(top, in.height, marks.bottomUm), orange));
        }

        Find<QAction>("itmPlots")->trigger();
        window->Plots()->Refresh();
        QVERIFY(window->Plots()->TraceData().layers == marks);
        QCOMPARE(window->Plots()->TraceData().totalDepthUm, marks.bottomUm);
    }

    // The reflectance tab follows the stack: water on an aluminium half-space against the
    // closed forms (normal incidence by the impedances, Snell's law for the critical angles,
    // nothing carried away beyond the shear one without attenuation), then the panel's two
    // fluids again.
    void reflectanceFollowsTheStack()
    {
        Edit([](LayerEditor& editor) { Choose(editor, 1, "aluminium"); });
        Find<QAction>("itmPlots")->trigger();
        window->Plots()->Refresh();
        const auto& data          = window->Plots()->ReflectanceData();
        const LayerDescription al = Named("aluminium", 0);
        const double c1           = Spin("numLambda1")->value() * 100; // m/s at 100 MHz
        const double z1           = Spin("numR1")->value() * 1e6;
        const double z2           = al.density * al.speedL;
        const double degrees      = 180 / M_PI;
        QCOMPARE(int(data.curve.angleDeg.size()), 900);
        QVERIFY(std::abs(data.curve.magnitude[0] - (z2 - z1) / (z2 + z1)) < 1e-12);
        QVERIFY(std::abs(*data.angles.longitudinal - std::asin(c1 / al.speedL) * degrees) < 1e-9);
        QVERIFY(std::abs(*data.angles.shear - std::asin(c1 / al.speedS) * degrees) < 1e-9);
        int beyond = 0;
        for (std::size_t i = 0; i < data.curve.angleDeg.size(); ++i)
            if (data.curve.angleDeg[i] > *data.angles.shear + 0.05) {
                QVERIFY(std::abs(data.curve.magnitude[i] - 1) < 1e-12);
                ++beyond;
            }
        QVERIFY(beyond > 0);

        Edit([](LayerEditor& editor) {
            editor.KindBox(1)->setCurrentIndex(0);
            emit editor.KindBox(1)->activated(0);
        });
        window->Plots()->Refresh();
        const double r2 = Spin("numR2")->value();
        const double r1 = Spin("numR1")->value();
        QVERIFY(!data.angles.shear.has_value());
        QVERIFY(std::abs(data.curve.magnitude[0] - std::abs(r2 - r1) / (r2 + r1)) < 1e-12);
    }

    // Under the specified model a specimen gives one message, naming the model to choose; the
    // idle status says the same before any run.
    void theSpecifiedModelNamesTheRefinedOne()
    {
        window->SetStatusCheck(&Velmaris::DefaultStatus);
        EditFourLayers();
        QVERIFY(Find<QLabel>("lblProgress")->text().contains("Model ▸ Refined"));
        Find<QComboBox>("cmbWidthReso")->setCurrentIndex(0);
        Button("btnExecZ")->click();
        QTRY_COMPARE_WITH_TIMEOUT(Button("btnExecZ")->text(), QString("&Exec. Z"), runTimeoutMs);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().contains("Refined"), qPrintable(errors.front()));
    }

    // A parameter file's stack opens into the window and is saved again as it was; a file
    // without one means the panel's two media.
    void parameterFilesCarryTheStack()
    {
        QString answer;
        window->SetFileChooser([&](Velmaris::FileDialog, const QString&) { return answer; });
        const QString stackFile = dir.filePath("stack.json");
        QFile out(stackFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(R"({"model": "refined", "wave": "shear", "layers": [
            {"material": "water", "thickness": 1500},
            {"material": "mould-compound", "thickness": 100},
            {"kind": "solid", "thickness": 300, "speed_l": 6000, "speed_s": 3000,
             "density": 4000}]})");
        out.close();
        answer = stackFile;
        Find<QAction>("itmOpenParameters")->trigger();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        const Parameters opened = window->Live().Snapshot();
        QCOMPARE(int(opened.specimen.size()), 2);
        QCOMPARE(opened.wave, Wave::Shear);
        QCOMPARE(opened.Get(Input::Z1), 1500.0);
        QCOMPARE(Spin("numZ")->maximum(), 1900.0);

        answer = dir.filePath("saved.json");
        Find<QAction>("itmSaveParameters")->trigger();
        Spin("numZ1")->setValue(1000);
        answer = dir.filePath("saved.json");
        Find<QAction>("itmOpenParameters")->trigger();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(window->Live().Snapshot().specimen == opened.specimen);
        QCOMPARE(window->Live().Get(Input::Z1), 1500.0);

        const QString plain = dir.filePath("plain.json");
        QFile two(plain);
        QVERIFY(two.open(QIODevice::WriteOnly));
        two.write(R"({"z2": 200})");
        two.close();
        answer = plain;
        Find<QAction>("itmOpenParameters")->trigger();
        QVERIFY(window->Live().Snapshot().specimen.empty());
        QVERIFY(Spin("numZ2")->isEnabled());
    }
};

QTEST_MAIN(LayersTest)
#include "tst_layers.moc"
