#include "beam/render/ViewRows.h"

#include "companion/General.h"

namespace Kiv::Application {

int ViewRowOfDepth(double zUm, int h, double totalDepthUm)
{
    // Product before the division, so both views put a depth on the same row.
    return Kiv::Common::General::Round((h - 1 - transducerHeight) * zUm / totalDepthUm) +
           transducerHeight;
}

} // namespace Kiv::Application
