#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "beam/BeamInfo.h"
#include "beam/FocusSummary.h"
#include "sim/Parameters.h"

namespace Kiv::Application::Io {

// The metrics of one depth of a trace.
struct DepthMetrics
{
    double z = 0;
    BeamInfo info;
    double axisPeak = 0;
};

// Everything a result document reports of one run.
struct RunResult
{
    enum class Command { ExecZ, TraceZ };
    Command command   = Command::ExecZ;
    Parameters params = Parameters::Defaults();
    int threads       = 0;          // FFT threads used; 0 leaves the field out
    double d2         = 0;          // radius in pixels left by the critical-angle cut
    BeamInfo info;                  // exec-z: metrics of the field at z
    double axisPeak = 0;            // exec-z: largest magnitude of the four samples around the axis
    std::vector<DepthMetrics> rows; // trace-z: every depth, top to bottom
    std::vector<double> profile;    // centre line of the (last) field
    // The centre lines of its longitudinal and shear parts when it lies in a specimen's layer.
    std::vector<double> profileLongitudinal, profileShear;
    // What the user should know of the inputs (RunWarnings) and, once the run completed, of its
    // metrics (where the peak height and beam radius cannot describe the field).
    std::vector<std::string> warnings;
    std::optional<FocusSummary> focus; // trace-z: the focus of the rows, when they have one
    bool twoWay = false; // trace-z --two-way: the focus holds the pulse-echo response's too
};

// The metrics of one field under the result document's keys, in its order: peak_height,
// beam_radius, power_density_ratio, axis_peak, then the quoted peak_maximum and beam_width.
std::vector<std::pair<std::string_view, double>> MetricFields(const BeamInfo& info,
                                                              double axisPeak);

// The warnings a run with these inputs carries before it starts, one sentence each
// (InputWarnings): whether the grid can resolve the beam, and why the specified model's cone
// refuses every run. Empty when there is nothing to say.
std::vector<std::string> RunWarnings(const Parameters& params);

// The text of a failed run for the user: a run that memory could not hold says for what size.
std::string FailureText(const std::string& failure, const Parameters& params);

// The result document, as the front end prints it and the window exports it: program (the
// writer, "velmaris-sim" or "velmaris"), version, command, units, inputs (the wavelengths also
// as speeds, speed1 and speed2 = λ·f in m/s), pixel_pitch, d2, warnings (a list of sentences,
// empty when none), the metrics (exec-z) or rows (trace-z), each peak_height, beam_radius,
// power_density_ratio and axis_peak followed by the quoted peak_maximum and beam_width, for
// trace-z the focus (depth, amplitude, width_3db, width_6db, depth_of_field, and when asked
// two_way, the pulse-echo response's width_3db, width_6db and depth_of_field; null without one),
// then profile_x (the lateral coordinate of every profile sample) and profile. With a specimen
// the inputs also hold the wave shown, the layers (the whole stack, see StackFile.h) follow the
// inputs, and profile_longitudinal and profile_shear follow the profile when the last field lies
// in a specimen's layer. Numbers are written in their shortest exact form. The text ends in a
// newline.
std::string ResultJson(const RunResult& result, const std::string& program);

// The lateral coordinate in µm of each of the N profile samples: (i − (N − 1)/2)·W/N.
std::vector<double> ProfileCoordinates(const Parameters& params);

} // namespace Kiv::Application::Io
