#include "comm/commstate.h"

#include "comm/busowner.h"

namespace kln2 {

CommState &CommStateData() {
    static CommState state;
    return state;
}

void InitCommState() {
    CommStateData() = CommState();
    busOwner().reset();
}

}  // namespace kln2
