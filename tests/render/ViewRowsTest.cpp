#include "beam/render/ViewRows.h"

#include <gtest/gtest.h>

using namespace Kiv::Application;

namespace {

// Depth 0 lies on the surface row below the bar and the total depth on the last row; between
// them a depth goes to the nearest row, a half row away from the surface.
TEST(ViewRowOfDepth, SpansTheViewBelowTheTransducerBar)
{
    const struct
    {
        const char* name;
        double zUm, totalUm;
        int h, row;
    } cases[] = {
        {"surface", 0, 3300, 249, 5},
        {"bottom", 3300, 3300, 249, 248},
        {"boundary of the defaults", 3000, 3300, 249, 226}, // 243 · 3000 / 3300 = 220.9
        {"half way, whole row", 500, 1000, 106, 55},
        {"half way, half a row", 500, 1000, 105, 55}, // 49.5 rounds away from the surface
        {"below the bottom", 2000, 1000, 50, 93},     // not clamped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewRowOfDepth(c.zUm, c.h, c.totalUm), c.row);
    }
}

} // namespace
