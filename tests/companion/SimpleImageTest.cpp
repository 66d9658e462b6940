#include "companion/SimpleImage.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

using namespace Kiv::Image;

namespace {
template <class G> bool IsAligned(const G& g)
{
    return reinterpret_cast<std::uintptr_t>(g.Data()) % 64 == 0;
}
} // namespace

TEST(SimpleImage, NewGridsAreZeroFilledAlignedAndRowMajor)
{
    for (const PixelSize size : {PixelSize{16, 16}, PixelSize{7, 3}, PixelSize{1, 1000}}) {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        SimpleImageC c(size);
        SimpleImage r(size);
        EXPECT_EQ(c.Size(), size);
        EXPECT_EQ(r.Length(), std::size_t(size.Width) * size.Height);
        EXPECT_TRUE(IsAligned(c));
        EXPECT_TRUE(IsAligned(r));
        for (std::size_t i = 0; i < c.Length(); ++i) {
            ASSERT_EQ(c.Data()[i], Complex(0, 0));
            ASSERT_EQ(r.Data()[i], 0.0);
        }
        // Element (y, x) is Data()[y·width + x], and Data() is the same array on every call.
        c(size.Height - 1, 0) = Complex(1, 2);
        EXPECT_EQ(c.Data()[std::size_t(size.Height - 1) * size.Width], Complex(1, 2));
        EXPECT_EQ(c.Data(), c.Data());
    }
}

TEST(SimpleImage, CopiesAreDeepAndMovesLeaveAnEmptyGrid)
{
    SimpleImageC a(8, 8);
    a(2, 3) = Complex(5, -1);

    SimpleImageC copy(a);
    EXPECT_EQ(copy, a);
    EXPECT_NE(copy.Data(), a.Data());
    EXPECT_TRUE(IsAligned(copy));
    copy(2, 3) = 0;
    EXPECT_EQ(a(2, 3), Complex(5, -1));
    EXPECT_NE(copy, a);

    SimpleImageC assigned(2, 2);
    assigned = a;
    EXPECT_EQ(assigned, a);
    EXPECT_NE(assigned.Data(), a.Data());

    const Complex* buffer = a.Data();
    SimpleImageC moved(std::move(a));
    EXPECT_EQ(moved.Data(), buffer); // no copy
    // The moved-from grid is a valid empty grid: copying and comparing it must be safe.
    EXPECT_EQ(a.Size(), (PixelSize{0, 0}));
    EXPECT_EQ(a.Length(), 0u);
    const SimpleImageC fromEmpty(a);
    EXPECT_EQ(fromEmpty, SimpleImageC());

    SimpleImageC target(4, 4);
    target = std::move(moved);
    EXPECT_EQ(target(2, 3), Complex(5, -1));
    EXPECT_EQ(moved.Length(), 0u);
}

TEST(SimpleImage, RejectsNegativeSizes)
{
    EXPECT_THROW(SimpleImage(-1, 4), std::invalid_argument);
    EXPECT_THROW(SimpleImageC(4, -1), std::invalid_argument);
}
