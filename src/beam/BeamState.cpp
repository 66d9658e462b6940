#include "beam/BeamState.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kiv::Application {

using Kiv::Image::SimpleImage;
using Kiv::Image::SimpleImageC;

void BeamState::Reallocate(int n, int h)
{
    {
        std::lock_guard lock(profileMutex_);
        beamProfile_.assign(n, 0.0);
    }
    AllocateBeam(h);
}

void BeamState::AllocateBeam(int h)
{
    int n;
    {
        std::lock_guard lock(profileMutex_);
        n = static_cast<int>(beamProfile_.size());
    }
    SimpleImage fresh(n, h);
    std::lock_guard lock(traceMutex_);
    // Move-assignment frees the previous image here, so two large images never stay alive.
    beam_ = std::move(fresh);
}

void BeamState::CopyToBeamProfile(const SimpleImageC& sonicSource)
{
    const int n = sonicSource.Width();
    const int r = n / 2;
    std::lock_guard lock(profileMutex_);
    // A grid of another size would write past the profile or leave part of it stale.
    if (n != static_cast<int>(beamProfile_.size()) || sonicSource.Height() != n)
        throw std::invalid_argument("the field grid does not match the beam profile's size");
    for (int x = 0; x < n; ++x)
        beamProfile_[x] = CentreMagnitude(sonicSource(r, x), sonicSource(r - 1, x));
}

void BeamState::StoreProfile(const std::vector<double>& magnitudes)
{
    std::lock_guard lock(profileMutex_);
    for (std::size_t i = 0; i < beamProfile_.size() && i < magnitudes.size(); ++i)
        beamProfile_[i] = magnitudes[i];
}

void BeamState::ProfileToBeam(int y)
{
    // The profile's only writer during a trace is the worker calling this, so it is read
    // without the profile lock.
    std::lock_guard lock(traceMutex_);
    const int n = beam_.Width();
    if (y < 0 || y >= beam_.Height())
        throw std::out_of_range("trace row outside the trace image");
    double* row = beam_.Data() + std::size_t(y) * n;
    for (int x = 0; x < n; ++x)
        row[x] = beamProfile_[x];
}

void BeamState::ClearBeam()
{
    std::lock_guard lock(traceMutex_);
    std::fill_n(beam_.Data(), beam_.Length(), 0.0);
}

double BeamState::LargestValue() const
{
    double largest = 0;
    {
        std::lock_guard lock(profileMutex_);
        for (const double v : beamProfile_)
            largest = std::max(largest, v);
    }
    std::lock_guard lock(traceMutex_);
    for (std::size_t k = 0; k < beam_.Length(); ++k)
        largest = std::max(largest, beam_.Data()[k]);
    return largest;
}

int BeamState::ProfileLength() const
{
    std::lock_guard lock(profileMutex_);
    return static_cast<int>(beamProfile_.size());
}

std::vector<double> BeamState::ProfileCopy() const
{
    std::lock_guard lock(profileMutex_);
    return beamProfile_;
}

int BeamState::BeamHeight() const
{
    std::lock_guard lock(traceMutex_);
    return beam_.Height();
}

SimpleImage BeamState::BeamCopy() const
{
    std::lock_guard lock(traceMutex_);
    return beam_;
}

void BeamState::StoreWaveLines(WaveLines lines)
{
    std::lock_guard lock(profileMutex_);
    waveLines_ = std::move(lines);
}

BeamState::WaveLines BeamState::WaveLinesCopy() const
{
    std::lock_guard lock(profileMutex_);
    return waveLines_;
}

FieldPtr BeamState::PropagatedSonic() const
{
    std::lock_guard lock(fieldMutex_);
    return propagatedSonic_;
}

void BeamState::SetPropagatedSonic(FieldPtr field)
{
    std::lock_guard lock(fieldMutex_);
    propagatedSonic_ = std::move(field);
}

} // namespace Kiv::Application
