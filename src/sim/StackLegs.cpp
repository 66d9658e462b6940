#include "sim/StackLegs.h"

#include <array>
#include <cmath>
#include <utility>

#include "beam/QuotedMetrics.h"
#include "companion/Fft.h"
#include "sim/Constants.h"
#include "sim/ElasticWaves.h"
#include "sim/GridPool.h"
#include "sim/MirrorQuarter.h"
#include "sim/SpecimenSpectra.h"

namespace Kiv::Application {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Refined::BandLimit;

struct SpecimenLegs::Shared
{
    Shared(const RunDescription& spec, const LegSettings& settings,
           std::vector<BandLimit::Leg> above)
        : spec(spec), settings(settings), grid(Refined::GridOf(spec.params)),
          pool(GridPool::Make(grid.n)), above(std::move(above))
    {}
    ~Shared() { pool->Close(); }

    // Amplitude attenuation per µm of an attenuation constant; 0 with attenuation off.
    double AttenuationPerUm(double alpha) const
    {
        return spec.Attenuates() ? spec.params.AttenuationPerUm(alpha) : 0;
    }
    // The legs of the path of wave w (0 longitudinal, 1 shear) down to the top of layer j: the
    // coupling fluid's, then each layer between by its wave of that kind (a fluid by its one).
    std::vector<BandLimit::Leg> LegsAbove(std::size_t j, int w) const
    {
        std::vector<BandLimit::Leg> legs = above;
        for (std::size_t i = 1; i < j; ++i) {
            const Layer& layer  = spec.media[i];
            const double lambda = w == 1 && layer.IsSolid() ? layer.lambdaShearUm : layer.lambdaUm;
            legs.push_back({layer.thicknessUm, 1 / (lambda * lambda)});
        }
        return legs;
    }

    const RunDescription spec;
    const LegSettings settings;
    const Refined::PaddedGrid grid;
    const std::shared_ptr<GridPool> pool;
    const std::vector<BandLimit::Leg> above;
    SpecimenSpectra spectra; // of every layer, made once at the first boundary
};

namespace {

using Shared = SpecimenLegs::Shared;

// One wave a leg shows.
struct Term
{
    int wave; // 0 longitudinal, 1 shear
    const RadialValues* down;
    const RadialValues* up; // none in the last layer
    double lambdaUm;
    double attenuationPerUm;
};

std::vector<Term> TermsOf(const Shared& s, std::size_t j, bool longitudinal, bool shear)
{
    const Layer& layer          = s.spec.media[j];
    const LayerWaveTable& waves = s.spectra.layers[j];
    std::vector<Term> terms;
    for (int w = 0; w < waves.waves; ++w) {
        if (!(w == 0 ? longitudinal : shear))
            continue;
        terms.push_back({w, &waves.down[w], waves.up[w].empty() ? nullptr : &waves.up[w],
                         w == 0 ? layer.lambdaUm : layer.lambdaShearUm,
                         s.AttenuationPerUm(w == 0 ? layer.alpha : layer.alphaShear)});
    }
    return terms;
}

// sum ← a + b.
void Add(const SimpleImageC& a, const SimpleImageC& b, SimpleImageC& sum)
{
    if (sum.Length() != a.Length())
        sum = SimpleImageC(a.Width(), a.Height());
    for (std::size_t k = 0; k < a.Length(); ++k)
        sum.Data()[k] = a.Data()[k] + b.Data()[k];
}

// t ← the transfer function over z µm times the spectrum of one of a term's waves (amplitudes).
void Fresh(const Shared& s, const Term& term, const RadialValues& amplitudes, double zUm,
           SimpleImageC& t)
{
    RadialValues h =
        RadialTransfer(s.spectra.slots, s.grid, term.lambdaUm, zUm, term.attenuationPerUm);
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] *= amplitudes[i];
    SpreadTimes(s.spectra.slots, h, s.spectra.arriving, t);
}

// out ← the root of the summed intensities of a and b, sample by sample.
void RootOfSummedIntensities(const SimpleImageC& a, const SimpleImageC& b, SimpleImageC& out)
{
    for (std::size_t k = 0; k < out.Length(); ++k) {
        const Complex u = a.Data()[k], v = b.Data()[k];
        out.Data()[k] = Complex(std::sqrt(u.real() * u.real() + u.imag() * u.imag() +
                                          v.real() * v.real() + v.imag() * v.imag()),
                                0);
    }
}

// The centre line of a field, as the profile reads it.
std::vector<double> CentreLine(const SimpleImageC& field)
{
    const int n = field.Width();
    std::vector<double> line(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x)
        line[x] = CentreMagnitude(field(n / 2, x), field(n / 2 - 1, x));
    return line;
}

// The leg of one layer below the coupling fluid.
class SpecimenLeg final : public LayerLeg
{
  public:
    SpecimenLeg(std::shared_ptr<const Shared> shared, std::size_t index)
        : s_(std::move(shared)), index_(index),
          terms_(TermsOf(*s_, index, s_->spec.params.wave != Wave::Shear,
                         s_->spec.params.wave != Wave::Longitudinal)),
          above_{s_->LegsAbove(index, 0), s_->LegsAbove(index, 1)},
          thicknessUm_(s_->spec.media[index].thicknessUm)
    {
        const double stride = s_->settings.strideUm;
        if (!(stride > 0))
            return;
        // An up-going wave grows on its way down the lane's depths: carried on only where no
        // step can overflow and a transfer function too small for a double is never carried
        // into one that counts (it grows by at most e^600 over a lane's carried depths).
        const double dk          = twoPi * s_->grid.Df();
        const double kappa       = dk * std::sqrt(2.0) * (s_->grid.n - 1);
        const RadialSlots& slots = s_->spectra.slots;
        for (const Term& t : terms_) {
            Steps steps{RadialTransfer(slots, s_->grid, t.lambdaUm, stride, t.attenuationPerUm),
                        {}};
            if (t.up &&
                (kappa + t.attenuationPerUm) * stride * SpecimenLegs::maxCarriedDepths < 600)
                steps.up = RadialTransfer(slots, s_->grid, t.lambdaUm, -stride, t.attenuationPerUm);
            steps_.push_back(std::move(steps));
        }
    }

