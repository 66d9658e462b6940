#include "sim/Echo.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "companion/KivException.h"
#include "companion/SideBySide.h"
#include "sim/Constants.h"
#include "sim/ElasticWaves.h"
#include "sim/GaussLegendre.h"
#include "sim/LayeredStack.h"
#include "sim/RefinedModel.h"
#include "sim/Reflectance.h"
#include "sim/ReflectionTable.h"

namespace Kiv::Application::Echo {

namespace {

constexpr double degree = pi / 180;
// The widest panel anywhere, and the widest within narrowSpan of a leaky surface wave's angle:
// R turns by 2π there over a few tenths of a degree for a light solid under water, less for a
// heavy one.
constexpr double widestPanel = 0.25 * degree;
constexpr double narrowPanel = 0.02 * degree;
// Positions between two exact phases in EchoSum::Along; the rotation in between drifts by
// about 1e-16 per step.
constexpr int phaseAnchor = 64;
// A table's samples, split intervals included, come to about three times its base.
constexpr std::size_t tableGain = 4;

struct Nodes
{
    std::vector<double> theta;
    std::vector<double> weight;
};

// Composite Gauss–Legendre over [0, π/2], split at every cut, each stretch in equal panels no
// wider than its width: narrow near a narrow angle, else wide.
Nodes PanelNodes(double wide, double narrow, const std::vector<double>& kinks,
                 const std::vector<double>& narrowAngles)
{
    const std::vector<double> cuts = AngleCuts(kinks, narrowAngles);
    Nodes nodes;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const double lo = cuts[c], hi = cuts[c + 1];
        const bool near   = NearNarrow((lo + hi) / 2, narrowAngles);
        const int panels  = static_cast<int>(std::ceil((hi - lo) / (near ? narrow : wide)));
        const double half = (hi - lo) / panels / 2;
        for (int panel = 0; panel < panels; ++panel) {
            const double centre = lo + (2 * panel + 1) * half;
            for (int i = 0; i < 2 * gaussHalf; ++i) {
                const int g = i < gaussHalf ? gaussHalf - 1 - i : i - gaussHalf;
                nodes.theta.push_back(centre + (i < gaussHalf ? -1 : 1) * gaussNode[g] * half);
                nodes.weight.push_back(gaussWeight[g] * half);
            }
        }
    }
    return nodes;
}

// The angle in a fluid of wavenumber k at which a wave of wavenumber kWave turns evanescent;
// none when the wave is no faster.
void AddCritical(std::vector<double>& angles, double k, double kWave)
{
    if (kWave > 0 && kWave < k)
        angles.push_back(std::asin(kWave / k));
}

} // namespace

double Lens::FocalDistanceUm() const
{
    return halfAngleRad ? apertureUm / std::tan(*halfAngleRad) : 0;
}

double Lens::SagUm() const
{
    return halfAngleRad ? apertureUm / std::sin(*halfAngleRad) - FocalDistanceUm() : 0;
}

Lens LensOf(const Parameters& p)
{
    Lens lens{p.Get(Input::D) / 2, std::nullopt};
    if (p.Get(Flag::HalfAngle))
        lens.halfAngleRad = p.Get(Input::HalfAngle) * degree;
    return lens;
}

Scene SceneOf(const Lens& lens, const std::vector<LayerDescription>& layers, double frequencyMHz,
              bool attenuation)
{
    Parameters at = Parameters::Defaults();
    at.Set(Input::F, frequencyMHz);
    at.Set(Flag::Attenuation, attenuation);
    const Media media = MediaOf(layers, frequencyMHz);
    auto stack =
        std::make_shared<const PlaneWaves::LayeredStack>(PlaneWaves::WaveMediaOf(media, at));
    Scene scene;
    scene.lens       = lens;
    scene.k          = stack->Media().front().kL;
    scene.reflection = [stack](double kappa) { return stack->Reflection(kappa); };
    const double k   = scene.k.real();
    for (std::size_t i = 1; i < media.size(); ++i) {
        const Layer& layer = media[i];
        AddCritical(scene.kinksRad, k, twoPi / layer.lambdaUm);
        if (!layer.IsSolid())
            continue;
        AddCritical(scene.kinksRad, k, twoPi / layer.lambdaShearUm);
        const double ratio = PlaneWaves::RayleighRatio(layer.lambdaShearUm / layer.lambdaUm);
        AddCritical(scene.narrowRad, k, twoPi / (layer.lambdaShearUm * ratio));
    }
    return scene;
}

Scene MirrorOf(const Scene& scene)
{
    return {scene.lens, scene.k, [](double) { return Complex(1, 0); }, {}, {}};
}

