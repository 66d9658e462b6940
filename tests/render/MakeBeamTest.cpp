#include "beam/render/MakeBeam.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

using namespace Kiv::Application;

namespace {

constexpr int n           = 16;
constexpr int traceHeight = 20;
constexpr int viewHeight  = 249; // with Z1 = 3000, Z2 = 300 the boundary lies on row 226

const QColor black(0, 0, 0);
const QColor orange(255, 165, 0);
const QColor yellow(255, 255, 0);

// Trace row t filled by rowValue(t, x), through the same calls a run makes.
template <class F> void FillTrace(BeamState& state, F rowValue)
{
    for (int t = 0; t < state.beam().Height(); ++t) {
        std::vector<double> row(n);
        for (int x = 0; x < n; ++x)
            row[x] = rowValue(t, x);
        state.StoreProfile(row);
        state.ProfileToBeam(t);
    }
}

BeamViewInputs Inputs()
{
    BeamViewInputs view;
    view.height         = viewHeight;
    view.lowerThreshold = 0;
    view.upperThreshold = 200;
    view.z1Um           = 3000;
    view.z2Um           = 300;
    return view;
}

QColor At(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

std::vector<int> ColumnsOf(const QImage& image, int y, const QColor& colour)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (At(image, x, y) == colour)
            columns.push_back(x);
    return columns;
}

bool RowHas(const QImage& image, int y, const QColor& colour)
{
    return !ColumnsOf(image, y, colour).empty();
}

void ExpectDotted(const QImage& image, int y, const QColor& colour)
{
    SCOPED_TRACE("dotted row " + std::to_string(y));
    for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(At(image, x, y) == colour, x % 2 == 0) << "column " << x;
}

} // namespace

TEST(MakeBeam, GreyLevelsRunFromLowerToUpperThresholdAndTruncate)
{
    struct Case
    {
        double value;
        int grey;
    };
    // 255 · 0.5 = 127.5 and 255 · 0.25 = 63.75 both truncate.
    const Case cases[] = {{-5, 0},      {0, 0},     {50, 63},  {100, 127},
                          {199.9, 254}, {200, 255}, {1e6, 255}};
    BeamState state(n, traceHeight);
    FillTrace(state, [&](int, int x) { return x < int(std::size(cases)) ? cases[x].value : 0; });
    auto view            = Inputs();
    view.showBeamProfile = false;
    const QImage image   = MakeBeam(view, state);
    for (int x = 0; x < int(std::size(cases)); ++x) {
        SCOPED_TRACE("value " + std::to_string(cases[x].value));
        for (int y : {6, 100, viewHeight - 1})
            EXPECT_EQ(At(image, x, y), QColor(cases[x].grey, cases[x].grey, cases[x].grey));
    }
    for (int y = 0; y < transducerHeight; ++y)
        EXPECT_TRUE(ColumnsOf(image, y, black).size() == n) << "transducer row " << y;
}

TEST(MakeBeam, ImageRowsWalkDownTheTraceRowsFromTheSurface)
{
    BeamState state(n, traceHeight);
    FillTrace(state, [](int t, int) { return 13.0 * t; }); // grey 13·t with TU = 255
    auto view             = Inputs();
    view.upperThreshold   = 255;
    view.showBeamProfile  = false;
    const QImage image    = MakeBeam(view, state);
    const auto traceRowAt = [&](int y) { return qRed(image.pixel(1, y)) / 13; };
    EXPECT_EQ(traceRowAt(transducerHeight), 0);
    EXPECT_EQ(traceRowAt(viewHeight - 1), traceHeight - 1);
    std::vector<bool> seen(traceHeight);
    for (int y = transducerHeight; y < viewHeight; ++y) {
        const int t = traceRowAt(y);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, traceHeight);
        if (y > transducerHeight) {
            EXPECT_GE(t, traceRowAt(y - 1)) << "row " << y;
        }
        seen[t] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), traceHeight);
}

TEST(MakeBeam, SurfaceAndBoundaryLinesAreDottedOrange)
{
    struct Case
    {
        int h;
        double z1, z2;
        int boundaryRow;
    };
    const Case cases[] = {{249, 3000, 300, 226}, {100, 1000, 1000, 52}, {50, 10, 0.001, 49}};
    for (const auto& c : cases) {
        SCOPED_TRACE("h " + std::to_string(c.h));
        BeamState state(n, traceHeight);
        FillTrace(state, [](int, int) { return 100.0; });
        auto view            = Inputs();
        view.height          = c.h;
        view.z1Um            = c.z1;
        view.z2Um            = c.z2;
        view.showBeamProfile = false;
        const QImage image   = MakeBeam(view, state);
        ExpectDotted(image, transducerHeight, orange);
        ExpectDotted(image, c.boundaryRow, orange);
        for (int y = 0; y < c.h; ++y)
            if (y != transducerHeight && y != c.boundaryRow) {
                EXPECT_FALSE(RowHas(image, y, orange)) << "row " << y;
            }
    }
}

