#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/BeamView.h"
#include "ui/SonicFieldView.h"
#include "ui/SplitContainer.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

// Keeps the Exit button at the right edge and the two show check boxes side by side, 20 px
// right of the pane's middle.
void Velmaris::splMain_Panel1_Layout()
{
    const int p = splMain->Panel1()->width();
    btnExit->move(p - paneMargin - btnExit->width() - 30, btnExit->y());
    const int x1 = (p - paneMargin - paneMargin) / 2 + 20;
    chkShowSonicBeam->move(x1, chkShowSonicBeam->y());
    chkShowBeamProfile->move(x1 + chkShowSonicBeam->width() + 20, chkShowSonicBeam->y());
    PlaceStatusText();
}

// During a run the status text stands under the progress bar, centred; between runs, when it
// may hold several sentences, it takes the column right of the Simulation group, above Exit,
// and follows the pane's width.
void Velmaris::PlaceStatusText()
{
    if (!inputsEnabled) {
        lblProgress->setGeometry(400, 295, 300, 50);
        lblProgress->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return;
    }
    const int left = grpSimulation->geometry().right() + 10;
    const int p    = splMain->Panel1()->width();
    lblProgress->setGeometry(left, grpSimulation->y(), p - paneMargin - 10 - left,
                             btnExit->y() - 5 - grpSimulation->y());
    lblProgress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The two pictures share the width left of the threshold boxes and have the same height, so
// the surface and boundary rows of both views meet on screen.
void Velmaris::splMain_Panel2_Layout()
{
    const int p      = splMain->Panel2()->width();
    const int q      = splMain->Panel2()->height();
    const int border = splMain->frameWidth();
    const int half   = (p - paneMargin - paneMargin - 2 * numUpperThreshold->width() - border) / 2;
    const int xs     = p - paneMargin - numLowerThreshold->width() - border;
    const int hb     = q - paneMargin - border;
    const int height = hb - paneMargin - border;
    numUpperThreshold->move(xs, numUpperThreshold->y());
    numLowerThreshold->move(xs, hb - numLowerThreshold->height() - border);
    picBeam->setGeometry(xs - half, picBeam->y(), half, height);
    picSonicField->resize(half, height);
}

} // namespace Kiv::Application