    int MaxLanes() const override { return 2; }
    std::unique_ptr<LaneState> MakeLane() const override
    {
        return std::make_unique<Lane>(s_->grid, s_->settings.fftThreads);
    }
    bool Prepare(const RunStop& stop) const override
    {
        return Kiv::SignalProcess::AwaitPlans(s_->grid.n, s_->settings.fftThreads, false, true,
                                              stop.AsPoll());
    }

    DepthField FieldAt(double dz, LaneState& state, TransferKind transfer,
                       const RunStop&) const override
    {
        auto& lane     = static_cast<Lane&>(state);
        FieldPtr field = s_->pool->Take();
        std::array<Complex, 2> axis{};
        for (std::size_t i = 0; i < terms_.size(); ++i) {
            SimpleImageC& out = i == 0 ? *field : lane.second;
            axis[i]           = MakeTerm(i, dz, lane, transfer, out);
        }
        double axisHeight = std::abs(axis[0]);
        if (terms_.size() == 2) {
            RootOfSummedIntensities(*field, lane.second, *field);
            axisHeight = std::sqrt(std::norm(axis[0]) + std::norm(axis[1]));
        } else if (terms_.empty()) {
            std::fill_n(field->Data(), field->Length(), Complex(0, 0));
        }
        const Parameters& p = s_->spec.params;
        DepthField made{
            field, MirrorQuarter::Measure(*field, p.Get(Input::BeamRange), s_->spec.WidthUm())};
        const QuotedMetrics quoted =
            MeasureQuoted(*field, p.Get(Input::BeamRange), s_->spec.WidthUm(), axisHeight);
        made.measure.info.PeakMaximum(quoted.peakMaximum);
        made.measure.info.BeamWidth(quoted.beamWidthUm);
        return made;
    }

    std::optional<Crossing> Cross(const RunStop&) const override
    {
        Lane lane(s_->grid, s_->settings.fftThreads);
        Crossing crossing;
        crossing.arriving = FieldAt(thicknessUm_, lane, TransferKind::Fresh, NeverStop()).field;
        crossing.below    = std::make_unique<SpecimenLeg>(s_, index_ + 1);
        return crossing;
    }

