#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "companion/SimpleImage.h"
#include "sim/Materials.h"
#include "sim/Parameters.h"
#include "sim/RunSink.h"

namespace Kiv::Application::Echo {

using Kiv::Image::Complex;

// The transducer as its echo sees it: a flat disc or a bowl of aperture radius a, vibrating
// uniformly as the refined model's source does; the same surface receives.
struct Lens
{
    double apertureUm = 0;
    std::optional<double> halfAngleRad; // a bowl of this half-angle; none: a flat disc

    // From the rim plane down to the bowl's centre of curvature; 0 for a disc.
    double FocalDistanceUm() const;
    // Height of the bowl's apex above its rim plane; 0 for a disc.
    double SagUm() const;
};

// The lens of the parameters: aperture D/2, a bowl when the half-angle is checked.
Lens LensOf(const Parameters& p);

// The lens over a specimen at one frequency: the coupling fluid's wavenumber k + i·a (rad/µm)
// and the specimen's plane-wave reflection coefficient seen from the fluid, R(κ). R turns
// sharply where a wave below turns evanescent (kinksRad, angles in the fluid) and around the
// angles of leaky surface waves (narrowRad); the quadrature places its panels by them.
struct Scene
{
    Lens lens;
    Complex k;
    std::function<Complex(double kappa)> reflection;
    std::vector<double> kinksRad;
    std::vector<double> narrowRad;
};

// The same lens over a perfect reflector, R = 1: its own response.
Scene MirrorOf(const Scene& scene);

// The scene of a stack of layers (the coupling fluid first) at f MHz, each layer attenuating by
// its constants when attenuation is on. The coupling fluid's thickness plays no part.
Scene SceneOf(const Lens& lens, const std::vector<LayerDescription>& layers, double frequencyMHz,
              bool attenuation);

// The lens's side of the received signal V at one frequency, over the plane waves that
// propagate in the coupling fluid, κ = k·sin θ for θ in [0, π/2] by composite Gauss–Legendre.
// By reciprocity V is the integral over the rim plane of the returning pressure times the normal
// velocity the lens sends: ∫ (k/kz)·S(κ)²·R(κ)·e^{2i·kz·z} κ dκ, S the source integral
// (Refined::SourceIntegral), divided by the power the lens radiates, k²·∫ |S|² sin θ dθ, so that
// a reflector that sent every radiated plane wave back in phase would give V = 1. Each node holds
// its θ, κ, 2i·kz and weight·(k/kz)·S²·κ·dκ/dθ over that power. Evanescent waves are left out: they
// carry no power to the specimen and, a few wavelengths below the rim plane, no signal back.
struct LensTerms
{
    std::vector<double> theta;
    std::vector<double> kappa;
    std::vector<Complex> twoIKz;
    std::vector<Complex> term;
};

// The terms for 0 ≤ z ≤ zMaxUm: panels short enough for the phase of the whole integrand at
// zMaxUm, split at the scene's kinks and finer around its narrow angles; nodes per oscillation
// scale with density (1: the product's choice). Filled on two threads; throws RunStopped when
// stop asks for it.
LensTerms MakeLensTerms(const Scene& scene, double zMaxUm, RunStop* stop = nullptr,
                        double density = 1);

// V over the scene's reflector: V(z) = Σ_j term_j·R(κ_j)·e^{2i·kz_j·z}, R from a table
// (ReflectionTable) where the nodes are many.
class EchoSum
{
  public:
    EchoSum(const LensTerms& lens, const Scene& scene, RunStop* stop = nullptr);

    Complex At(double zUm) const;
    // V at z0 + i·dz for i = 0 … count − 1.
    std::vector<Complex> Along(double z0Um, double dzUm, int count) const;
    std::size_t Size() const { return term_.size(); }

  private:
    std::vector<Complex> twoIKz_;
    std::vector<Complex> term_;
};

// V(z) of the lens over the stack at the parameters' frequency, for count positions from zFrom to
// zTo (µm) evenly spaced, with the lens's own response over a perfect reflector beside it.
struct VzCurve
{
    std::vector<double> zUm;
    std::vector<Complex> v;
    std::vector<Complex> mirror;
    Complex normalReflection; // R at normal incidence
};
VzCurve ComputeVz(const Parameters& p, const std::vector<LayerDescription>& layers, double zFromUm,
                  double zToUm, int count, RunStop* stop = nullptr);

} // namespace Kiv::Application::Echo
