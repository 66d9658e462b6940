#include "sim/MirrorQuarter.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "beam/Metrics.h"
#include "oracle/LiteralPropagate.h"
#include "sim/DepthKernels.h"

namespace Kiv::Application {
namespace {

using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;
using Testing::MirroredRandom;
using Testing::RelativeL2;
using Testing::SimFixture;

// The quarter spectrum of g times the transfer quadrant over z, as Field takes them.
SimpleImageC Product(const MirrorQuarter& quarter, const SimpleImageC& g, double lambda, double z,
                     double widthUm)
{
    SimpleImageC product = DepthKernels::MakeTransferQuadrant(g.Width(), lambda, z, widthUm);
    DepthKernels::MultiplyBy(product, quarter.Spectrum(g, 1));
    return product;
}

// The quarter path gives the literal propagator's field, every sample of it, within a few
// roundings: flat discs and random complex fields, to and beyond the spectrum's cut-off, at
// depths from a fraction of a wavelength to far beyond the grid.
TEST(MirrorQuarter, FieldMatchesTheLiteralPropagator)
{
    struct Case
    {
        int n;
        bool flat;
        double lambda, z;
    };
    const Case cases[] = {
        {4, false, 15, 100},     {8, true, 15, 2},       {32, false, 15, 1},
        {32, true, 40, 3000},    {64, false, 40, 250.5}, {64, false, 15, 30000},
        {256, true, 15, 1234.5}, {256, false, 40, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + (c.flat ? " flat" : " random") + " lambda " +
                     std::to_string(c.lambda) + " z " + std::to_string(c.z));
        SimFixture f(c.n);
        double d2 = 0;
        const auto source =
            c.flat ? f.sim.MakeTransducerSonic(d2) : MirroredRandom(c.n, c.n / 3.0, 5);
        ASSERT_TRUE(MirrorQuarter::IsSymmetric(*source));
        const MirrorQuarter quarter(c.n);
        MirrorQuarter::Scratch scratch(c.n);
        SimpleImageC field(c.n, c.n);
        const double w = f.params.Get(Input::FullWidth);
        quarter.Field(Product(quarter, *source, c.lambda, c.z, w), scratch, field, 1);
        const auto literal = Oracle::LiteralPropagate(f.sim, c.lambda, c.z, d2, source, 0);
        EXPECT_LT(RelativeL2(field, *literal), 1e-13);
        EXPECT_TRUE(MirrorQuarter::IsSymmetric(field));
    }
}

// The check looks at every sample's bits: one changed mirror sample, in either axis, or a zero
// of the other sign, and the grid is not taken as symmetric. Symmetry under x ↔ y is not needed.
TEST(MirrorQuarter, SymmetryIsCheckedBitForBit)
{
    const int n     = 16;
    const auto base = MirroredRandom(n, 100, 3);
    EXPECT_TRUE(MirrorQuarter::IsSymmetric(*base));
    struct Change
    {
        int y, x;
        Complex value;
    };
    const Change changes[] = {
        {0, 0, Complex(std::nextafter((*base)(0, 0).real(), 9.0), (*base)(0, 0).imag())},
        {n - 1, 3,
         Complex((*base)(n - 1, 3).real(), std::nextafter((*base)(n - 1, 3).imag(), 9.0))},
        {5, n - 1, Complex(0, 0)},
        {7, 8, Complex(std::numeric_limits<double>::quiet_NaN(), 0)},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(std::to_string(change.y) + ", " + std::to_string(change.x));
        SimpleImageC g        = *base;
        g(change.y, change.x) = change.value;
        EXPECT_FALSE(MirrorQuarter::IsSymmetric(g));
    }
    SimpleImageC zeros(n, n);
    EXPECT_TRUE(MirrorQuarter::IsSymmetric(zeros));
    zeros(2, 3) = Complex(-0.0, 0.0);
    EXPECT_FALSE(MirrorQuarter::IsSymmetric(zeros));
}

// A grid mirrored about one axis alone is not taken as symmetric, whichever axis: its left half
// (mirrored top–bottom only) or its top half (left–right only) scaled.
TEST(MirrorQuarter, SymmetryIsCheckedAboutBothAxes)
{
    const int n     = 16;
    const auto base = MirroredRandom(n, 100, 3);
    for (const bool leftHalf : {true, false}) {
        SCOPED_TRACE(leftHalf ? "symmetric top-bottom only" : "symmetric left-right only");
        SimpleImageC g = *base;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if ((leftHalf ? x : y) < n / 2)
                    g(y, x) *= Complex(0.5, 1);
        EXPECT_FALSE(MirrorQuarter::IsSymmetric(g));
    }
}

// The metrics from a quarter are those of the whole grid: peak and beam radius to the bit, the
// power density summed in another order. Beam ranges from a narrow top to the whole field; an
// all-zero field lets every sample reach its zero threshold.
TEST(MirrorQuarter, MeasureMatchesTheWholeGrid)
{
    SimFixture f(64);
    double d2       = 0;
    const auto flat = f.sim.MakeTransducerSonic(d2);
    const MirrorQuarter quarterPath(64);
    MirrorQuarter::Scratch scratch(64);
    const auto field = std::make_shared<SimpleImageC>(64, 64);
    quarterPath.Field(Product(quarterPath, *flat, 15, 2000, 6000), scratch, *field, 1);
    const auto random = MirroredRandom(64, 20, 11);
    SimpleImageC zeros(64, 64);
    const auto same = [](const BeamMeasure& a, const BeamMeasure& b) {
        EXPECT_EQ(a.threshold, b.threshold);
        EXPECT_EQ(a.info.PeakHeight(), b.info.PeakHeight());
        EXPECT_EQ(a.info.BeamRadius(), b.info.BeamRadius());
        EXPECT_NEAR(a.info.PowerDensityRatio(), b.info.PowerDensityRatio(),
                    1e-13 * b.info.PowerDensityRatio());
        // The quoted metrics read the same samples on either path (NaN where both have none).
        const auto sameBits = [](double x, double y) { return x == y || (x != x && y != y); };
        EXPECT_TRUE(sameBits(a.info.PeakMaximum(), b.info.PeakMaximum()));
        EXPECT_TRUE(sameBits(a.info.BeamWidth(), b.info.BeamWidth()));
    };
    const SimpleImageC* grids[] = {flat.get(), field.get(), random.get(), &zeros};
    for (const double range : {-0.5, -6.0, -30.0}) {
        SCOPED_TRACE(range);
        for (const SimpleImageC* g : grids)
            same(MirrorQuarter::Measure(*g, range, 6000), MeasureBeam(*g, range, 6000));
        // The field as Field left it, measured from the quarter still in the scratch.
        same(quarterPath.Measure(scratch, *field, range, 6000), MeasureBeam(*field, range, 6000));
    }
}

} // namespace
} // namespace Kiv::Application
