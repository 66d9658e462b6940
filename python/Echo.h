#pragma once

#include <pybind11/pybind11.h>

namespace Kiv::Application::Python {

// vz and ascan: the front end's commands of the same names, their options as keywords, their
// documents as dictionaries with the arrays as numpy arrays.
void BindEcho(pybind11::module_& m);

} // namespace Kiv::Application::Python
