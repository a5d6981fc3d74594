#pragma once

#include "drivemodel/modeltypes.h"

#include <QString>

#include <array>

namespace kln2 {

inline constexpr int kMaxListItems = 32;

// The value list of a parameter or signal: items numbered 1..TOTAL (at most 32), each pairing
// the code exchanged with the drive with the text the user sees. Position 0 is never used.
struct ValueList {
    qint32 total = 0;
    std::array<QString, kMaxListItems + 1> strarray;
    std::array<std::array<bool, kSettingColumns>, kMaxListItems + 1> enableA{};
    std::array<quint16, kMaxListItems + 1> trvalue{};
    std::array<QString, kMaxListItems + 1> ext;
    std::array<qint32, kMaxListItems + 1> units{};

    // Drops every item, as a rebuild does before filling the list again.
    void clear() { *this = ValueList(); }
};

}  // namespace kln2
