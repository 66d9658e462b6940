#pragma once

#include <optional>

#include "sim/Echo.h"
#include "sim/Media.h"

namespace Kiv::Application::Echo {

// A wave read off a V(z) curve. Below the focus the echo of the plane waves near the axis
// beats with that of a wave leaving the specimen at an angle θ in the coupling fluid (a leaky
// surface wave, or a lateral wave at a critical angle); the beat's period is
// Δz = λ/(2·(1 − cos θ)) (λ: the coupling fluid's wavelength), and the wave's speed
// v = v_fluid/sin θ.
//
// Method: the stretch of the curve from its start to the focus less the lens's depth of focus,
// λ/(1 − cos θ0). There the beat is taken as one complex signal, V_mirror·conj(V) − conj(R(0))·
// |V_mirror|², the lens's own response times the echo, less its part that only repeats the
// normal reflection: the leaky wave's echo against the axial one turns in it at the beat's
// frequency alone, whatever its amplitude does along z, so the strongest frequency of its
// spectrum (Hann window, a scan and golden sections) between three periods over the stretch and
// the lens's largest, 2·(1 − cos θ0)/λ, is the beat's without the bias a decaying envelope gives
// the spectrum of |V|. The uncertainty is how far the same search moves on the first and on the
// last two thirds of the stretch; it does not hold the ray relation's own offset (the checks
// measure up to 0.15 %).
struct SurfaceWave
{
    double periodUm            = 0;
    double periodUncertaintyUm = 0;
    double speed               = 0; // m/s
    double speedUncertainty    = 0;
    double angleRad            = 0; // θ in the coupling fluid
};

// None when the lens is a disc (it has no focus to beat against), when the stretch holds too few
// samples or is sampled too coarsely for the lens's angles, or when the strongest frequency
// holds less than a tenth of the stretch's windowed power: a curve without a beat.
std::optional<SurfaceWave> EstimateSurfaceWave(const VzCurve& curve, const Lens& lens,
                                               double fluidLambdaUm, double frequencyMHz);

// The beat of the curve when it is the leaky Rayleigh wave's: when the first solid below the
// coupling fluid (media at the curve's frequency) launches one, and the beat's angle lies nearer
// its Rayleigh angle than its critical angles. None otherwise: then the curve shows none.
std::optional<SurfaceWave> RayleighWaveOf(const VzCurve& curve, const Lens& lens,
                                          const Media& media, double frequencyMHz);

} // namespace Kiv::Application::Echo
