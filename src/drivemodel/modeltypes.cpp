/*
 * flashSetRange clips its inclusive range to 0..255 and returns an empty set when first exceeds
 * last.
 */
#include "drivemodel/modeltypes.h"

namespace kln2 {

FLASHSET flashSetAll() {
    FLASHSET set;
    set.set();
    return set;
}

FLASHSET flashSetRange(int first, int last) {
    FLASHSET set;
    for (int i = qMax(first, 0); i <= last && i < 256; ++i)
        set.set(static_cast<size_t>(i));
    return set;
}

}  // namespace kln2
