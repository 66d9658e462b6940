#pragma once

#include "beam/BeamState.h"
#include "sim/Parameters.h"
#include "sim/RunSink.h"

namespace Kiv::Application {

// The specified model's two propagators over one leg of z µm in a medium of wavelength lambda
// and attenuation constant alpha (applied while the parameters' attenuation is on). z = 0 hands
// back the source grid itself. A poll that sees a stop ends a long computation early; the caller
// then discards the result at its next stop check.

// Angular spectrum: the source spectrum times the transfer function of free propagation, with
// attenuation applied in space to the transfer function's impulse response.
FieldPtr PropagateAngularSpectrum(const Parameters& p, double lambda, double z,
                                  const FieldPtr& source, double alpha,
                                  const RunStop* poll = nullptr);

// Rayleigh–Sommerfeld integration of the sources within d2 pixels of the axis.
FieldPtr PropagateByIntegration(const Parameters& p, double lambda, double z, double d2,
                                const FieldPtr& source, double alpha,
                                const RunStop* poll = nullptr);

} // namespace Kiv::Application