TEST(MakeBeam, ShowBoxesHideImageAndCurveButKeepTheirLines)
{
    BeamState state(n, traceHeight);
    FillTrace(state, [](int, int) { return 150.0; });
    state.StoreProfile(std::vector<double>(n, 100.0)); // curve on row 124
    auto view           = Inputs();
    view.isHalfWidth    = true;
    view.powerThreshold = 50; // row 186

    view.showSonicBeam = false;
    QImage image       = MakeBeam(view, state);
    for (int y = 0; y < viewHeight; ++y) {
        const auto blacks = ColumnsOf(image, y, black).size();
        if (y == transducerHeight || y == 226 || y == 186) {
            EXPECT_EQ(blacks, n / 2) << "dotted row " << y;
        } else if (y == 124) {
            EXPECT_EQ(ColumnsOf(image, y, yellow).size(), std::size_t(n));
        } else {
            EXPECT_EQ(blacks, std::size_t(n)) << "row " << y;
        }
    }

    view.showSonicBeam   = true;
    view.showBeamProfile = false;
    image                = MakeBeam(view, state);
    for (int y = 0; y < viewHeight; ++y)
        EXPECT_FALSE(RowHas(image, y, yellow)) << "row " << y;
}

TEST(MakeBeam, ProfileCurveRowsSpanTheWholeHeight)
{
    struct Case
    {
        double amplitude;
        int row;
    };
    const Case cases[] = {{100, 124}, {200, 0}, {0, 248}, {50, 186}};
    for (const auto& c : cases) {
        SCOPED_TRACE("amplitude " + std::to_string(c.amplitude));
        BeamState state(n, traceHeight);
        state.StoreProfile(std::vector<double>(n, c.amplitude));
        const QImage image = MakeBeam(Inputs(), state);
        std::vector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(ColumnsOf(image, c.row, yellow), all);
        for (int y = 0; y < viewHeight; ++y)
            if (y != c.row) {
                EXPECT_FALSE(RowHas(image, y, yellow)) << "row " << y;
            }
    }
}

TEST(MakeBeam, ProfileSampleStandsOnItsOwnColumn)
{
    for (int spike : {0, 1, 7, n - 1}) {
        SCOPED_TRACE("spike at sample " + std::to_string(spike));
        BeamState state(n, traceHeight);
        std::vector<double> profile(n, 0.0);
        profile[spike] = 200; // row 0
        state.StoreProfile(profile);
        const QImage image = MakeBeam(Inputs(), state);
        EXPECT_EQ(ColumnsOf(image, 0, yellow), std::vector<int>{spike});
    }
}

TEST(MakeBeam, ProfileFarOutsideTheWindowIsClippedNotWrapped)
{
    BeamState state(n, traceHeight);
    std::vector<double> profile(n, 100.0);
    profile[4] = 1e300; // far above the top: a steep segment up and back
    profile[9] = -1e300;
    state.StoreProfile(profile);
    const QImage image = MakeBeam(Inputs(), state);
    EXPECT_EQ(At(image, 2, 124), yellow);
    EXPECT_EQ(At(image, 12, 124), yellow);
    EXPECT_EQ(image.size(), QSize(n, viewHeight));
}

TEST(MakeBeam, HalfWidthLineNeedsBothFlags)
{
    struct Case
    {
        bool isHalfWidth, showBeamProfile, drawn;
    };
    const Case cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.isHalfWidth) + std::to_string(c.showBeamProfile));
        BeamState state(n, traceHeight);
        auto view            = Inputs();
        view.isHalfWidth     = c.isHalfWidth;
        view.showBeamProfile = c.showBeamProfile;
        view.powerThreshold  = 50;
        const QImage image   = MakeBeam(view, state);
        if (c.drawn) {
            ExpectDotted(image, 186, yellow);
        } else {
            EXPECT_FALSE(RowHas(image, 186, yellow));
        }
    }
}

TEST(MakeBeam, ImageIsTraceWidthWhateverTheViewHeight)
{
    for (int width : {8, 16}) {
        for (int h : {1, 5, 6, 249, 1000}) {
            SCOPED_TRACE(std::to_string(width) + " × " + std::to_string(h));
            BeamState state(width, traceHeight);
            auto view          = Inputs();
            view.height        = h;
            view.isHalfWidth   = true;
            const QImage image = MakeBeam(view, state);
            EXPECT_EQ(image.size(), QSize(width, h));
            EXPECT_EQ(image.format(), QImage::Format_BGR888);
        }
    }
    BeamState state(n, traceHeight);
    auto view   = Inputs();
    view.height = 0;
    EXPECT_TRUE(MakeBeam(view, state).isNull());
}
