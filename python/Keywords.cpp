#include "Keywords.h"

#include <fstream>
#include <sstream>

#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "io/Json.h"
#include "io/ParameterFile.h"
#include "sim/Geometry.h"

namespace Kiv::Application::Python {

namespace py = pybind11;

using Io::JsonValue;
using Kiv::Common::FormatG15;
using Kiv::Common::KivException;

namespace {

// A Python value as the JSON value a parameter file would hold; the codec then judges it.
JsonValue JsonOf(std::string_view field, const py::handle& value)
{
    if (value.is_none())
        return {nullptr};
    if (py::isinstance<py::bool_>(value))
        return {value.cast<bool>()};
    if (py::isinstance<py::str>(value))
        return {value.cast<std::string>()};
    // numbers.Real takes numpy's scalars as well as int and float.
    if (py::isinstance(value, py::module_::import("numbers").attr("Real")))
        return {py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>()};
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        JsonValue::Array items;
        for (const auto& item : value)
            items.push_back(JsonOf(field, item));
        return {std::move(items)};
    }
    if (py::isinstance<py::dict>(value)) {
        JsonValue::Object members;
        for (const auto& [key, item] : value.cast<py::dict>())
            members.emplace_back(py::str(key).cast<std::string>(), JsonOf(field, item));
        return {std::move(members)};
    }
    throw py::value_error("field \"" + std::string(field) + "\": a value of type " +
                          py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>() +
                          " is not a parameter value");
}

// The coupling rules the window keeps, in the words of the front end with the fields' names.
void CheckCoupling(Parameters& p, bool zGiven)
{
    if (!FullWidthExceedsDiameter(p.Get(Input::FullWidth), p.Get(Input::D)))
        throw py::value_error("full_width " + FormatG15(p.Get(Input::FullWidth)) +
                              " must be larger than diameter " + FormatG15(p.Get(Input::D)));
    const double total = p.TotalDepth();
    if (DepthWithinMedia(p.Get(Input::Z), total))
        return;
    if (zGiven)
        throw py::value_error(
            "z " + FormatG15(p.Get(Input::Z)) +
            " lies below the bottom of medium 2: it must not exceed z1 + z2 = " + FormatG15(total));
    p.Set(Input::Z, total);
}

Io::ParametersRead Read(const JsonValue& object, const Parameters& base)
{
    try {
        return Io::ReadInputs(object, base);
    } catch (const KivException& e) {
        throw py::value_error(e.what());
    }
}

} // namespace

Parameters ParametersOfKeywords(const py::kwargs& keywords, const Parameters& base, bool keepModel)
{
    JsonValue::Object members;
    for (const auto& [key, value] : keywords) {
        const std::string field = py::str(key);
        // The front end's field: the module's threads are set for the process, not per run.
        if (field == "threads")
            throw py::value_error("field \"threads\": set FFT threads with velmaris.set_threads");
        members.emplace_back(field, JsonOf(field, value));
    }
    Io::ParametersRead read = Read({std::move(members)}, base);
    if (keepModel && !read.Has("model"))
        read.params.model = base.model;
    CheckCoupling(read.params, read.Has("z"));
    return read.params;
}

Parameters ParametersOfFile(const py::object& path)
{
    const std::string name = py::str(py::module_::import("os").attr("fspath")(path));
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
        throw py::error_already_set();
    }
    Io::ParametersRead read;
    try {
        read = Io::ReadParameterFile(text.str());
    } catch (const KivException& e) {
        throw py::value_error(name + ": " + e.what());
    }
    CheckCoupling(read.params, read.Has("z"));
    return read.params;
}

double DepthOfRun(const Parameters& params, const py::object& zUm)
{
    if (zUm.is_none())
        return params.Get(Input::Z);
    py::kwargs depth;
    depth["z"] = zUm;
    return ParametersOfKeywords(depth, params, true).Get(Input::Z);
}

py::dict FieldsOf(const Parameters& params)
{
    const std::string json = Io::InputsJson(params, {.depth = true, .window = true});
    return py::module_::import("json").attr("loads")(json);
}

std::string ReprOf(const Parameters& params)
{
    const py::dict fields   = FieldsOf(params);
    const py::dict defaults = FieldsOf(Parameters::Defaults());
    std::string text        = "velmaris.Parameters(";
    bool first              = true;
    for (const auto& [key, value] : fields) {
        if (defaults.contains(key) &&
            py::reinterpret_borrow<py::object>(value).equal(defaults[key]))
            continue;
        text += (first ? "" : ", ") + py::str(key).cast<std::string>() + "=" +
                py::repr(value).cast<std::string>();
        first = false;
    }
    return text + ")";
}

} // namespace Kiv::Application::Python
