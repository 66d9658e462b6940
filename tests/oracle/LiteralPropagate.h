#pragma once

#include "run/Simulation.h"
#include "run/Worker.h"

namespace Kiv::Application::Oracle {

// Angular-spectrum propagation as first written: the source spectrum and the transfer function
// (a sine and cosine per sample) made anew on every call, and with attenuation the transfer
// function taken to the space domain, damped by the folded distance and brought back.
FieldPtr LiteralPropagate(const Simulation& sim, double lambda, double z, double d2,
                          const FieldPtr& sonicSource, double alpha);

// The depth operation as first written over LiteralPropagate: both legs recomputed for every
// call, metrics sent, profile stored; true when stopped.
bool LiteralExecZ(Simulation& sim, Worker& thread, double z, const FieldPtr& sonicSource,
                  double d2);

// The same depth operation with both legs by the literal Rayleigh–Sommerfeld integration.
bool LiteralExecZByIntegration(Simulation& sim, Worker& thread, double z,
                               const FieldPtr& sonicSource, double d2);

} // namespace Kiv::Application::Oracle
