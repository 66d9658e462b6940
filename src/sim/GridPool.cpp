#include "sim/GridPool.h"

namespace Kiv::Application {

using Kiv::Image::SimpleImageC;

FieldPtr GridPool::Take()
{
    std::unique_ptr<SimpleImageC> grid;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            grid = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!grid)
        grid = std::make_unique<SimpleImageC>(n_, n_);
    // The last owner's release happens before the deleter runs, and the deleter hands the grid
    // over under the pool's lock, so its next user sees every earlier write and read finished.
    return FieldPtr(grid.release(),
                    [pool = shared_from_this()](SimpleImageC* g) { pool->Return(g); });
}

void GridPool::Close()
{
    std::vector<std::unique_ptr<SimpleImageC>> idle;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        idle.swap(idle_);
    }
}

void GridPool::Return(SimpleImageC* grid)
{
    std::unique_ptr<SimpleImageC> owned(grid);
    std::lock_guard lock(mutex_);
    if (!closed_)
        idle_.push_back(std::move(owned));
}

} // namespace Kiv::Application
