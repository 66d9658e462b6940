#pragma once

#include <QImage>

#include "beam/BeamState.h"
#include "beam/LayerMarks.h"
#include "beam/render/ViewRows.h"

namespace Kiv::Application {

// What the beam view shows besides the buffers: the view's height and the values of the
// controls at the moment of drawing.
struct BeamViewInputs
{
    int height            = 0;   // h: client height of the view, in pixels
    double lowerThreshold = 0;   // TL: amplitude drawn black and at the bottom row
    double upperThreshold = 200; // TU: amplitude drawn white and at the top row
    double z1Um           = 3000;
    double z2Um           = 300;
    double powerThreshold = 0; // amplitude of the half-width line
    bool isHalfWidth      = false;
    bool showSonicBeam    = true;
    bool showBeamProfile  = true;
    // A specimen's boundaries, each drawn as Z1's, over depths down to its bottom.
    LayerMarks layers{};
};

// The beam view as a 24-bit image N wide (the trace image's width) and h high: the trace image
// in grey levels from TL to TU, the surface and boundary lines (a specimen's every boundary), and
// on request the profile curve and the half-width line. Reads the trace image under its lock, then
// the profile under its own. An h below 1 gives a null image.
QImage MakeBeam(const BeamViewInputs& view, const BeamState& state);

// Row of amplitude v on a view h high: TU at row 0, TL at row h − 1, not clamped.
int ProfileRow(double v, int h, double lowerThreshold, double upperThreshold);

} // namespace Kiv::Application
