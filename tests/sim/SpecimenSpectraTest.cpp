#include "sim/SpecimenSpectra.h"

#include <cmath>

#include <gtest/gtest.h>

#include "sim/RefinedModel.h"

using namespace Kiv::Application;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImageC;

namespace {

// A transfer function kept once per radial frequency and spread over the samples is the one
// made at every sample, bit for bit: the grouping must never change what a depth computes.
// Rows: propagating and evanescent parts, attenuation, a path upwards (z < 0, the up-going
// waves' steps), and grids of even and odd size.
struct TransferCase
{
    const char* name;
    int n;
    double widthUm, lambdaUm, zUm, attenuationPerUm;
};

class RadialTransferTest : public testing::TestWithParam<TransferCase>
{
};

TEST_P(RadialTransferTest, SpreadEqualsThePerSampleTransfer)
{
    const TransferCase& c = GetParam();
    const Refined::PaddedGrid grid{c.n, c.widthUm};
    const RadialSlots slots(grid.n);
    for (std::size_t k = 0; k < slots.slot.size(); ++k) {
        const std::uint32_t x = k % grid.n, y = k / grid.n;
        ASSERT_EQ(slots.sums[slots.slot[k]], x * x + y * y);
    }
    SimpleImageC ones(grid.n, grid.n);
    std::fill_n(ones.Data(), ones.Length(), Complex(1, 0));
    SimpleImageC spread;
    SpreadTimes(slots, RadialTransfer(slots, grid, c.lambdaUm, c.zUm, c.attenuationPerUm), ones,
                spread);
    const SimpleImageC h = Refined::Transfer(grid, c.lambdaUm, c.zUm, c.attenuationPerUm);
    for (std::size_t k = 0; k < h.Length(); ++k)
        ASSERT_EQ(spread.Data()[k], h.Data()[k]) << "sample " << k;

    SimpleImageC carried = ones;
    MultiplyBy(slots, RadialTransfer(slots, grid, c.lambdaUm, c.zUm, c.attenuationPerUm), carried);
    EXPECT_TRUE(carried == spread);
}

INSTANTIATE_TEST_SUITE_P(Specimen, RadialTransferTest,
                         testing::Values(TransferCase{"Propagating", 16, 200, 15, 300, 0},
                                         TransferCase{"MostlyEvanescent", 32, 60, 40, 25, 0},
                                         TransferCase{"Attenuated", 17, 300, 6.42, 120, 0.004},
                                         TransferCase{"Upwards", 24, 150, 30.4, -35, 0.001}),
                         [](const testing::TestParamInfo<TransferCase>& info) {
                             return info.param.name;
                         });

} // namespace