  private:
    // Transfer functions over one stride, down and up (empty where the up-going wave is made
    // afresh at every depth).
    struct Steps
    {
        RadialValues down, up;
    };
    struct Lane final : LaneState
    {
        Lane(const Refined::PaddedGrid& grid, int threads) : windows(grid, threads) {}
        Refined::WindowMaker windows;
        // Each term's spectra times their transfer functions at the lane's last depth.
        std::array<SimpleImageC, 2> down, up;
        SimpleImageC sum, second;
    };

    // out ← the window of term i at dz below the layer's top; returns its height on the axis.
    Complex MakeTerm(std::size_t i, double dz, Lane& lane, TransferKind transfer,
                     SimpleImageC& out) const
    {
        const Term& t = terms_[i];
        if (out.Length() == 0)
            out = SimpleImageC(s_->grid.n, s_->grid.n);
        const BandLimit band(s_->grid, above_[t.wave], t.lambdaUm, dz);
        const bool carried       = transfer == TransferKind::Carried && !steps_.empty();
        const RadialSlots& slots = s_->spectra.slots;
        if (carried)
            MultiplyBy(slots, steps_[i].down, lane.down[i]);
        else
            Fresh(*s_, t, *t.down, dz, lane.down[i]);
        if (!t.up) {
            lane.windows.MakeWeighed(lane.down[i], &band, out);
            return lane.windows.LastAxis();
        }
        if (carried && !steps_[i].up.empty())
            MultiplyBy(slots, steps_[i].up, lane.up[i]);
        else
            Fresh(*s_, t, *t.up, thicknessUm_ - dz, lane.up[i]);
        Add(lane.down[i], lane.up[i], lane.sum);
        lane.windows.MakeWeighed(lane.sum, &band, out);
        return lane.windows.LastAxis();
    }

    const std::shared_ptr<const Shared> s_;
    const std::size_t index_;
    const std::vector<Term> terms_;
    const std::array<std::vector<BandLimit::Leg>, 2> above_; // each wave's legs to the top
    const double thicknessUm_;
    std::vector<Steps> steps_; // transfer functions over one stride, per term
};

} // namespace

SpecimenLegs::SpecimenLegs(const RunDescription& spec, int threads, const RunStop& stop)
    : spec_(spec), threads_(threads), stop_(stop)
{}

BelowFirstLayer SpecimenLegs::Below(const LegSettings& settings)
{
    return [this, settings](SimpleImageC arriving, std::vector<BandLimit::Leg> above) {
        auto shared = std::make_shared<Shared>(spec_, settings, std::move(above));
        const PlaneWaves::LayeredStack stack(PlaneWaves::WaveMediaOf(spec_.media, spec_.params));
        shared->spectra =
            SplitIntoLayers(stack, std::move(arriving), shared->grid, threads_, stop_.AsPoll());
        {
            std::lock_guard lock(mutex_);
            shared_ = shared;
        }
        return std::make_unique<SpecimenLeg>(std::move(shared), 1);
    };
}

std::optional<WaveProfiles> SpecimenLegs::ProfilesAt(double zUm) const
{
    std::shared_ptr<const Shared> s;
    {
        std::lock_guard lock(mutex_);
        s = shared_;
    }
    const std::size_t j = LayerAt(spec_.media, zUm);
    if (!s || j == 0)
        return std::nullopt;
    const double dz = zUm - LayerTopUm(spec_.media, j);
    const double h  = spec_.media[j].thicknessUm;
    Refined::WindowMaker windows(s->grid, s->settings.fftThreads);
    SimpleImageC down, up, sum, field(s->grid.n, s->grid.n);
    WaveProfiles profiles;
    for (int w = 0; w < 2; ++w) {
        std::vector<double>& line     = w == 0 ? profiles.longitudinal : profiles.shear;
        const std::vector<Term> terms = TermsOf(*s, j, w == 0, w == 1);
        if (terms.empty()) {
            line.assign(static_cast<std::size_t>(s->grid.n), 0.0);
            continue;
        }
        const Term& t = terms.front();
        const BandLimit band(s->grid, s->LegsAbove(j, w), t.lambdaUm, dz);
        Fresh(*s, t, *t.down, dz, down);
        if (t.up) {
            Fresh(*s, t, *t.up, h - dz, up);
            Add(down, up, sum);
            windows.MakeWeighed(sum, &band, field);
        } else {
            windows.MakeWeighed(down, &band, field);
        }
        line = CentreLine(field);
    }
    return profiles;
}

} // namespace Kiv::Application
