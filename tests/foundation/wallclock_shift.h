#pragma once

namespace kln2::test {

// Moves the wall clock of this process by `ms` (negative: back in time). Only test
// executables that link wallclock_shift.cpp have this.
void shiftWallClock(long long ms);
void resetWallClock();

}  // namespace kln2::test
