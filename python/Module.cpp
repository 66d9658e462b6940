#include <new>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "Echo.h"
#include "Keywords.h"
#include "Results.h"
#include "Runs.h"
#include "Watch.h"
#include "companion/Fft.h"
#include "companion/FftPlanCache.h"
#include "companion/Memory.h"
#include "io/ParameterFile.h"
#include "io/Version.h"

namespace py = pybind11;

using namespace Kiv::Application;
using namespace Kiv::Application::Python;

namespace {

// A run that fails raises RuntimeError with its message, whatever the type of the failure;
// what Python raised (Ctrl+C, the callback) and a lack of memory pass as they are.
void Watched(PythonSink& sink, const std::function<void()>& run, const py::object& progress)
{
    try {
        RunWatched(sink, run, progress);
    } catch (const py::error_already_set&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    } catch (const RunStopped&) {
        // Stops come only from the watcher, which raises its own exception instead.
        throw std::runtime_error("the run was stopped");
    }
}

ExecZResult ExecZ(const Parameters& params, const py::object& z, const py::object& progress)
{
    const double depth = DepthOfRun(params, z);
    PythonSink sink(params.N());
    Watched(
        sink, [&] { RunExecZ(params, depth, sink); }, progress);
    return ExecZResultOf(params, depth, sink);
}

TraceZResult TraceZ(const Parameters& params, bool complexRows, const py::object& progress)
{
    PythonSink sink(params.N());
    TraceOutcome outcome;
    Watched(
        sink, [&] { outcome = RunTraceZ(params, complexRows, sink); }, progress);
    return TraceZResultOf(params, std::move(outcome), sink);
}

void SetThreads(int threads)
{
    if (threads < 0 || threads > maxThreads)
        throw py::value_error("threads " + std::to_string(threads) + " is out of range [0, " +
                              std::to_string(maxThreads) + "]");
    Kiv::SignalProcess::SetFftThreads(threads);
}

void BindParameters(py::module_& m)
{
    py::class_<Parameters>(m, "Parameters", R"(The inputs of a run.

Parameters(**fields) takes the fields of a parameter file as keywords (full_width, grid,
diameter, transducer, half_angle, z1, ..., method, model); the others keep their defaults.
Values are rounded and range-checked as the window's boxes do. Raises ValueError naming the
first bad field.)")
        .def(py::init([](const py::kwargs& fields) {
            return ParametersOfKeywords(fields, Parameters::Defaults(), false);
        }))
        .def_static("from_file", &ParametersOfFile, py::arg("path"),
                    "Reads a parameter file, an inputs object or a result document (its inputs).")
        .def(
            "replace",
            [](const Parameters& p, const py::kwargs& fields) {
                return ParametersOfKeywords(fields, p, true);
            },
            "A copy with the given fields changed.")
        .def("to_dict", &FieldsOf, "The fields, as a parameter file holds them.")
        .def("to_json", &Io::ParameterFileText,
             "The parameter file's text, as the window saves it and from_file reads it.")
        .def("__getattr__",
             [](const Parameters& p, const std::string& name) -> py::object {
                 const py::dict fields = FieldsOf(p);
                 if (!fields.contains(name))
                     throw py::attribute_error("Parameters has no field '" + name + "'");
                 return fields[py::str(name)];
             })
        .def(
            "__eq__",
            [](const Parameters& a, const Parameters& b) { return FieldsOf(a).equal(FieldsOf(b)); },
            py::is_operator())
        .def("__repr__", &ReprOf);
}

void BindResults(py::module_& m)
{
    py::class_<ExecZResult>(m, "ExecZResult", "The field at one depth and its metrics.")
        .def_readonly("params", &ExecZResult::params)
        .def_readonly("z", &ExecZResult::z, "Depth, um.")
        .def_readonly("field", &ExecZResult::field, "N x N complex plane.")
        .def_readonly("x", &ExecZResult::x, "Lateral coordinate of each column, um.")
        .def_readonly("profile", &ExecZResult::profile, "Centre-line magnitudes, %.")
        .def_readonly("metrics", &ExecZResult::metrics, "The result document's metrics.")
        .def_readonly("warnings", &ExecZResult::warnings)
        .def_readonly("d2", &ExecZResult::d2, "Radius of the critical-angle cut, pixels.");
    py::class_<TraceZResult>(m, "TraceZResult", "The centre lines of H depths and their metrics.")
        .def_readonly("params", &TraceZResult::params)
        .def_readonly("image", &TraceZResult::image, "H x N centre-line magnitudes, %.")
        .def_readonly("complex_rows", &TraceZResult::complexRows,
                      "H x N complex centre lines when asked for, else None.")
        .def_readonly("z", &TraceZResult::z, "Depth of each row, um.")
        .def_readonly("rows", &TraceZResult::rows, "Per row: z and the document's metrics.")
        .def_readonly("x", &TraceZResult::x, "Lateral coordinate of each column, um.")
        .def_readonly("profile", &TraceZResult::profile, "The last row's centre line, %.")
        .def_readonly("warnings", &TraceZResult::warnings)
        .def_readonly("d2", &TraceZResult::d2, "Radius of the critical-angle cut, pixels.");
}

} // namespace

PYBIND11_MODULE(velmaris, m)
{
    m.doc()               = "The Velmaris engine: Exec Z, Trace Z and the echo on numpy arrays.";
    m.attr("__version__") = Io::Version::version;
    // The window's memory settings: runs follow one another as in the window, and with
    // glibc's own the grids and transform scratch of each run are mapped and faulted in afresh.
    Kiv::Common::SetFreedMemory(Kiv::Common::FreedMemory::KeepForReuse);
    // Plans measured by earlier runs on this machine, shared with the programs, and the new ones
    // kept for them when the interpreter ends (not after each run: writing the record costs a
    // twentieth of an Exec Z at N = 512).
    Kiv::SignalProcess::LoadPlanCache(Kiv::SignalProcess::DefaultPlanCachePath());
    py::module_::import("atexit").attr("register")(py::cpp_function(
        [] { Kiv::SignalProcess::SavePlanCache(Kiv::SignalProcess::DefaultPlanCachePath()); }));
    BindParameters(m);
    BindResults(m);
    BindEcho(m);
    m.def("exec_z", &ExecZ, py::arg("params"), py::arg("z") = py::none(), py::kw_only(),
          py::arg("progress") = py::none(),
          R"(The field at depth z um (the parameters' own when None).

progress, when given, is called with (done, total, text) as the run advances. Ctrl+C stops the
run and raises KeyboardInterrupt. Raises ValueError for a bad z, RuntimeError when the run
fails, with the program's message.)");
    m.def("trace_z", &TraceZ, py::arg("params"), py::kw_only(), py::arg("complex_rows") = false,
          py::arg("progress") = py::none(),
          R"(The centre lines of H = height_reso depths from 0 to z1 + z2.

complex_rows=True also keeps each row's complex centre line. progress and Ctrl+C as exec_z.)");
    m.def("set_threads", &SetThreads, py::arg("threads"),
          "FFT threads of the runs from now on; 0 (the default) uses one per core.");
    m.def("threads", &Kiv::SignalProcess::FftThreads, "FFT threads of the runs.");
}