LensTerms MakeLensTerms(const Scene& scene, double zMaxUm, RunStop* stop, double density)
{
    const double k = scene.k.real(), loss = scene.k.imag();
    const Lens& lens = scene.lens;
    // Over θ the source integral's phase turns at most at k·(f + a + sag) (its stationary point
    // at the focus, the rim's and the apex's edge waves), and e^{2i·kz·z} at 2k·z; their
    // products at 2k·(max(z, f) + a + sag). A panel takes 1.5 turns of that.
    const double rate =
        2 * k * (std::max(zMaxUm, lens.FocalDistanceUm()) + lens.apertureUm + lens.SagUm());
    const Nodes nodes   = PanelNodes(std::min(3 * pi / rate, widestPanel) / density,
                                     narrowPanel / density, scene.kinksRad, scene.narrowRad);
    const std::size_t n = nodes.theta.size();
    LensTerms terms{nodes.theta, std::vector<double>(n), std::vector<Complex>(n),
                    std::vector<Complex>(n)};
    std::vector<double> power(n);
    // A bowl's source integral takes hundreds of steps per node: two threads share the nodes.
    Kiv::Common::SideBySide helper;
    helper.RunBoth([&](int part) {
        for (std::size_t j = part; j < n && !StopSeen(stop); j += 2) {
            const double sinT = std::sin(nodes.theta[j]), cosT = std::cos(nodes.theta[j]);
            const double kappa = k * sinT;
            const Complex kz   = Refined::Kz(kappa * kappa, k, loss);
            const Complex s =
                Refined::SourceIntegral(kappa, k, lens.apertureUm, lens.halfAngleRad, loss);
            terms.kappa[j]  = kappa;
            terms.twoIKz[j] = Complex(0, 2) * kz;
            terms.term[j]   = nodes.weight[j] * (scene.k / kz) * s * s * (kappa * k * cosT);
            power[j]        = nodes.weight[j] * k * k * sinT * std::norm(s);
        }
    });
    if (stop)
        stop->Check();
    double radiated = 0;
    for (double w : power)
        radiated += w;
    for (Complex& t : terms.term)
        t /= radiated;
    return terms;
}

EchoSum::EchoSum(const LensTerms& lens, const Scene& scene, RunStop* stop)
    : twoIKz_(lens.twoIKz), term_(lens.term)
{
    const std::size_t n = term_.size();
    // A table of R pays when the nodes outnumber its samples several times over; a stack whose
    // R needs more samples than half the nodes is asked at every node.
    if (n > tableGain * ReflectionTable::BaseSamples(scene.kinksRad, scene.narrowRad)) {
        const ReflectionTable table(scene.reflection, scene.k.real(), scene.kinksRad,
                                    scene.narrowRad, n / 2, stop);
        if (table.Complete()) {
            for (std::size_t j = 0; j < n; ++j)
                term_[j] *= table.At(lens.theta[j]);
            return;
        }
    }
    Kiv::Common::SideBySide helper;
    helper.RunBoth([&](int part) {
        for (std::size_t j = part; j < n && !StopSeen(stop); j += 2)
            term_[j] *= scene.reflection(lens.kappa[j]);
    });
    if (stop)
        stop->Check();
}

Complex EchoSum::At(double zUm) const
{
    Complex sum(0, 0);
    for (std::size_t j = 0; j < term_.size(); ++j)
        sum += term_[j] * std::exp(twoIKz_[j] * zUm);
    return sum;
}

std::vector<Complex> EchoSum::Along(double z0Um, double dzUm, int count) const
{
    const std::size_t n = term_.size();
    std::vector<Complex> out(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<Complex> phase(n), step(n);
    for (std::size_t j = 0; j < n; ++j)
        step[j] = std::exp(twoIKz_[j] * dzUm);
    for (int i = 0; i < count; ++i) {
        if (i % phaseAnchor == 0)
            for (std::size_t j = 0; j < n; ++j)
                phase[j] = term_[j] * std::exp(twoIKz_[j] * (z0Um + i * dzUm));
        Complex sum(0, 0);
        for (std::size_t j = 0; j < n; ++j) {
            sum += phase[j];
            phase[j] *= step[j];
        }
        out[i] = sum;
    }
    return out;
}

VzCurve ComputeVz(const Parameters& p, const std::vector<LayerDescription>& layers, double zFromUm,
                  double zToUm, int count, RunStop* stop)
{
    if (!(zFromUm >= 0 && zToUm > zFromUm && count >= 2))
        throw Kiv::Common::KivException(
            "0:V(z) needs at least two positions from a distance of 0 or more up to a larger one.");
    const Scene scene    = SceneOf(LensOf(p), layers, p.Get(Input::F), p.Get(Flag::Attenuation));
    const LensTerms lens = MakeLensTerms(scene, zToUm, stop);
    const double dz      = (zToUm - zFromUm) / (count - 1);
    VzCurve curve;
    for (int i = 0; i < count; ++i)
        curve.zUm.push_back(zFromUm + i * dz);
    curve.v                = EchoSum(lens, scene, stop).Along(zFromUm, dz, count);
    curve.mirror           = EchoSum(lens, MirrorOf(scene)).Along(zFromUm, dz, count);
    curve.normalReflection = scene.reflection(0);
    return curve;
}

} // namespace Kiv::Application::Echo
