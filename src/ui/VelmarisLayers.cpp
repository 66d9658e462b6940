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
        [this](const std::vector<LayerDescription>& stack) {
            return ApplyStackFromEditor(stack, Wave::Both, true);
        },
        this);
    const int result = layerEditorRunner ? layerEditorRunner(editor) : editor.exec();
    if (result == QDialog::Accepted)
        ApplyStackFromEditor(editor.Stack(), editor.ShownWave(), false);
}

// Puts a stack into the panel and the live parameters as a parameter file's "layers" would go
// (Io::ApplyStack), or with dryRun only says why it cannot; returns that fault, or nothing.
QString Velmaris::ApplyStackFromEditor(const std::vector<LayerDescription>& stack, Wave wave,
                                       bool dryRun)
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

// With a specimen, medium 2's boxes show its first layer as far as their ranges reach, and a
// value typed there edits it. The views and the status follow the stack.
void Velmaris::ShowSpecimen()
{
    const bool specimen  = !liveParameters.Snapshot().specimen.empty();
    const QString reason = specimen ? QStringLiteral("The specimen's first layer; Model > Layers "
                                                     "edits the whole stack.")
                                    : QString();
    for (QDoubleSpinBox* box : {numZ2, numLambda2, numAlpha2, numR2})
        box->setToolTip(reason);
    LimitZToTotalDepth();
    picSonicField->update();
    picBeam->update();
    ShowIdleStatus();
}

// Medium 2's boxes as the first layer of a specimen, read as the panel reads medium 2: Z2 its
// thickness, λ2 and R2 its (longitudinal) speed λ2·f and impedance, so density R2/(λ2·f), α2
// its (longitudinal) attenuation; the shear wave of a solid stays as it is. A value the layer
// cannot take (a shear speed no longer below √3/2 of the longitudinal one) is refused with one
// message, and the boxes show the layer again.
void Velmaris::EditFirstLayer(Input id)
{
    Parameters p = PanelParameters();
    if (applyingParameters || p.specimen.empty())
        return;
    LayerDescription layer = p.specimen.front();
    if (id == Input::Z2)
        layer.thicknessUm = numZ2->value();
    else if (id == Input::Alpha2)
        layer.alphaL = numAlpha2->value();
    else {
        layer.speedL  = numLambda2->value() * p.Get(Input::F);
        layer.density = numR2->value() * 1e6 / layer.speedL;
    }
    if (layer == p.specimen.front())
        return;
    try {
        CheckLayerDescription(layer, 1);
    } catch (const Kiv::Common::KivException& e) {
        ShowError(QString::fromStdString(e.Message()));
        ShowFirstLayer();
        return;
    }
    p.specimen.front() = layer;
    liveParameters.SetSpecimen(p.specimen, p.wave);
    ShowSpecimen();
}

// Medium 2's boxes show the specimen's first layer again, at the frequency as it stands.
void Velmaris::ShowFirstLayer()
{
    Parameters p = PanelParameters();
    if (p.specimen.empty())
        return;
    Io::ApplyStack(p, Io::StackOf(p));
    applyingParameters = true;
    for (Input id : {Input::Z2, Input::Lambda2, Input::Alpha2, Input::R2})
        SpinOf(id)->setValue(p.Get(id));
    applyingParameters = false;
}

// A layer's speeds do not change with the frequency, its wavelength does.
void Velmaris::numF_ValueChanged()
{
    ShowFirstLayer();
}

} // namespace Kiv::Application
