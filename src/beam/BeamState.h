#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "companion/SimpleImage.h"

namespace Kiv::Application {

using FieldPtr = std::shared_ptr<Kiv::Image::SimpleImageC>;

// The centre line's magnitude in one column: |(a + b) / 2| of the samples a and b in the rows
// N/2 and N/2 − 1 beside the axis.
inline double CentreMagnitude(Kiv::Image::Complex a, Kiv::Image::Complex b)
{
    const double re = (a.real() + b.real()) / 2;
    const double im = (a.imag() + b.imag()) / 2;
    return std::sqrt(re * re + im * im);
}

// The results a run shares with the window: the centre-line profile and the trace image, each
// behind a lock of its own (never both held at once), the threshold of the last metrics and
// the last field computed.
class BeamState
{
  public:
    BeamState() = default;
    BeamState(int n, int h) { Reallocate(n, h); }

    // Window thread, while no run is in progress: a new zero profile of n samples and a new
    // zero trace image n × h; the old image is released before this returns.
    void Reallocate(int n, int h);
    void AllocateBeam(int h); // keeps the profile

    // Centre-line magnitudes |(a + b) / 2| of rows N/2 and N/2 − 1, under the profile lock.
    // The grid must be N × N for the profile's N.
    void CopyToBeamProfile(const Kiv::Image::SimpleImageC& sonicSource);
    // Stores magnitudes of an observation line (already magnitudes) under the profile lock.
    void StoreProfile(const std::vector<double>& magnitudes);
    // Copies the profile into row y (0 ≤ y < H) of the trace image, under the trace lock.
    void ProfileToBeam(int y);
    // Zeroes the trace image under the trace lock.
    void ClearBeam();

    // The largest value of the profile and of the trace image, each read under its own lock;
    // 0 when nothing is above 0.
    double LargestValue() const;

    int ProfileLength() const; // N; fixed while a run is in progress
    int BeamHeight() const;    // H, the number of rows of the trace image; fixed likewise
    std::vector<double> ProfileCopy() const;
    Kiv::Image::SimpleImage BeamCopy() const;

    std::mutex& ProfileLock() const { return profileMutex_; }
    std::mutex& TraceLock() const { return traceMutex_; }
    // Hold the matching lock while reading these from another thread than the writer's.
    const std::vector<double>& beamProfile() const { return beamProfile_; }
    const Kiv::Image::SimpleImage& beam() const { return beam_; }

    std::atomic<double> powerThreshold{0.0};

    // The centre lines of the longitudinal and shear parts of the last field, when it lies in
    // a specimen's layer below the coupling fluid; both empty otherwise. Under the profile lock.
    struct WaveLines
    {
        std::vector<double> longitudinal, shear;
    };
    void StoreWaveLines(WaveLines lines);
    WaveLines WaveLinesCopy() const;

    // The last field computed; written by a run, read by the window only when no run is active.
    FieldPtr PropagatedSonic() const;
    void SetPropagatedSonic(FieldPtr field);

  private:
    mutable std::mutex profileMutex_;
    mutable std::mutex traceMutex_;
    mutable std::mutex fieldMutex_;
    std::vector<double> beamProfile_;
    WaveLines waveLines_;
    Kiv::Image::SimpleImage beam_;
    FieldPtr propagatedSonic_;
};

} // namespace Kiv::Application
