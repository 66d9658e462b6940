#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include "sim/Parameters.h"

namespace Kiv::Application::Python {

// Parameters from Python keywords named and measured as the fields of a parameter file, read by
// the same codec as the front end's files and batch lines, over base. Without "model" the result
// keeps base's model when keepModel is set (a change of some fields), else it is the specified
// model, as in a file. W > D must hold; a "z" given must lie within the media, one not given
// drops to their bottom when it no longer does, as the front end's does. Raises ValueError whose
// text names the first bad field.
Parameters ParametersOfKeywords(const pybind11::kwargs& keywords, const Parameters& base,
                                bool keepModel);

// Parameters from a file saved by the window, an inputs object or a result document. Raises
// OSError when the file cannot be read, ValueError as the front end refuses a --params file.
Parameters ParametersOfFile(const pybind11::object& path);

// The depth of an Exec Z: the parameters' own, or zUm checked as the field "z". Raises
// ValueError.
double DepthOfRun(const Parameters& params, const pybind11::object& zUm);

// The fields of a parameter file (without its version) as a dict, in the file's order.
pybind11::dict FieldsOf(const Parameters& params);

// "velmaris.Parameters(z=1500, ...)" with the fields that differ from the defaults.
std::string ReprOf(const Parameters& params);

} // namespace Kiv::Application::Python
