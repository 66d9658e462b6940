#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "run/DepthEngine.h"
#include "sim/Constants.h"
#include "sim/ElasticWaves.h"
#include "sim/LayeredStack.h"
#include "sim/Materials.h"
#include "sim/ModelSource.h"
#include "sim/RefinedModel.h"
#include "sim/StackLegs.h"

// Fields in the layers of a specimen: against the plane waves of every sample summed literally,
// against the refined model's own fluids, carried rows against fresh depths, and layers that
// are not there.
namespace Kiv::Application::Testing {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Refined::BandLimit;

// A cap of 20° over a 64-sample grid 10 µm apart, focused about 150 µm below the surface of a
// specimen under 300 µm of a fluid of λ = 15 µm (1500 m/s at 100 MHz), refined model.
Parameters SpecimenParams(std::vector<LayerDescription> specimen, Wave wave = Wave::Both)
{
    Parameters p     = Parameters::Defaults();
    p.model          = Model::Refined;
    p.fullPixelWidth = 64;
    p.Set(Input::FullWidth, 640);
    p.Set(Input::D, 320);
    p.Set(Flag::HalfAngle, true);
    p.Set(Input::HalfAngle, 20);
    p.Set(Input::Lambda1, 15);
    p.Set(Input::Z1, 300);
    p.specimen = std::move(specimen);
    p.wave     = wave;
    return p;
}

LayerDescription Material(std::string_view name, double thicknessUm)
{
    return LayerDescriptionOf(*MaterialByName(name), thicknessUm);
}

// A run as the worker body makes it (ModelSource and the depth engine): single depths, or the
// rows of a trace on the given lanes.
struct SpecimenRun
{
    explicit SpecimenRun(const Parameters& p, std::optional<TraceDepths> rows = std::nullopt,
                         int lanes = 1)
        : results(p.N(), rows ? rows->rows : 2), sink(worker, results), spec(RunDescription::Of(p)),
          source(spec, sink)
    {
        const auto first = [this](const LegSettings& s) { return source.FirstLeg(s); };
        if (rows)
            engine.emplace(spec, sink, first, *rows, lanes, 1);
        else
            engine.emplace(spec, sink, first, 1);
    }
    SimpleImageC FieldAt(double z)
    {
        engine->ExecZ(z);
        return *results.PropagatedSonic();
    }
    SimpleImageC RowAt(int r)
    {
        engine->ExecRow(r);
        return *results.PropagatedSonic();
    }

