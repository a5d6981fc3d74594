#include "starterdefaults.h"

#include <array>
#include <cmath>

namespace {

// Interim factory contents until the parameter tables of the program can be linked here:
// the register words (value times divisor) of the parameters whose default depends on
// neither firmware nor model.
struct FixedDefault {
    uint16_t address;
    uint16_t word;
};

constexpr FixedDefault kFixed[] = {
    {1002, 100}, {1003, 10},  {1004, 10},  {1005, 0},    {1006, 0},  {1007, 0},  {1008, 0},    {1009, 0},
    {1010, 1},   {1011, 40},  {1012, 200}, {1013, 10},   {1014, 350}, {1015, 40}, {1016, 200}, {1017, 10},
    {1018, 350}, {1019, 50},  {1020, 10},  {1021, 150},  {1022, 0},  {1023, 8},  {1024, 0},    {1025, 60},
    {1026, 30},  {1027, 10},  {1028, 0},   {1029, 480},  {1030, 0},  {1031, 10}, {1032, 0},    {1033, 10},
    {1034, 0},   {1035, 10},  {1036, 0},   {1037, 2},    {1038, 1},  {1039, 1},  {1040, 0},    {1041, 2},
    {1042, 0},   {1043, 1},   {1044, 0},   {1045, 2},    {1046, 0},  {1047, 2},  {1048, 0},    {1049, 0},
    {1050, 0},   {1052, 4},   {1053, 0},   {1054, 0},    {1055, 0},  {1056, 0},  {1057, 0},    {1058, 0},
    {1059, 0},   {1060, 1},   {1061, 2},   {1062, 22},   {1063, 0},  {1064, 0},  {1065, 0},    {1066, 1},
    {1067, 1},   {1068, 0},   {1069, 5000}, {1070, 0},   {1071, 0},  {1072, 2000}, {1075, 2000}, {1076, 1},
    {1077, 1},   {1078, 0},   {1079, 0},   {1080, 0},    {1081, 0},  {1082, 0},  {1083, 0},    {1084, 0},
    {1094, 0},   {1095, 0},   {1096, 0},   {1097, 0},    {1098, 0},  {1099, 1},  {1100, 1},    {1102, 0},
    {1103, 50},  {1104, 1},   {1105, 0},   {1106, 50},   {1107, 2},  {1108, 0},  {1109, 0},    {1110, 9999},
    {1111, 10},
};

constexpr std::array<uint16_t, 19> kFirmwareNumbers = {0,   123, 124, 125, 126, 127, 128, 129, 130, 131,
                                                       132, 133, 134, 137, 200, 300, 301, 400, 401};
constexpr std::array<uint16_t, 22> kRatedCurrent = {0,   10,  18,  28,  39,  48,  62,  78,  92,  112, 150,
                                                    160, 210, 275, 361, 450, 550, 600, 862, 900, 1006, 1250};
constexpr std::array<uint16_t, 22> kDefaultCt = {0,   50,  25,  25,  50,  50,  110, 110, 110, 110,  160,
                                                 160, 200, 250, 330, 500, 500, 700, 1000, 1000, 1000, 1200};

}  // namespace

StarterDefaults StarterDefaults::forSelection(int firmwareIndex, int model) {
    StarterDefaults d;
    d.firmwareNumber = kFirmwareNumbers.at(static_cast<size_t>(firmwareIndex));
    const uint16_t rated = kRatedCurrent.at(static_cast<size_t>(model));
    // The generic model 1 identifies itself by frame rating 0.
    d.frameRating = model == 1 ? 0 : rated;
    for (const FixedDefault &f : kFixed)
        d.parameters[f.address] = f.word;
    d.parameters[1001] = model == 1 ? 5 : static_cast<uint16_t>(std::nearbyint(rated * 0.5));
    d.parameters[1051] = firmwareIndex < 10 ? 1 : 0;
    d.parameters[1073] = rated;
    d.parameters[1074] = kDefaultCt.at(static_cast<size_t>(model));
    d.parameters[1101] = firmwareIndex < 13 ? 1 : 3;
    d.parameters[1112] = firmwareIndex < 7 ? 4 : firmwareIndex <= 8 ? 68 : 5;
    if (firmwareIndex >= 8)
        d.parameters[1113] = firmwareIndex == 8 ? 4 : 7;
    return d;
}
