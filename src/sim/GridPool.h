#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "beam/BeamState.h"
#include "companion/SimpleImage.h"

namespace Kiv::Application {

// N × N grids handed out as FieldPtr and taken back when their last owner lets go, so that a
// series of fields reuses its memory instead of mapping and zeroing fresh pages for each.
// A grid may outlive the pool's user (a published field); after Close() it is freed on return.
class GridPool : public std::enable_shared_from_this<GridPool>
{
  public:
    static std::shared_ptr<GridPool> Make(int n)
    {
        return std::shared_ptr<GridPool>(new GridPool(n));
    }

    // A grid of the pool's size; its samples are whatever its last user left.
    FieldPtr Take();
    // Frees the idle grids; those still in use are freed when they come back.
    void Close();

  private:
    explicit GridPool(int n) : n_(n) {}
    void Return(Kiv::Image::SimpleImageC* grid);

    const int n_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Kiv::Image::SimpleImageC>> idle_;
    bool closed_ = false;
};

} // namespace Kiv::Application
