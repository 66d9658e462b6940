#include "io/DataFiles.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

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

std::string ProfileCsv(const std::vector<double>& profile, const std::vector<double>& xUm)
{
    // JSON's spelling of a finite double is also a CSV number; NaN is spelt out.
    const auto number = [](double value) {
        return std::isfinite(value) ? JsonNumber(value) : Kiv::Common::FormatG15(value, '.');
    };
    std::string text = "x_um,profile\n";
    for (std::size_t i = 0; i < profile.size(); ++i)
        text += number(i < xUm.size() ? xUm[i] : std::nan("")) + ',' + number(profile[i]) + '\n';
    return text;
}

namespace {

// A .npy (format 1.0) of little-endian float64 values in C order with the given shape.
std::string NpyArray(const double* values, std::size_t count, const std::string& shape)
{
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': " + shape + ", }";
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
    bytes.resize(offset + count * sizeof(double));
    for (std::size_t k = 0; k < count; ++k) {
        auto word = std::bit_cast<std::uint64_t>(values[k]);
        for (int b = 0; b < 8; ++b, word >>= 8)
            bytes[offset + 8 * k + b] = static_cast<char>(word & 0xff);
    }
    return bytes;
}

// The shapes "(3,)" and "(20, 256)", built by appending (GCC 12 warns of a restrict overlap in
// a chain of std::string sums).
std::string VectorShape(std::size_t length)
{
    std::string shape(1, '(');
    shape += std::to_string(length);
    shape += ",)";
    return shape;
}

std::string MatrixShape(std::size_t rows, std::size_t columns)
{
    std::string shape(1, '(');
    shape += std::to_string(rows);
    shape += ", ";
    shape += std::to_string(columns);
    shape += ')';
    return shape;
}

std::uint32_t Crc32(const std::string& bytes)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void PutLittle(std::string& out, std::uint64_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b, value >>= 8)
        out += static_cast<char>(value & 0xff);
}

// A ZIP archive of stored (uncompressed) members, each under 4 GiB: a local header and the data
// per member, then the central directory and its end record.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members)
{
    constexpr std::uint32_t version = 20, date1980 = (0 << 9) | (1 << 5) | 1;
    std::string archive, directory;
    for (const auto& [name, data] : members) {
        const std::uint32_t crc = Crc32(data);
        std::string common;
        PutLittle(common, version, 2);
        PutLittle(common, 0, 2); // flags
        PutLittle(common, 0, 2); // stored
        PutLittle(common, 0, 2); // time
        PutLittle(common, date1980, 2);
        PutLittle(common, crc, 4);
        PutLittle(common, data.size(), 4);
        PutLittle(common, data.size(), 4);
        PutLittle(common, name.size(), 2);
        PutLittle(common, 0, 2); // extra field
        const std::size_t offset = archive.size();
        PutLittle(archive, 0x04034b50, 4);
        archive += common + name + data;
        PutLittle(directory, 0x02014b50, 4);
        PutLittle(directory, version, 2); // made by
        directory += common;
        PutLittle(directory, 0, 2); // comment
        PutLittle(directory, 0, 2); // disk
        PutLittle(directory, 0, 2); // internal attributes
        PutLittle(directory, 0, 4); // external attributes
        PutLittle(directory, offset, 4);
        directory += name;
    }
    const std::size_t directoryAt = archive.size();
    archive += directory;
    PutLittle(archive, 0x06054b50, 4);
    PutLittle(archive, 0, 2);
    PutLittle(archive, 0, 2);
    PutLittle(archive, members.size(), 2);
    PutLittle(archive, members.size(), 2);
    PutLittle(archive, directory.size(), 4);
    PutLittle(archive, directoryAt, 4);
    PutLittle(archive, 0, 2); // comment
    return archive;
}

} // namespace

std::string NpyBytes(const Kiv::Image::SimpleImage& trace)
{
    return NpyArray(trace.Data(), trace.Length(),
                    MatrixShape(std::size_t(trace.Height()), std::size_t(trace.Width())));
}

std::string NpzBytes(const Kiv::Image::SimpleImage& trace, const std::vector<double>& xUm,
                     const std::vector<double>& zUm)
{
    return StoredZip({{"x.npy", NpyArray(xUm.data(), xUm.size(), VectorShape(xUm.size()))},
                      {"z.npy", NpyArray(zUm.data(), zUm.size(), VectorShape(zUm.size()))},
                      {"amplitude.npy", NpyBytes(trace)}});
}

} // namespace Kiv::Application::Io
