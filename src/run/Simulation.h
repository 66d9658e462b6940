#pragma once

#include <cstddef>
#include <optional>

#include "beam/BeamInfo.h"
#include "beam/BeamState.h"
#include "companion/SimpleImage.h"
#include "run/LiveParameters.h"
#include "run/Worker.h"
#include "sim/Constants.h"
#include "sim/Geometry.h"
#include "sim/Media.h"
#include "sim/Parameters.h"
#include "sim/RunDescription.h"
#include "sim/Sources.h"

namespace Kiv::Application {

// The field operations of the window in the form the window has always called them: built over
// the live parameters (read when each operation runs) and the shared result state, with the
// worker passed as `thread` and a stop answered by a value. Each takes a snapshot of the
// parameters and calls the kernels of sim/ and the depth engine of run/ with values. Grids are
// handed around as FieldPtr so that a propagation over z = 0 can hand back the very grid it was
// given.
class Simulation
{
  public:
    static constexpr double initialAmplitude = Kiv::Application::initialAmplitude;
    using Propagation                        = Kiv::Application::Propagation;

    Simulation(const LiveParameters& params, BeamState& results)
        : params_(params), results_(results)
    {}

    const LiveParameters& Params() const { return params_; }
    BeamState& Results() { return results_; }

    // Amplitude attenuation per µm: ((alpha·f)·f)·1e-9, f read now.
    double CalcAttenuationCoefficient(double alpha) const;

    // The flat disc and the cap by height levels or by direct integration, with d2 set (also
    // when stopped), and null with stopped set when a stop was seen.
    FieldPtr MakeTransducerSonic(double& d2) const;
    FieldPtr MakeCurvatureTransducerSonic(Worker& thread, bool& stopped, double& d2);
    FieldPtr MakeCurvatureTransducerSonicByNumericalIntegration(Worker& thread, bool& stopped,
                                                                double& d2);

    // Angular-spectrum propagation over z µm; z = 0 returns sonicSource itself. d2 is unused.
    // A poll, when given, lets a long computation end early once a stop is requested; the
    // caller then discards the result.
    FieldPtr Propagate(double lambda, double z, double d2, const FieldPtr& sonicSource,
                       double alpha, const RunStop* poll = nullptr) const;
    // Rayleigh–Sommerfeld integration over z µm of the sources within d2 pixels of the axis.
    FieldPtr PropagateByNumericalIntegration(double lambda, double z, double d2,
                                             const FieldPtr& sonicSource, double alpha,
                                             const RunStop* poll = nullptr) const;

    // Multiplies by the amplitude transmission factor 2·sqrt(R1·R2)/(R1 + R2).
    void TransmitBorder(Kiv::Image::SimpleImageC& sonicSource) const;
    // Cuts the grid to the critical-angle circle at the first boundary when it fits the grid,
    // with d2 (pixels, always written): false when the cone does not fit.
    bool LimitByCriticalAngle(Kiv::Image::SimpleImageC& sonicSource, double& d2) const;

    // Field at depth z through the media of the parameters, leg by leg, metrics sent, profile
    // stored, by the depth engine under the specified model. True when stopped.
    bool ExecZ(Worker& thread, double z, const FieldPtr& sonicSource, double d2);
    bool ExecZByNumericalIntegration(Worker& thread, double z, const FieldPtr& sonicSource,
                                     double d2);

    // Writers of the shared results; each writes only while the run is still current.
    void CopyToBeamProfile(Worker& thread, const Kiv::Image::SimpleImageC& sonicSource);
    void ProfileToBeam(Worker& thread, int y);
    void ClearBeam(Worker& thread);

  private:
    bool ExecZBy(Propagation propagation, Worker& thread, double z, const FieldPtr& sonicSource,
                 double d2);

    const LiveParameters& params_;
    BeamState& results_;
};

} // namespace Kiv::Application
