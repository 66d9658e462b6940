#include "io/DataFiles.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "companion/NumberFormat.h"
#include "io/Json.h"

namespace Kiv::Application::Io {

std::string ProfileText(const std::vector<double>& profile)
{
    std::string text;
    for (const double value : profile) {
        text += Kiv::Common::FormatG15(value, '.');
        text += "\r\n";
    }
    return text;
}

std::string ProfileCsv(const std::vector<double>& profile)
{
    std::string text = "profile\n";
    for (const double value : profile) {
        // JSON's spelling of a finite double is also a CSV number; NaN is spelt out.
        text += std::isfinite(value) ? JsonNumber(value) : Kiv::Common::FormatG15(value, '.');
        text += '\n';
    }
    return text;
}

std::string NpyBytes(const Kiv::Image::SimpleImage& trace)
{
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                         std::to_string(trace.Height()) + ", " + std::to_string(trace.Width()) +
                         "), }";
    // Magic, version and length take 10 bytes; the header ends in a newline and pads the
    // start of the data to a multiple of 64.
    const std::size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
    header.append(total - 10 - header.size() - 1, ' ');
    header += '\n';

    std::string bytes = "\x93NUMPY";
    bytes += '\x01';
    bytes += '\x00';
    bytes += static_cast<char>(header.size() & 0xff);
    bytes += static_cast<char>(header.size() >> 8);
    bytes += header;
    const std::size_t offset = bytes.size();
    bytes.resize(offset + trace.Length() * sizeof(double));
    for (std::size_t k = 0; k < trace.Length(); ++k) {
        auto word = std::bit_cast<std::uint64_t>(trace.Data()[k]);
        for (int b = 0; b < 8; ++b, word >>= 8)
            bytes[offset + 8 * k + b] = static_cast<char>(word & 0xff);
    }
    return bytes;
}

} // namespace Kiv::Application::Io
