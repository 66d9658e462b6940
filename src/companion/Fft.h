#pragma once

#include <functional>
#include <optional>
#include <string>

#include "companion/SimpleImage.h"

namespace Kiv::SignalProcess {

// Unshifted 2-D DFT of a square power-of-two grid: element (0, 0) is zero frequency.
// Fft2D leaves g unchanged; IFft2D carries the 1/N² so that the two are mutual inverses.
Kiv::Image::SimpleImageC Fft2D(const Kiv::Image::SimpleImageC& g);
Kiv::Image::SimpleImageC IFft2D(Kiv::Image::SimpleImageC g);
inline Kiv::Image::SimpleImageC FourierTransform(const Kiv::Image::SimpleImageC& g)
{
    return Fft2D(g);
}

// In-place forms for kernels that own their buffer; Fft2DInPlace does not normalise,
// IFft2DInPlace does.
void Fft2DInPlace(Kiv::Image::SimpleImageC& g);
void IFft2DInPlace(Kiv::Image::SimpleImageC& g);
// Unnormalised inverse, for callers that fold the 1/N² into a factor of their own.
void IFft2DUnscaledInPlace(Kiv::Image::SimpleImageC& g);

// Threads used by each transform from now on; 0 means one per core (the default).
void SetFftThreads(int threads);
int FftThreads();

// Makes (or finds) the plans for size n now, so the first transform of a run does not plan.
void PrepareFft(int n);

// The same transforms on plans of a fixed thread count, whatever SetFftThreads chose: for
// kernels that run several transforms side by side, each on a thread of its own.
void Fft2DInPlace(Kiv::Image::SimpleImageC& g, int threads);
void IFft2DUnscaledInPlace(Kiv::Image::SimpleImageC& g, int threads);
void PrepareFft(int n, int threads);

// Unnormalised inverse of a grid even in both axes, g(N − j, i) = g(j, i) = g(j, N − i), at
// about half the cost: reads the rows 0 … N/2 only and leaves the result, even in both axes
// too, in the columns 0 … N/2 of every row; the columns beyond are scratch, for the caller to
// fill with their mirror images. Plans of `threads` threads (0: one per core), made on first
// use or by PrepareEvenFft.
void IFft2DEvenUnscaledInPlace(Kiv::Image::SimpleImageC& g, int threads);
void PrepareEvenFft(int n, int threads);

// FFTW's record of the plans made in this process, as text; nothing while a plan is being made
// (this never waits for the planner).
std::optional<std::string> ExportFftWisdom();
// Adds a record made by ExportFftWisdom; false when FFTW refuses the text.
bool ImportFftWisdom(const std::string& wisdom);
// The FFT library's version, as it names itself.
std::string FftLibraryVersion();

// Makes the plans of size n × n on `threads` threads that the named directions need, on a
// thread of its own, and waits for them while asking stopRequested every 10 ms: measuring a
// plan takes up to a second and cannot be interrupted. False when a stop came first; the plans
// are then finished in the background and serve a later call. Returns at once for plans already
// awaited in this process.
bool AwaitPlans(int n, int threads, bool forward, bool inverse,
                const std::function<bool()>& stopRequested);
// Starts AwaitPlans for both directions and returns at once, not waiting for the plans.
void PlanInBackground(int n, int threads);
// The same for the plans of IFft2DEvenUnscaledInPlace (PrepareEvenFft, awaited).
bool AwaitEvenPlans(int n, int threads, const std::function<bool()>& stopRequested);

} // namespace Kiv::SignalProcess
