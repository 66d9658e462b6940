#pragma once

#include <cstddef>
#include <vector>

#include "beam/LayerMarks.h"
#include "sim/Parameters.h"

namespace Kiv::Application {

// One medium of the stack below the transducer, at the run's frequency. A fluid has one wave;
// a solid also carries a shear wave, and its wavelength, impedance and attenuation above are
// those of its longitudinal wave.
struct Layer
{
    double thicknessUm   = 0;
    double lambdaUm      = 0;
    double alpha         = 0; // attenuation constant as entered, E-15 s²/m
    double impedance     = 0; // R = ρ·c, E+6 kg/(m² s)
    double lambdaShearUm = 0; // 0: a fluid
    double alphaShear    = 0; // E-15 s²/m

    bool IsSolid() const { return lambdaShearUm > 0; }
};

// The media below the transducer, top down. The last one reaches down without end.
using Media = std::vector<Layer>;

// The stack the inputs describe: medium 1 of thickness Z1 over medium 2 of thickness Z2, or
// over the layers of the specimen at the run's frequency.
Media MediaOf(const Parameters& p);

// Depth of the top of layer i in µm: the thicknesses above it summed top down.
double LayerTopUm(const Media& media, std::size_t i);

// The layer that holds depth z: a depth on a boundary belongs to the layer above it.
std::size_t LayerAt(const Media& media, double zUm);

// The marks the views draw of a specimen's layers (none without one): the tops summed top down
// as Parameters::TotalDepth sums them, and names such as "1 coupling fluid", "2 aluminium",
// "3 solid" (a layer entered by hand by its kind).
LayerMarks LayerMarksOf(const Parameters& p);

// Whether the impedances R1, R2 act on a run: the refined model transmits every plane wave by
// them, the specified model applies its transmission factor only with attenuation on.
bool ImpedancesAct(const Parameters& p);

// Amplitude transmission factor 2·sqrt(R1·R2)/(R1 + R2) from one medium into the next.
double TransmissionFactor(const Layer& from, const Layer& to);

} // namespace Kiv::Application
