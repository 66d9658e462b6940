#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "beam/ProfileText.h"
#include "beam/render/MakeBeam.h"
#include "sim/Media.h"
#include "ui/BeamView.h"
#include "ui/SonicFieldGeometry.h"
#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

BeamViewInputs Velmaris::BeamInputs() const
{
    BeamViewInputs view;
    view.height          = picBeam->height();
    view.lowerThreshold  = numLowerThreshold->value();
    view.upperThreshold  = numUpperThreshold->value();
    view.z1Um            = numZ1->value();
    view.z2Um            = numZ2->value();
    view.powerThreshold  = beamState.powerThreshold.load();
    view.isHalfWidth     = isHalfWidth;
    view.showSonicBeam   = chkShowSonicBeam->isChecked();
    view.showBeamProfile = chkShowBeamProfile->isChecked();
    view.layers          = ShownLayerMarks();
    return view;
}

// The rendering is N wide whatever the view's width; it is stretched over the view with a
// bilinear filter, row for row.
void Velmaris::picBeam_Paint(QPainter& painter)
{
    const BeamViewInputs view = BeamInputs();
    const QImage image        = MakeBeam(view, beamState);
    if (image.isNull()) {
        painter.fillRect(picBeam->rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(picBeam->rect(), QPixmap::fromImage(image));
    // Drawn at the view's width: in the rendering N wide they would stretch with it.
    DrawLayerLabels(painter, view.layers, picBeam->width(), picBeam->height());
}

LayerMarks Velmaris::ShownLayerMarks() const
{
    Parameters p = liveParameters.Snapshot();
    p.Set(Input::Z1, numZ1->value());
    return LayerMarksOf(p);
}

void Velmaris::picBeam_Layout()
{
    picBeam->update();
}

void Velmaris::picSonicField_Paint(QPainter& painter)
{
    SonicFieldInputs in;
    in.width        = picSonicField->width();
    in.height       = picSonicField->height();
    in.dUm          = numD->value();
    in.fullWidthUm  = numFullWidth->value();
    in.z1Um         = numZ1->value();
    in.z2Um         = numZ2->value();
    in.zUm          = numZ->value();
    in.lambda1Um    = numLambda1->value();
    in.lambda2Um    = numLambda2->value();
    in.criticalCone = liveParameters.GetModel() == Model::Specified;
    in.layers       = ShownLayerMarks();
    DrawSonicField(painter, in);
}

// Any button, also during a run: the view is never disabled, only the Z box is. Z's own
// handler stays quiet, so the view is repainted once, here.
void Velmaris::picSonicField_MouseDown(int y)
{
    const LayerMarks layers = ShownLayerMarks();
    const int h             = picSonicField->height();
    SetZAsViewUpdate(layers.Empty() ? DepthOfClick(y, h, numZ1->value(), numZ2->value())
                                    : DepthOfClickWithin(y, h, layers.bottomUm));
    picSonicField->update();
}

void Velmaris::picSonicField_Layout()
{
    picSonicField->update();
}

void Velmaris::mnuClipboard_Popup(const QPoint& position)
{
    mnuClipboard->popup(picBeam->mapToGlobal(position));
}

// The unstretched rendering: N columns and as many rows as the view.
void Velmaris::itmCopyImageToClipboard_Click()
{
    const QImage image = MakeBeam(BeamInputs(), beamState);
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}

// One value per line, each followed by "\r\n", with the user's decimal separator.
void Velmaris::itmCopyProfileToClipboard_Click()
{
    QString text = QString::fromStdString(MakeProfileText(beamState, '.'));
    text.replace(QLatin1Char('.'), locale().decimalPoint());
    QApplication::clipboard()->setText(text);
}

} // namespace Kiv::Application
