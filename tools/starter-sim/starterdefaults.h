#pragma once

#include <cstdint>
#include <map>

// What a starter of one firmware version and model holds when it leaves the factory: the
// register word of every parameter that firmware has, its revision (firmware number) and
// its frame rating.
struct StarterDefaults {
    uint16_t firmwareNumber = 0;
    uint16_t frameRating = 0;
    std::map<uint16_t, uint16_t> parameters;  // register address -> word

    static StarterDefaults forSelection(int firmwareIndex, int model);
};
