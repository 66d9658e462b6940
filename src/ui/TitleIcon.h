#pragma once

#include <QIcon>

namespace Kiv::Application {

// The window's icon ricnTitle: a focused beam, a yellow cone outline on black (an ellipse
// across the top, two sides narrowing to a point at the bottom), in 32 and 16 pixels.
QIcon MakeTitleIcon();

} // namespace Kiv::Application
