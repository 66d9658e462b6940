#pragma once

#include <string>
#include <vector>

#include "companion/SimpleImage.h"

namespace Kiv::Application::Io {

// The profile as the window copies it: each value in the fifteen-digit general format with a
// '.' separator, followed by CR LF.
std::string ProfileText(const std::vector<double>& profile);

// The profile as CSV: the header line "profile", then one value per line in the shortest form
// that reads back as the same double, '.' as decimal separator, LF line ends.
std::string ProfileCsv(const std::vector<double>& profile);

// The trace image as a NumPy .npy (format 1.0) array of little-endian float64, height rows ×
// width columns.
std::string NpyBytes(const Kiv::Image::SimpleImage& trace);

} // namespace Kiv::Application::Io