    ScriptedWorker worker;
    BeamState results;
    WorkerSink sink;
    RunDescription spec;
    ModelSource source;
    std::optional<DepthEngine> engine;
};

// The field at depth z of a specimen's layer taken literally: the source's spectrum carried
// through the coupling fluid, the stack solved at every sample's own κ, and each wave of the
// layer the sum of its plane waves, down-going from the layer's top and up-going from its
// bottom, with the vertical wavenumber its medium gives it; the part the parameters show.
SimpleImageC LiteralField(const Parameters& p, double z)
{
    const RunDescription spec   = RunDescription::Of(p);
    const Refined::PaddedGrid g = Refined::GridOf(p);
    const auto attenuation      = [&](double alpha) {
        return p.Get(Flag::Attenuation) ? p.AttenuationPerUm(alpha) : 0;
    };
    SimpleImageC arriving = *Refined::MakeSourceSpectrum(p, {});
    Refined::MultiplyInto(arriving,
                          Refined::Transfer(g, spec.media[0].lambdaUm, spec.media[0].thicknessUm,
                                            attenuation(spec.media[0].alpha)));
    const std::vector<PlaneWaves::WaveMedium> media = PlaneWaves::WaveMediaOf(spec.media, p);
    const PlaneWaves::LayeredStack stack(media);
    const std::size_t j = LayerAt(spec.media, z);
    const double dz = z - LayerTopUm(spec.media, j), h = spec.media[j].thicknessUm;
    std::array<std::optional<SimpleImageC>, 2> parts;
    for (int w = 0; w < (media[j].solid ? 2 : 1); ++w) {
        if (p.wave == (w == 0 ? Wave::Shear : Wave::Longitudinal))
            continue;
        // The phase of the path, in each solid that of the part's own wave.
        std::vector<BandLimit::Leg> above;
        for (std::size_t i = 0; i < j; ++i) {
            const Layer& layer = spec.media[i];
            above.push_back(
                {layer.thicknessUm,
                 std::pow(w == 1 && layer.IsSolid() ? layer.lambdaShearUm : layer.lambdaUm, -2)});
        }
        SimpleImageC s(g.n, g.n);
        for (int my = 0; my < g.n; ++my)
            for (int mx = 0; mx < g.n; ++mx) {
                const double kappa                 = twoPi * g.Df() * std::hypot(mx, my);
                const PlaneWaves::LayerWaves waves = stack.Solve(kappa).layers[j];
                const Complex kz                   = PlaneWaves::WavesAt(media[j], kappa).kz[w];
                const Complex i(0, 1);
                Complex sum = waves.down[w] * std::exp(i * kz * dz);
                if (j + 1 < media.size())
                    sum += waves.up[w] * std::exp(i * kz * (h - dz));
                s(my, mx) = arriving(my, mx) * sum;
            }
        const double lambda = w == 0 ? spec.media[j].lambdaUm : spec.media[j].lambdaShearUm;
        const BandLimit band(g, above, lambda, dz);
        parts[w] = Refined::Window(s, g, 1, nullptr, &band);
    }
    if (parts[0] && parts[1]) {
        SimpleImageC both(g.n, g.n);
        for (std::size_t k = 0; k < both.Length(); ++k)
            both.Data()[k] =
                std::hypot(std::abs(parts[0]->Data()[k]), std::abs(parts[1]->Data()[k]));
        return both;
    }
    return parts[0] ? *parts[0] : parts[1] ? *parts[1] : SimpleImageC(g.n, g.n);
}

struct LiteralCase
{
    std::string name;
    std::vector<LayerDescription> specimen;
    Wave wave;
    bool attenuation;
    std::vector<double> depths; // below the coupling fluid's bottom
    double frequencyMHz = 100;
};

void PrintTo(const LiteralCase& c, std::ostream* os)
{
    *os << c.name;
}

// An aluminium plate on steel, and a fluid layer on PMMA, each with up- and down-going waves
// in the layer between and a half-space below; every part shown, with and without loss.
std::vector<LiteralCase> LiteralCases()
{
    const std::vector<LayerDescription> plate{Material("aluminium", 120), Material("steel", 150)};
    LayerDescription lossy = Material("aluminium", 120);
    lossy.alphaL = 400, lossy.alphaS = 900;
    const LayerDescription oil{LayerKind::Fluid, 60, 1900, 0, 1260, 0, 0, ""};
    const std::vector<double> depths{40, 120, 200};
    // Eight layers tens of wavelengths thick at 200 MHz: beyond each critical angle their waves
    // die away by e^{-100} and more across a layer.
    const std::vector<LayerDescription> deep{Material("mould-compound", 300),
                                             Material("copper", 35),
                                             Material("silicon", 200),
                                             Material("pmma", 25),
                                             Material("gold", 2),
                                             Material("fused-silica", 500),
                                             Material("aluminium", 150),
                                             Material("steel", 100)};
    return {{"DeepStackAt200MHz", deep, Wave::Both, false, {150, 420, 1100, 1300}, 200},
            {"PlateBoth", plate, Wave::Both, false, depths},
            {"PlateLongitudinal", plate, Wave::Longitudinal, false, depths},
            {"PlateShear", plate, Wave::Shear, false, depths},
            {"LossyPlate", {lossy, Material("steel", 150)}, Wave::Both, true, depths},
            {"FluidOnPmma", {oil, Material("pmma", 150)}, Wave::Both, false, {30, 60, 120}},
            {"PmmaShear", {oil, Material("pmma", 150)}, Wave::Shear, false, {90}}};
}

class SpecimenLiteral : public testing::TestWithParam<LiteralCase>
{
};

// Each depth made afresh is the literal sum of its plane waves: the same arithmetic but for the
// order of the sums, the stack solved once per distinct κ, and the transfer functions' kz (a few
// 1e-15 measured; the bound leaves room for a coarser grid).
TEST_P(SpecimenLiteral, EachDepthIsTheSumOfItsPlaneWaves)
{
    const LiteralCase& c = GetParam();
    Parameters p         = SpecimenParams(c.specimen, c.wave);
    p.Set(Flag::Attenuation, c.attenuation);
    p.Set(Input::F, c.frequencyMHz);
    p.Set(Input::Lambda1, 1500 / c.frequencyMHz);
    SpecimenRun run(p);
    for (const double dz : c.depths) {
        SCOPED_TRACE(dz);
        const double z = p.Get(Input::Z1) + dz;
        EXPECT_LT(RelativeL2(run.FieldAt(z), LiteralField(p, z)), 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Specimen, SpecimenLiteral, testing::ValuesIn(LiteralCases()),
                         [](const auto& info) { return info.param.name; });

// The rows of a trace on two lanes carry each wave's transfer functions on from row to row, the
// up-going ones growing towards the layer's bottom: every row is the field of its depth made
// afresh, to the rounding of a few carried products (4e-16 measured).
TEST(SpecimenLegs, CarriedRowsAreTheFieldsOfFreshDepths)
{
    LayerDescription plate = Material("aluminium", 150);
    plate.alphaL = 400, plate.alphaS = 900;
    Parameters p = SpecimenParams({plate, Material("steel", 150)});
    p.Set(Flag::Attenuation, true);
    const TraceDepths depths = TraceDepths::Of(p.TotalDepth(), 121);
    ASSERT_EQ(depths.step, 5);
    SpecimenRun series(p, depths, 2), fresh(p);
    int checked = 0;
    for (int r = 0; r < depths.rows; ++r) {
        const SimpleImageC row = series.RowAt(r);
        if (depths.Depth(r) <= 300 || r % 7 != 0)
            continue;
        SCOPED_TRACE(r);
        EXPECT_LT(RelativeL2(row, fresh.FieldAt(depths.Depth(r))), 1e-13);
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

// A stack of the panel's two fluids, taken through the specimen's legs, is the refined model's
// own run: the boundary's coefficients agree to rounding (1e-15), the band limit and the
// window are the same (a few 1e-16 measured). Medium 2 lies on a pitch over half its
// wavelength, where the panel's run, too, carries it by the transfer function (on a finer one
// the panel's medium 2 is carried by the kernel from the window's field at the boundary).
TEST(SpecimenLegs, TwoFluidsAreThePanelsMedia)
{
    Parameters panel = SpecimenParams({}, Wave::Longitudinal);
    panel.Set(Input::Lambda2, 18);
    panel.Set(Input::R2, 2.4);
    panel.Set(Input::Z2, 200);
    Parameters stack         = panel;
    const double speed       = 18 * panel.Get(Input::F);
    stack.specimen           = {{LayerKind::Fluid, 200, speed, 0, 2.4e6 / speed, 0, 0, ""}};
    const TraceDepths depths = TraceDepths::Of(panel.TotalDepth(), 51);
    SpecimenRun panelRows(panel, depths, 2), stackRows(stack, depths, 2);
    int checked = 0;
    for (int r = 0; r < depths.rows; ++r) {
        const SimpleImageC expected = panelRows.RowAt(r), row = stackRows.RowAt(r);
        if (depths.Depth(r) <= 300)
            continue;
        SCOPED_TRACE(r);
        EXPECT_LT(RelativeL2(row, expected), 1e-12);
        ++checked;
    }
    EXPECT_EQ(checked, 20);
}

// A layer of no thickness, or a layer split in two, changes no field: their boundaries solve to
// nothing and their band-limit legs add nothing (rounding only).
TEST(SpecimenLegs, LayersThatAreNotThereChangeNothing)
{
    const std::vector<LayerDescription> plate{Material("aluminium", 120), Material("steel", 150)};
    const std::vector<std::vector<LayerDescription>> same{
        {Material("pmma", 0), Material("aluminium", 120), Material("steel", 150)},
        {Material("aluminium", 50), Material("aluminium", 70), Material("steel", 150)},
        {Material("aluminium", 120), Material("copper", 0), Material("steel", 150)},
    };
    SpecimenRun expected(SpecimenParams(plate));
    for (std::size_t i = 0; i < same.size(); ++i) {
        SpecimenRun run(SpecimenParams(same[i]));
        for (const double dz : {30.0, 60.0, 120.0, 200.0}) {
            SCOPED_TRACE(std::to_string(i) + " at " + std::to_string(dz));
            EXPECT_LT(RelativeL2(run.FieldAt(300 + dz), expected.FieldAt(300 + dz)), 1e-12);
        }
    }
}

// A solid whose shear speed is a thousandth of its longitudinal one is nearly a fluid. Its
// shear modulus μ only adds 2μκ² to the normal stress of the longitudinal wave, a relative
// 2·(cS/cL)²·sin² θL ≤ 6.5e-7 at the cap's 20° (θL = 34.8° in the solid): its longitudinal part
// is the fluid's field to that. The shear wave takes the share 4·(cS/cL)³·sin² θL·cos² θL
// ≤ 8.7e-10 of the energy (the shear stress balanced by ψ/φ = 2κ·kz/kS²), so its part stays
// below that share's root, 3e-5 of the field.
TEST(SpecimenLegs, NearlyFluidSolidIsTheFluid)
{
    const LayerDescription fluid{LayerKind::Fluid, 200, 2500, 0, 1200, 0, 0, ""};
    LayerDescription solid = fluid;
    solid.kind             = LayerKind::Solid;
    solid.speedS           = 2.5;
    const auto at          = [](const LayerDescription& layer, Wave wave) {
        return SpecimenRun(SpecimenParams({layer}, wave)).FieldAt(420);
    };
    const SimpleImageC expected = at(fluid, Wave::Longitudinal);
    EXPECT_LT(RelativeL2(at(solid, Wave::Longitudinal), expected), 6.5e-7);
    const SimpleImageC shear = at(solid, Wave::Shear);
    double shearNorm = 0, fluidNorm = 0;
    for (std::size_t k = 0; k < shear.Length(); ++k) {
        shearNorm += std::norm(shear.Data()[k]);
        fluidNorm += std::norm(expected.Data()[k]);
    }
    EXPECT_LT(std::sqrt(shearNorm / fluidNorm), 3e-5);
    EXPECT_GT(shearNorm, 0);
}

// A fluid layer has no shear wave: shown alone, its shear part is nothing at all.
TEST(SpecimenLegs, FluidLayerShowsNoShear)
{
    const LayerDescription oil{LayerKind::Fluid, 60, 1900, 0, 1260, 0, 0, ""};
    SpecimenRun run(SpecimenParams({oil, Material("pmma", 150)}, Wave::Shear));
    const SimpleImageC field = run.FieldAt(330);
    for (std::size_t k = 0; k < field.Length(); ++k)
        ASSERT_EQ(field.Data()[k], Complex(0, 0)) << k;
    EXPECT_GT(std::abs(run.FieldAt(400)(32, 32)), 0);
}

// After a run the centre lines of both parts at its last depth are those of the runs that show
// each part alone, and the coupling fluid has none.
TEST(SpecimenLegs, ProfilesOfBothPartsAreThoseOfEachPartAlone)
{
    const std::vector<LayerDescription> plate{Material("aluminium", 120), Material("steel", 150)};
    const double z = 300 + 80;
    SpecimenRun both(SpecimenParams(plate));
    both.FieldAt(z);
    const auto profiles = both.source.WaveProfilesAt(z);
    ASSERT_TRUE(profiles);
    for (const Wave wave : {Wave::Longitudinal, Wave::Shear}) {
        SpecimenRun alone(SpecimenParams(plate, wave));
        alone.FieldAt(z);
        const std::vector<double> expected = alone.results.ProfileCopy();
        const std::vector<double>& line =
            wave == Wave::Longitudinal ? profiles->longitudinal : profiles->shear;
        ASSERT_EQ(line.size(), expected.size());
        for (std::size_t x = 0; x < line.size(); ++x)
            EXPECT_NEAR(line[x], expected[x], 1e-12 * expected[line.size() / 2]) << x;
    }
    EXPECT_FALSE(both.source.WaveProfilesAt(200));
}

} // namespace
} // namespace Kiv::Application::Testing
