#pragma once

#include "run/Simulation.h"
#include "run/Worker.h"

namespace Kiv::Application::Oracle {

// Rayleigh–Sommerfeld propagation as first written: every observation point sums the kernel
// over every nonzero sample of the box, one after another.
FieldPtr PropagateByNumericalIntegration(Simulation& sim, double lambda, double z, double d2,
                                         const FieldPtr& sonicSource, double alpha);

// The cap by direct integration as first written: every column visits the whole grid.
FieldPtr MakeCurvatureTransducerSonicByNumericalIntegration(Simulation& sim, Worker& thread,
                                                            bool& stopped, double& d2);

} // namespace Kiv::Application::Oracle
