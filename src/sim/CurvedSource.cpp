#include "sim/CurvedSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "companion/Algorithm.h"
#include "companion/Range.h"
#include "companion/SideBySide.h"
#include "sim/CapLevels.h"
#include "sim/CapLevelsAttenuated.h"
#include "sim/Constants.h"
#include "sim/LevelSteps.h"
#include "sim/Media.h"
#include "sim/Propagators.h"
#include "sim/Sources.h"

namespace Kiv::Application {

using Kiv::Common::Range;
using Kiv::Image::Complex;
using Kiv::Image::SimpleImage;
using Kiv::Image::SimpleImageC;
namespace Algorithm = Kiv::Common::Algorithm;

CapHeights MakeCapHeights(const Parameters& prm, const RunStop* stop)
{
    const int n            = prm.N();
    const double p         = prm.P();
    const double c         = prm.C();
    const double halfAngle = (pi * prm.Get(Input::HalfAngle)) / 180;
    const double radius    = (prm.Get(Input::D) / 2.0) / std::sin(halfAngle);
    const double radius2   = radius * radius;
    const double centreCos = radius * std::cos(halfAngle);
    const Range quadrant(0, n / 2 - 1);

    CapHeights cap{SimpleImage(n, n), std::vector<double>(std::size_t(n / 2) * (n / 2)), 0};
    double* table = cap.table.Data();
    for (int y = 0; y < n; ++y) {
        if (StopSeen(stop))
            return {};
        for (int x = 0; x < n; ++x) {
            // Difference first, then the pitch: mirror samples get exactly opposite offsets and
            // so bit-identical heights, which the level lookup relies on.
            const double dx  = (x - c) * p;
            const double dy  = (y - c) * p;
            const double rho = std::sqrt(dx * dx + dy * dy);
            const double q   = radius2 - rho * rho;
            double h         = -1;
            if (q >= 0)
                h = std::sqrt(q) - centreCos;
            table[std::size_t(y) * n + x] = h;
            if (h >= 0 && quadrant.Contains(y) && quadrant.Contains(x))
                cap.collected[cap.count++] = h;
        }
    }
    return cap;
}

std::vector<double> FormHeightLevels(std::vector<double>& collected, int count, const RunStop* stop)
{
    // The sort of at most (N/2)² heights takes some tens of milliseconds at N = 1024: a poll
    // on either side of it is soon enough.
    if (StopSeen(stop))
        return {};
    Algorithm::QuickSort(collected, 0, count - 1);
    if (StopSeen(stop))
        return {};
    std::vector<double> levels;
    for (int i = 0; i < count; ++i)
        if (levels.empty() || collected[i] != levels.back())
            levels.push_back(collected[i]);
    return levels;
}

LevelMap MakeLevelMap(const SimpleImage& heights, const std::vector<double>& levels, double d2,
                      const RunStop* stop)
{
    const int n     = heights.Width();
    const double c  = (n - 1) / 2.0;
    const int count = static_cast<int>(levels.size());

    LevelMap map(n, n);
    for (int row = 0; row < n; ++row) {
        if (StopSeen(stop))
            return {};
        const double* h     = heights.Data() + std::size_t(row) * n;
        std::int32_t* entry = map.Data() + std::size_t(row) * n;
        for (int column = 0; column < n; ++column) {
            entry[column] = -1;
            if (h[column] < 0 || count == 0)
                continue;
            const double r = std::sqrt((column - c) * (column - c) + (row - c) * (row - c));
            if (r > d2)
                continue;
            // The levels are distinct and ascending, and a height matches its level exactly:
            // a binary search finds it whatever the spacing (a walk from an even-spacing guess
            // took up to a second at N = 1024 on a steep cap).
            const auto at = std::lower_bound(levels.begin(), levels.end(), h[column]);
            if (at == levels.end() || *at != h[column])
                throw std::logic_error("a cap height is missing from its levels");
            entry[column] = static_cast<std::int32_t>(at - levels.begin());
        }
    }
    return map;
}

LevelSamples QuadrantSamplesByLevel(const LevelMap& map, int levelCount)
{
    const int h = map.Width() / 2;
    LevelSamples samples;
    samples.start.assign(levelCount + 1, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
            if (map(y, x) >= 0)
                ++samples.start[map(y, x) + 1];
    for (int l = 0; l < levelCount; ++l)
        samples.start[l + 1] += samples.start[l];
    samples.a.resize(samples.start[levelCount]);
    samples.b.resize(samples.start[levelCount]);
    std::vector<int> next(samples.start.begin(), samples.start.end() - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
            if (const int l = map(y, x); l >= 0) {
                samples.a[next[l]] = h - 1 - x;
                samples.b[next[l]] = h - 1 - y;
                ++next[l];
            }
    return samples;
}

void AddLevelSamples(SimpleImageC& field, const LevelMap& map, int level)
{
    for (std::size_t k = 0; k < map.Length(); ++k)
        if (map.Data()[k] == level)
            field.Data()[k] += initialAmplitude;
}

namespace {

// Levels propagated one by one and added in space: the route for one or two levels without
// attenuation, where the summed route's tables would cost as much as the levels.
FieldPtr AddLevelsOneByOne(const Parameters& prm, RunSink& sink, const std::vector<double>& levels,
                           const LevelMap& map)
{
    // The cap radiates into the first medium.
    const Layer medium      = MediaOf(prm).front();
    const int n             = prm.N();
    const int count         = static_cast<int>(levels.size());
    auto accumulator        = std::make_shared<SimpleImageC>(n, n);
    auto levelSource        = std::make_shared<SimpleImageC>(n, n);
    const std::size_t total = std::size_t(n) * n;
    for (int l = 0; l < count; ++l) {
        Complex* source           = levelSource->Data();
        const std::int32_t* entry = map.Data();
        for (std::size_t k = 0; k < total; ++k)
            source[k] = entry[k] == l ? Complex(initialAmplitude, 0) : Complex(0, 0);

        // A level at height 0 comes back as the level source itself; dropping this reference
        // then leaves the level source alive for the next level.
        FieldPtr propagated = PropagateAngularSpectrum(prm, medium.lambdaUm, levels[l], levelSource,
                                                       medium.alpha, &sink);
        if (propagated) {
            Complex* sum        = accumulator->Data();
            const Complex* part = propagated->Data();
            for (std::size_t k = 0; k < total; ++k)
                sum[k] += part[k];
        }
        propagated.reset();

        sink.Check();
        sink.StoreProfile(*accumulator);
        sink.Send(StepDone{l + 1});
    }
    return accumulator;
}

// Levels summed in the spectrum, two at a time (one per core), with one inverse transform at
// the end. The profile of each partial sum comes from its centre row, kept as the running sum
// of the levels' own rows; after the last level it comes from the finished field, as returned.
// A level at height 0 is its own source: added in space, exactly.
FieldPtr SumLevelsInSpectrum(const Parameters& prm, RunSink& sink,
                             const std::vector<double>& levels, const LevelMap& map)
{
    const int n     = prm.N();
    const int half  = n / 2;
    const int count = static_cast<int>(levels.size());
    // No attenuation on this route: the wavelength of the first medium is all it needs.
    const CapLevelSum sum(n, prm.Get(Input::FullWidth), MediaOf(prm).front().lambdaUm, map, count);
    CapLevelSum::Part parts[2] = {sum.MakePart(), sum.MakePart()};
    std::vector<double> rowRe(half), rowIm(half), magnitudes(n);
    Kiv::Common::SideBySide helper;

    LevelSteps steps;
    steps.count    = count;
    steps.lanes    = 2;
    steps.addLevel = [&](int part, int l) {
        if (levels[l] != 0)
            sum.AddLevel(l, levels[l], parts[part]);
        return true;
    };
    steps.addRow = [&](int part, int l) {
        for (int i = 0; i < half; ++i) {
            if (levels[l] != 0) {
                rowRe[i] += parts[part].rowRe[i];
                rowIm[i] += parts[part].rowIm[i];
            } else if (map(half, half + i) == l) {
                rowRe[i] += initialAmplitude;
            }
        }
    };
    steps.rowMagnitudes = [&]() -> const std::vector<double>& {
        // |(a + b)/2| of the two centre rows, which are mirror images here.
        for (int i = 0; i < half; ++i) {
            const double re      = (rowRe[i] + rowRe[i]) / 2;
            const double im      = (rowIm[i] + rowIm[i]) / 2;
            magnitudes[half + i] = magnitudes[half - 1 - i] = std::sqrt(re * re + im * im);
        }
        return magnitudes;
    };
    steps.field = [&] {
        auto field = std::make_shared<SimpleImageC>(sum.Field(parts[0], parts[1]));
        if (levels[0] == 0)
            AddLevelSamples(*field, map, 0);
        return field;
    };
    if (FieldPtr field = SumLevels(steps, sink, &helper))
        return field;
    return std::make_shared<SimpleImageC>(n, n);
}

} // namespace

Source MakeCapByLevels(const RunDescription& spec, RunSink& sink)
{
    const Parameters& prm = spec.params;
    const double d2       = prm.D2();

    CapHeights cap = MakeCapHeights(prm, &sink);
    sink.Check();
    const std::vector<double> levels = FormHeightLevels(cap.collected, cap.count, &sink);
    cap.collected                    = {};
    // A silent exit: the step count is the first message a run shows.
    if (sink.Requested())
        throw RunStopped{};
    const int count = static_cast<int>(levels.size());
    sink.Send(StepCount{static_cast<std::uint32_t>(count)});

    const LevelMap map = MakeLevelMap(cap.table, levels, d2, &sink);
    cap.table          = {};
    sink.Check();
    FieldPtr field = prm.Get(Flag::Attenuation) ? SumAttenuatedLevels(spec, sink, levels, map)
                     : count <= 2               ? AddLevelsOneByOne(prm, sink, levels, map)
                                                : SumLevelsInSpectrum(prm, sink, levels, map);
    return Source{std::move(field), d2};
}

} // namespace Kiv::Application
