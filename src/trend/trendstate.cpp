/*
 * One trend state and sample ring per process, built on first call; InitTrendState resets both.
 */
#include "trend/trendstate.h"

namespace kln2 {

TrendState &Trend() {
    static TrendState state;
    return state;
}

TSampleRing &SampleRing() {
    static TSampleRing ring;
    return ring;
}

void InitTrendState() {
    Trend() = TrendState();
    SampleRing().Clear();
}

}  // namespace kln2
