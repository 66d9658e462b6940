#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Kiv::Image {

struct PixelSize
{
    int Width                               = 0;
    int Height                              = 0;
    bool operator==(const PixelSize&) const = default;
};

// A width × height grid of samples in one contiguous, 64-byte-aligned, zero-filled row-major
// buffer (element y·width + x). The alignment lets FFTW run on the buffer without copies.
template <class T> class Grid
{
  public:
    static constexpr std::size_t alignment = 64;

    Grid() = default;
    Grid(int width, int height) : size_{width, height}, data_(Allocate(Count(width, height)))
    {
        std::fill_n(data_.get(), Count(width, height), T{});
    }
    explicit Grid(PixelSize size) : Grid(size.Width, size.Height) {}
    Grid(const Grid& other) : size_(other.size_), data_(Allocate(other.Length()))
    {
        std::copy_n(other.data_.get(), other.Length(), data_.get());
    }
    // A moved-from grid is empty (0 × 0), never a size without a buffer.
    Grid(Grid&& other) noexcept
        : size_(std::exchange(other.size_, PixelSize{})), data_(std::move(other.data_))
    {}
    Grid& operator=(const Grid& other)
    {
        if (this != &other)
            *this = Grid(other);
        return *this;
    }
    Grid& operator=(Grid&& other) noexcept
    {
        size_ = std::exchange(other.size_, PixelSize{});
        data_ = std::move(other.data_);
        return *this;
    }

    PixelSize Size() const { return size_; }
    int Width() const { return size_.Width; }
    int Height() const { return size_.Height; }
    std::size_t Length() const { return Count(size_.Width, size_.Height); }
    T* Data() { return data_.get(); }
    const T* Data() const { return data_.get(); }
    T& operator()(int y, int x) { return data_[std::size_t(y) * size_.Width + x]; }
    const T& operator()(int y, int x) const { return data_[std::size_t(y) * size_.Width + x]; }

    bool operator==(const Grid& other) const
    {
        return size_ == other.size_ &&
               std::equal(Data(), Data() + Length(), other.Data(), other.Data() + other.Length());
    }

  private:
    // Buffers of at least this size start on a huge-page boundary and are offered huge pages
    // where the system has them, so that a fresh grid of several MB is faulted in a few pages
    // rather than thousands.
    static constexpr std::size_t hugePage = std::size_t(2) << 20;

    struct AlignedDelete
    {
        std::size_t align = alignment;
        void operator()(T* p) const { ::operator delete[](p, std::align_val_t(align)); }
    };
    static std::size_t Count(int width, int height)
    {
        if (width < 0 || height < 0)
            throw std::invalid_argument("grid size must not be negative");
        return std::size_t(width) * std::size_t(height);
    }
    static std::unique_ptr<T[], AlignedDelete> Allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        const std::size_t bytes = n * sizeof(T);
        const std::size_t align = bytes >= hugePage ? hugePage : alignment;
        auto* data              = static_cast<T*>(::operator new[](bytes, std::align_val_t(align)));
#if defined(__linux__)
        if (align == hugePage)
            madvise(data, bytes - bytes % hugePage, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
        return std::unique_ptr<T[], AlignedDelete>(data, AlignedDelete{align});
    }

    PixelSize size_;
    std::unique_ptr<T[], AlignedDelete> data_;
};

using Complex      = std::complex<double>;
using SimpleImage  = Grid<double>;
using SimpleImageC = Grid<Complex>;

} // namespace Kiv::Image
