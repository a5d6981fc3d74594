#pragma once

#include <QIcon>

namespace kln2 {

// The pictures of the network tree's root and nodes, as the windows draw them.
QIcon networkTreeIcon(int image);
// Gives the network tree these pictures (the program does it once at start).
void installNetworkTreeIcons();

}  // namespace kln2
