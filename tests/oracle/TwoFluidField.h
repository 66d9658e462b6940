#pragma once

#include <optional>
#include <vector>

#include "companion/SimpleImage.h"

namespace Kiv::Application::Oracle {

// One lossless fluid: its wavelength and impedance ρ·c.
struct Fluid
{
    double lambdaUm;
    double impedance;
};

// The field of a disc or a spherical bowl of rim radius a (vibrating uniformly with ρ·c·u = 100
// in a rigid baffle, in the upper fluid) at zUm below the rim plane, through a plane boundary
// boundaryUm below it into the lower fluid: the plane-wave (Hankel) integral
// p(ρ) = (1/2π)·∫ P(κ)·J0(κρ)·κ dκ over every radial wavenumber, each plane wave passed by its
// own transmission coefficient t = 2·sqrt(Z1·Z2)·cos θ1/(Z2·cos θ1 + Z1·cos θ2) (the quantity is
// p/sqrt(Z)), with P(κ) = 100·(k1/kz1)·2π·S(κ)·t·e^{i·kz1·boundary}·e^{i·kz2·(z − boundary)}.
// S is the source's own spectrum in its rim plane: a²·J1(κa)/(κa), or for the bowl
// R²·∫ sin φ·J0(κ·R sin φ)·e^{i·kz1·R(cos φ − cos θ)} dφ. Above the boundary (z ≤ boundary)
// there is no t and one fluid. Nothing here is sampled on a grid: the integral is summed by
// composite 16-point Gauss–Legendre over the stretches between the wavenumbers where a kz
// vanishes, each stretch in a variable that smooths those branch points (sin, sin², cosh),
// with a panel for each π of phase across it and the evanescent tail cut at e^{−36}.
// Made for one depth and every ρ up to maxRhoUm; `panelScale` multiplies the panels (2: the
// convergence check).
class TwoFluidField
{
  public:
    TwoFluidField(double radiusUm, std::optional<double> halfAngleRad, Fluid upper, Fluid lower,
                  double boundaryUm, double zUm, double maxRhoUm, double panelScale = 1);
    Kiv::Image::Complex At(double rhoUm) const;

  private:
    std::vector<double> kappa_;               // nodes
    std::vector<Kiv::Image::Complex> weight_; // P(κ)·κ·dκ/2π at each node
};

} // namespace Kiv::Application::Oracle
