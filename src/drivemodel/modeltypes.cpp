#include "drivemodel/modeltypes.h"

namespace kln2 {

FLASHSET FlashSetAll() {
    FLASHSET set;
    set.set();
    return set;
}

FLASHSET FlashSetRange(int first, int last) {
    FLASHSET set;
    for (int i = qMax(first, 0); i <= last && i < 256; ++i)
        set.set(static_cast<size_t>(i));
    return set;
}

}  // namespace kln2
