#pragma once

#include <string>

namespace Kiv::Common {

// The general numeric formats the window shows. Independent of the process locale: the caller
// passes the user's decimal separator. NaN reads "NaN", infinities "Infinity" and "-Infinity".

// General format with five significant digits ("g5"): 100, 2378.9, 1.2346e+05, 1.234e-05.
std::string FormatG5(double value, char decimalSeparator = '.');

// General format with fifteen significant digits: 0.1, 1.5E-05, 123456789012345.
std::string FormatG15(double value, char decimalSeparator = '.');

} // namespace Kiv::Common
