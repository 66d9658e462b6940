#include "io/ResultDocument.h"

#include <cstdio>

#include "companion/KivException.h"
#include "io/Json.h"
#include "io/ParameterFile.h"
#include "io/StackFile.h"
#include "io/Version.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Io {

namespace {

std::string UnitsJson(bool specimen)
{
    JsonObject units(2);
    for (const auto& spec : InputTable())
        if (spec.id != Input::LowerThreshold && spec.id != Input::UpperThreshold)
            units.Add(FieldName(spec.id), std::string(spec.unit));
    units.Add("speed1", "m/s")
        .Add("speed2", "m/s")
        .Add("grid", "samples per side")
        .Add("pixel_pitch", "um")
        .Add("d2", "pixels")
        .Add("peak_height", "% of the source amplitude")
        .Add("beam_radius", "um")
        .Add("power_density_ratio", "1")
        .Add("axis_peak", "% of the source amplitude")
        .Add("peak_maximum", "% of the source amplitude")
        .Add("beam_width", "um")
        .Add("focus", "depth, width_3db, width_6db and depth_of_field in um; amplitude in % of "
                      "the source amplitude")
        .Add("profile_x", "um")
        .Add("profile", "% of the source amplitude");
    if (specimen)
        units.Add("profile_longitudinal", "% of the source amplitude")
            .Add("profile_shear", "% of the source amplitude");
    return units.Text();
}

void AddMetrics(JsonObject& object, const BeamInfo& info, double axisPeak)
{
    for (const auto& [key, value] : MetricFields(info, axisPeak))
        object.Add(std::string(key), value);
}

std::string FocusJson(const std::optional<FocusSummary>& focus, bool twoWay)
{
    if (!focus)
        return "null";
    JsonObject object;
    object.Add("depth", focus->depthUm)
        .Add("amplitude", focus->amplitude)
        .Add("width_3db", focus->width3DbUm)
        .Add("width_6db", focus->width6DbUm)
        .Add("depth_of_field", focus->depthOfFieldUm);
    if (twoWay) {
        JsonObject echo;
        echo.Add("width_3db", focus->twoWayWidth3DbUm)
            .Add("width_6db", focus->twoWayWidth6DbUm)
            .Add("depth_of_field", focus->twoWayDepthOfFieldUm);
        object.AddRaw("two_way", echo.Inline());
    }
    return object.Inline();
}

std::string JsonStrings(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? ", " : "") + JsonString(texts[i]);
    return out + "]";
}

} // namespace

std::vector<std::pair<std::string_view, double>> MetricFields(const BeamInfo& info, double axisPeak)
{
    return {{"peak_height", info.PeakHeight()},
            {"beam_radius", info.BeamRadius()},
            {"power_density_ratio", info.PowerDensityRatio()},
            {"axis_peak", axisPeak},
            {"peak_maximum", info.PeakMaximum()},
            {"beam_width", info.BeamWidth()}};
}

namespace {

std::string MemoryText(double bytes)
{
    char text[32];
    if (bytes >= 1 << 20)
        std::snprintf(text, sizeof text, "%.0f MiB", bytes / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%.0f KiB", bytes / (1 << 10));
    return text;
}

} // namespace

std::string FailureText(const std::string& failure, const Parameters& params)
{
    if (failure != Kiv::Common::outOfMemoryFailure)
        return failure;
    // The largest blocks a run holds: its complex fields and the trace image of doubles.
    const double n = params.N(), h = params.H();
    return "1:Memory ran out for a run on a " + std::to_string(params.N()) + " x " +
           std::to_string(params.N()) + " grid (" + MemoryText(16 * n * n) +
           " a field) with a trace image of " + std::to_string(params.H()) + " rows (" +
           MemoryText(8 * n * h) + ").";
}

std::vector<std::string> RunWarnings(const Parameters& params)
{
    return InputWarnings(params);
}

std::vector<double> ProfileCoordinates(const Parameters& params)
{
    std::vector<double> x(static_cast<std::size_t>(params.N()));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (static_cast<double>(i) - params.C()) * params.P();
    return x;
}

std::string ResultJson(const RunResult& result, const std::string& program)
{
    const bool exec     = result.command == RunResult::Command::ExecZ;
    const bool specimen = !result.params.specimen.empty();
    JsonObject document;
    document.Add("program", program)
        .Add("version", Version::version)
        .Add("command", exec ? "exec-z" : "trace-z")
        .AddRaw("units", UnitsJson(specimen))
        .AddRaw("inputs",
                InputsJson(result.params,
                           {.depth = exec, .threads = result.threads, .speeds = true}, 2));
    if (specimen)
        document.AddRaw(std::string(layersField), LayersJson(StackOf(result.params), 2));
    document.Add("pixel_pitch", result.params.P())
        .Add("d2", result.d2)
        .AddRaw("warnings", JsonStrings(result.warnings));
    if (exec) {
        AddMetrics(document, result.info, result.axisPeak);
    } else {
        std::string rows = "[\n";
        for (std::size_t i = 0; i < result.rows.size(); ++i) {
            JsonObject row;
            row.Add("z", result.rows[i].z);
            AddMetrics(row, result.rows[i].info, result.rows[i].axisPeak);
            rows += "    " + row.Inline() + (i + 1 < result.rows.size() ? ",\n" : "\n");
        }
        document.AddRaw("rows", rows + "  ]")
            .AddRaw("focus", FocusJson(result.focus, result.twoWay));
    }
    const std::vector<double> x =
        result.profile.empty() ? std::vector<double>{} : ProfileCoordinates(result.params);
    document.AddRaw("profile_x", JsonArray(x)).AddRaw("profile", JsonArray(result.profile));
    if (!result.profileLongitudinal.empty())
        document.AddRaw("profile_longitudinal", JsonArray(result.profileLongitudinal))
            .AddRaw("profile_shear", JsonArray(result.profileShear));
    return document.Text() + "\n";
}

} // namespace Kiv::Application::Io
