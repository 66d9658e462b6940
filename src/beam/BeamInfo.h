#pragma once

#include <limits>

namespace Kiv::Application {

// The three beam metrics of one field plane.
class BeamInfo
{
  public:
    struct Default
    {
        static constexpr double peakHeight        = 100;
        static constexpr double beamRadius        = 10;
        static constexpr double powerDensityRatio = 1;
    };

    BeamInfo() = default;
    BeamInfo(double peakHeight, double beamRadius, double powerDensityRatio)
        : peakHeight_(peakHeight), beamRadius_(beamRadius), powerDensityRatio_(powerDensityRatio)
    {}

    // Peak average on the source's amplitude scale (100 = source amplitude), in %.
    double PeakHeight() const { return peakHeight_; }
    void PeakHeight(double v) { peakHeight_ = v; }
    // Twice the largest right offset of a sample above the threshold, in µm.
    double BeamRadius() const { return beamRadius_; }
    void BeamRadius(double v) { beamRadius_ = v; }
    // Mean squared magnitude above the threshold over the source's (100²).
    double PowerDensityRatio() const { return powerDensityRatio_; }
    void PowerDensityRatio(double v) { powerDensityRatio_ = v; }

    // The quoted metrics, measured in every model; NaN until measured. The largest magnitude
    // near the axis, on the same scale as the peak height, in %.
    double PeakMaximum() const { return peakMaximum_; }
    void PeakMaximum(double v) { peakMaximum_ = v; }
    // Full width of the centre row at the beam range, interpolated between samples, in µm.
    double BeamWidth() const { return beamWidth_; }
    void BeamWidth(double v) { beamWidth_ = v; }

  private:
    double peakHeight_        = Default::peakHeight;
    double beamRadius_        = Default::beamRadius;
    double powerDensityRatio_ = Default::powerDensityRatio;
    double peakMaximum_       = std::numeric_limits<double>::quiet_NaN();
    double beamWidth_         = std::numeric_limits<double>::quiet_NaN();
};

} // namespace Kiv::Application
