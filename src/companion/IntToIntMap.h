#pragma once

#include "companion/Range.h"

namespace Kiv::Common {

// Linear, non-decreasing map from the range `second` onto the range `first`: the lower end of
// second goes to the lower end of first. ThickFToX rounds down, so every value of first is
// reached when second is the longer range.
class IntToIntMap
{
  public:
    IntToIntMap(Range first, Range second) : first_(first), second_(second) {}
    int ThickFToX(int v) const;

  private:
    Range first_;
    Range second_;
};

} // namespace Kiv::Common
