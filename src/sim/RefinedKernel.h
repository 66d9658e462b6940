#pragma once

#include "companion/SimpleImage.h"
#include "sim/RefinedModel.h"

namespace Kiv::Application::Refined {

// Propagation through the source's own medium by the Rayleigh integral itself: the field at
// depth z is the linear convolution of the rim plane's normal velocity (×ρc) with the kernel
// −(i·kc/2π)·e^{i·kc·R}/R, R = sqrt(ρ² + z²), kc = k + i·a. Below a boundary, from the field
// that passed it into the window, the Rayleigh integral of a plane's pressure carries it on:
// the kernel z·(1 − i·kc·R)·e^{i·kc·R}/(2π·R³), whose spectrum is e^{i·kz·z}. Sampled at the pitch
// over the padded grid the kernel reaches every distance between a point of the source (within the
// aperture, a < W/2) and a point of the window, so the grid's periodic convolution is the linear
// one there: no neighbouring period 2W away adds to the window and no band limit cuts the steep
// waves. The transfer function's band limit falls short exactly there, in a narrow window or
// near grazing angles. The samples resolve the kernel's phase at every angle while the pitch
// is within half a wavelength; on a coarser grid the band-limited transfer function stays.
bool KernelResolves(const PaddedGrid& g, double lambdaUm);

// The source's spectrum without the obliquity k/kz of its plane waves: the spectrum of the rim
// plane's normal velocity, which the kernel carries down (MakeSourceSpectrum's factor undone).
Kiv::Image::SimpleImageC VelocitySpectrum(const Kiv::Image::SimpleImageC& sourceSpectrum,
                                          const PaddedGrid& g, double lambdaUm,
                                          double attenuationPerUm);

// The spectrum of a field that is the given window and nothing outside it.
Kiv::Image::SimpleImageC SpectrumOfWindow(const Kiv::Image::SimpleImageC& window,
                                          const PaddedGrid& g);

// What a kernel carries down: the normal velocity of the source's rim plane, or the pressure
// in the plane at a leg's top.
enum class KernelOf { Velocity, Pressure };

// Makes the kernel's spectrum over and over in the same 2N × 2N scratch grid.
class KernelTransfer
{
  public:
    KernelTransfer(const PaddedGrid& g, int threads);
    // out (N × N, its old samples do not matter) ← the spectrum of the kernel over zUm µm,
    // sampled at the pitch and summed over the padded grid (a Riemann sum times pitch²), at
    // the model's N × N frequencies.
    void Make(KernelOf kind, double zUm, double lambdaUm, double attenuationPerUm,
              Kiv::Image::SimpleImageC& out);

  private:
    PaddedGrid g_;
    int threads_;
    Kiv::Image::SimpleImageC work_;
};

} // namespace Kiv::Application::Refined
