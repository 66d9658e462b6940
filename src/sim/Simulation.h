#pragma once

#include <functional>
#include <optional>

#include "beam/BeamInfo.h"
#include "beam/BeamState.h"
#include "beam/Metrics.h"
#include "companion/SimpleImage.h"
#include "sim/Geometry.h"
#include "sim/Media.h"
#include "sim/Parameters.h"
#include "sim/WorkerMessage.h"

namespace Kiv::Application {

// A source field in the rim plane with its aperture radius d2 in pixels.
struct Source
{
    FieldPtr field;
    double d2 = 0;
};

// The field operations of the window, built over the live parameters (read at the moment each
// operation runs) and the shared result state. Grids are handed around as FieldPtr so that a
// propagation over z = 0 can hand back the very grid it was given.
class Simulation
{
  public:
    static constexpr double initialAmplitude = 100.0;

    Simulation(const LiveParameters& params, BeamState& results)
        : params_(params), results_(results)
    {}

    const LiveParameters& Params() const { return params_; }
    BeamState& Results() { return results_; }

    // Amplitude attenuation per µm: ((alpha·f)·f)·1e-9, f read now.
    double CalcAttenuationCoefficient(double alpha) const;

    // Flat disc source: 100 inside the aperture radius d2 (pixels), 0 outside.
    Source MakeFlatSource() const;
    // Spherical cap by height levels, or by direct integration; none when stopped.
    std::optional<Source> MakeCapByLevels(Worker& thread);
    std::optional<Source> MakeCapByIntegration(Worker& thread);

    // The same sources in the form of the window's operations: d2 set (also when stopped), and
    // null with stopped set when a stop was seen.
    FieldPtr MakeTransducerSonic(double& d2) const;
    FieldPtr MakeCurvatureTransducerSonic(Worker& thread, bool& stopped, double& d2);
    FieldPtr MakeCurvatureTransducerSonicByNumericalIntegration(Worker& thread, bool& stopped,
                                                                double& d2);

    // Angular-spectrum propagation over z µm; z = 0 returns sonicSource itself. d2 is unused.
    // stopPoll, when given, lets a long computation end early once a stop is requested; the
    // caller then discards the result.
    FieldPtr Propagate(double lambda, double z, double d2, const FieldPtr& sonicSource,
                       double alpha, const Kiv::Common::KivWorkerBase* stopPoll = nullptr) const;
    // Rayleigh–Sommerfeld integration over z µm of the sources within d2 pixels of the axis.
    FieldPtr
    PropagateByNumericalIntegration(double lambda, double z, double d2, const FieldPtr& sonicSource,
                                    double alpha,
                                    const Kiv::Common::KivWorkerBase* stopPoll = nullptr) const;

    // Multiplies by the amplitude transmission factor 2·sqrt(R1·R2)/(R1 + R2).
    void TransmitBorder(Kiv::Image::SimpleImageC& sonicSource) const;
    // The same from one layer into the next.
    static void TransmitBoundary(Kiv::Image::SimpleImageC& sonicSource, const Layer& from,
                                 const Layer& to);
    // Cuts the grid to the critical-angle circle when it fits the grid, and returns the cut;
    // the grid is left alone when no critical angle exists or the circle does not fit.
    ConeCut CutToCriticalCone(Kiv::Image::SimpleImageC& sonicSource) const;
    // The cut at the given boundary of the media (0: between the first two layers): the cone
    // drawn from the aperture's rim at that boundary's critical angle down to its depth.
    ConeCut CutToCriticalCone(Kiv::Image::SimpleImageC& sonicSource, const Media& media,
                              std::size_t boundary) const;
    // The field entering the layer below a boundary from the field arriving there, as a new
    // grid: the transmission factor while attenuation is on, then the critical-cone cut, whose
    // d2 the next leg takes.
    Source CrossBoundary(const Kiv::Image::SimpleImageC& arriving, const Media& media,
                         std::size_t boundary) const;
    // The same with d2 (pixels, always written): false when the cone does not fit.
    bool LimitByCriticalAngle(Kiv::Image::SimpleImageC& sonicSource, double& d2) const;

    // How a depth operation propagates its legs.
    enum class Propagation { AngularSpectrum, NumericalIntegration };
    // Field at depth z through the given media, leg by leg, metrics sent, profile stored. True
    // when stopped.
    bool ExecZThrough(const Media& media, Propagation propagation, Worker& thread, double z,
                      const FieldPtr& sonicSource, double d2);
    // The same through the media of the parameters, by either propagator.
    bool ExecZ(Worker& thread, double z, const FieldPtr& sonicSource, double d2);
    bool ExecZByNumericalIntegration(Worker& thread, double z, const FieldPtr& sonicSource,
                                     double d2);

    // The steps of a depth operation after its propagation: PublishLeg stores a leg's field as
    // propagatedSonic; ReportDepth computes the metrics of the field at depth, sends them and
    // stores its profile, true when the run was stopped before the metrics could be stored.
    void PublishLeg(Worker& thread, const FieldPtr& propagated);
    bool ReportDepth(Worker& thread, const FieldPtr& propagated);
    // The same with the field's metrics already measured, by a kernel that knows its shape.
    bool ReportDepth(Worker& thread, const FieldPtr& propagated, const BeamMeasure& measure);

    // Writers of the shared results; each writes only while the run is still current.
    void CopyToBeamProfile(Worker& thread, const Kiv::Image::SimpleImageC& sonicSource);
    void ProfileToBeam(Worker& thread, int y);
    void ClearBeam(Worker& thread);

  private:
    // A source's field, or null with stopped set when there is none.
    static FieldPtr FieldOrStop(const std::optional<Source>& source, bool& stopped);

    const LiveParameters& params_;
    BeamState& results_;
};

} // namespace Kiv::Application
