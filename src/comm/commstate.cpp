/*
 * Holds the one CommState and resets it together with the bus owner.
 */
#include "comm/commstate.h"

#include "comm/busowner.h"

namespace kln2 {

CommState &commStateData() {
    static CommState state;
    return state;
}

void initCommState() {
    commStateData() = CommState();
    busOwner().reset();
}

}  // namespace kln2
