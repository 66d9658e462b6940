#pragma once

#include <string>
#include <vector>

#include "companion/SimpleImage.h"

namespace Kiv::Application::Io {

// The profile as the window copies it: each value in the fifteen-digit general format with a
// '.' separator, followed by CR LF.
std::string ProfileText(const std::vector<double>& profile);

// The profile as CSV: the header line "x_um,profile", then per sample its lateral position x in
// µm and its value, each in the shortest form that reads back as the same double, '.' as decimal
// separator, LF line ends.
std::string ProfileCsv(const std::vector<double>& profile, const std::vector<double>& xUm);

// The trace image as a NumPy .npy (format 1.0) array of little-endian float64, height rows ×
// width columns.
std::string NpyBytes(const Kiv::Image::SimpleImage& trace);

// The trace image with its axes as a NumPy .npz archive (an uncompressed ZIP of .npy arrays, as
// numpy.savez writes it): "x" (µm, one per column), "z" (µm, the depth of each row) and
// "amplitude" (height rows × width columns, in % of the source amplitude).
std::string NpzBytes(const Kiv::Image::SimpleImage& trace, const std::vector<double>& xUm,
                     const std::vector<double>& zUm);

} // namespace Kiv::Application::Io
