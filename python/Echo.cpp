#include "Echo.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "PythonSink.h"
#include "Watch.h"
#include "cli/EchoRun.h"
#include "companion/NumberFormat.h"
#include "io/Json.h"

namespace Kiv::Application::Python {

namespace py = pybind11;

namespace {

// A Python value as the JSON a parameter file or batch line would hold.
Io::JsonValue JsonOf(const py::object& value, const char* field)
{
    std::string text;
    try {
        text = py::str(py::module_::import("json").attr("dumps")(value));
    } catch (const py::error_already_set&) {
        throw py::value_error(std::string(field) + ": not representable as JSON");
    }
    return Io::ParseJson(text);
}

Cli::Options EchoOptions(Cli::Command command, const Parameters& params, const py::object& layers)
{
    Cli::Options options;
    options.command = command;
    options.params  = params;
    if (!layers.is_none())
        options.fileLayers = JsonOf(layers, "layers");
    return options;
}

// Sets the keyword's value as its option would; a bad one raises ValueError naming it.
void SetValue(Cli::Options& options, const char* keyword, const char* option, double value)
{
    try {
        Cli::SetEchoValue(options, option, value,
                          std::string(keyword) + " " + Kiv::Common::FormatG15(value));
    } catch (const Cli::UsageError& e) {
        throw py::value_error(e.what());
    }
}

// The document of the run, computed beside the caller, which Ctrl+C stops; progress hears an
// A-scan's frequencies done. Input that cannot run raises ValueError, a failed run RuntimeError,
// with the front end's words.
py::dict Run(const Cli::Options& options, const py::object& progress)
{
    PythonSink sink(options.params.N());
    const auto frequencyDone = [&sink](int done, int total) {
        if (done == 1) {
            sink.Send(Status{"A-scan: frequencies"});
            sink.Send(StepCount{static_cast<std::uint32_t>(total)});
        }
        sink.Send(StepDone{done});
    };
    std::string text;
    try {
        RunWatched(
            sink, [&] { text = Cli::EchoJson(options, &sink, "velmaris", frequencyDone); },
            progress);
    } catch (const py::error_already_set&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const Cli::UsageError& e) {
        throw py::value_error(e.what());
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    } catch (const RunStopped&) {
        throw std::runtime_error("the run was stopped");
    }
    py::dict document        = py::module_::import("json").attr("loads")(text);
    const py::object asarray = py::module_::import("numpy").attr("asarray");
    for (const char* name : {"z", "v_magnitude", "v_phase", "v_db", "t", "signal", "envelope"})
        if (document.contains(name))
            document[name] = asarray(document[name], "float64");
    return document;
}

py::dict Vz(const Parameters& params, const py::object& layers, double zFrom, const py::object& zTo,
            int steps)
{
    Cli::Options options = EchoOptions(Cli::Command::Vz, params, layers);
    SetValue(options, "z_from", "z-from", zFrom);
    if (!zTo.is_none())
        SetValue(options, "z_to", "z-to", zTo.cast<double>());
    SetValue(options, "steps", "steps", steps);
    return Run(options, py::none());
}

py::dict AScan(const Parameters& params, const py::object& layers, const py::object& centre,
               const py::object& bandwidth, int frequencies, const py::object& pulse,
               const py::object& progress)
{
    Cli::Options options = EchoOptions(Cli::Command::AScan, params, layers);
    if (!pulse.is_none() && !(centre.is_none() && bandwidth.is_none()))
        throw py::value_error("pulse gives the whole spectrum; it contradicts centre_frequency "
                              "and bandwidth");
    if (!centre.is_none())
        SetValue(options, "centre_frequency", "centre-frequency", centre.cast<double>());
    if (!bandwidth.is_none())
        SetValue(options, "bandwidth", "bandwidth", bandwidth.cast<double>());
    SetValue(options, "frequencies", "frequencies", frequencies);
    if (!pulse.is_none())
        options.pulse = JsonOf(pulse, "pulse");
    return Run(options, progress);
}

} // namespace

void BindEcho(py::module_& m)
{
    m.def("vz", &Vz, py::arg("params"), py::arg("layers") = py::none(), py::kw_only(),
          py::arg("z_from") = 0.0, py::arg("z_to") = py::none(), py::arg("steps") = 1000,
          R"(V(z) of the lens over a stack, as velmaris-sim vz prints it.

layers: the stack as a parameter file's "layers" (a list of dicts, the coupling fluid first);
None: the panel's two media. z from z_from to z_to um (None: the coupling fluid's thickness) in
steps steps. Returns the document as a dict: z, v_magnitude, v_phase, v_db as numpy arrays,
rayleigh_speed and period (None when the curve shows none) with their uncertainties. Ctrl+C
stops the run and raises KeyboardInterrupt; bad input raises ValueError naming it.)");
    m.def("ascan", &AScan, py::arg("params"), py::arg("layers") = py::none(), py::kw_only(),
          py::arg("centre_frequency") = py::none(), py::arg("bandwidth") = py::none(),
          py::arg("frequencies") = 512, py::arg("pulse") = py::none(),
          py::arg("progress") = py::none(),
          R"(The A-scan of the lens at the coupling fluid's thickness, as velmaris-sim ascan
prints it.

A Gaussian pulse of centre_frequency (the frequency when None) and -6 dB width bandwidth MHz
(half the centre when None), or pulse, a dict {"frequency": [...], "amplitude": [...],
"phase": [...]}. Returns the document as a dict: t (us), signal and envelope as numpy arrays,
echoes as a list of {"t", "amplitude"}. progress, when given, is called with (done, total,
text) as the frequencies are done. Ctrl+C and errors as vz.)");
}

} // namespace Kiv::Application::Python
