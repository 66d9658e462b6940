#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>

#include "companion/KivException.h"
#include "io/StackFile.h"
#include "sim/Materials.h"
#include "ui/BeamView.h"
#include "ui/LayerEditor.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

// Model ▸ Layers: the whole stack below the transducer, the panel's medium 1 its first row. A
// stack the window cannot take keeps the editor open with its fault.
void Velmaris::itmLayers_Click()
{
    if (!itmLayers->isEnabled())
        return;
    const Parameters p = PanelParameters();
    LayerEditor editor(
        Io::StackOf(p), p.wave,
        [this](const std::vector<LayerSpec>& stack) {
            return ApplyStackFromEditor(stack, Wave::Both, true);
        },
        this);
    const int result = layerEditorRunner ? layerEditorRunner(editor) : editor.exec();
    if (result == QDialog::Accepted)
        ApplyStackFromEditor(editor.Stack(), editor.ShownWave(), false);
}

// Puts a stack into the panel and the live parameters as a parameter file's "layers" would go
// (Io::ApplyStack), or with dryRun only says why it cannot; returns that fault, or nothing.
QString Velmaris::ApplyStackFromEditor(const std::vector<LayerSpec>& stack, Wave wave, bool dryRun)
{
    Parameters p = PanelParameters();
    try {
        CheckStack(stack);
        Io::ApplyStack(p, stack);
    } catch (const Kiv::Common::KivException& e) {
        return QString::fromStdString(e.Message());
    }
    if (!dryRun) {
        p.wave = wave;
        ApplyParameters(p);
    }
    return QString();
}

// With a specimen, medium 2's boxes show its first layer as far as their ranges reach; the
// layer editor changes it, so they take no input. The views and the status follow the stack.
void Velmaris::ShowSpecimen()
{
    const bool specimen  = !liveParameters.Snapshot().specimen.empty();
    const QString reason = specimen ? QStringLiteral("The specimen's first layer: Model > Layers "
                                                     "edits it.")
                                    : QString();
    for (QDoubleSpinBox* box : {numZ2, numLambda2, numAlpha2, numR2}) {
        box->setEnabled(!specimen);
        box->setToolTip(reason);
    }
    LimitZToTotalDepth();
    picSonicField->update();
    picBeam->update();
    ShowIdleStatus();
}

} // namespace Kiv::Application
