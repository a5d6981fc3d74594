#include "comm/commstate.h"

namespace kln2 {

CommState &CommStateData() {
    static CommState state;
    return state;
}

void InitCommState() { CommStateData() = CommState(); }

}  // namespace kln2
