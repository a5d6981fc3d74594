#pragma once

#include <string>
#include <vector>

// The command line of the simulated starter. Other tools and tests drive it through these
// options, so their names and meaning stay fixed; `--help` prints them.
struct SimOptions {
    enum class Medium { None, Tcp, Rtu, RtuOverTcp, RtuPty };

    int firmwareIndex = 18;          // position in the firmware list (18 = 4.01)
    int model = 14;                  // drive model 1..21
    std::vector<int> nodes;          // node addresses served; empty means node 1
    Medium medium = Medium::None;
    int port = -1;                   // TCP media; 0 = let the system choose
    std::string ttyPath;             // RTU: the device; RtuPty: the link to the pty made
    int baud = 19200;                // RTU
    int busyWindowMs = 0;            // polling without sleeping after traffic; 0 = off
    int signalRipple = 0;            // measured signals step through 0..N-1 words, one per read
    std::string logPath;             // one JSON line per request
    std::string controlPath;         // fault and register commands, re-read on change
    std::vector<std::string> faults; // command lines given with --fault
    bool helpRequested = false;

    // Parses argv. On a mistake returns false with a one-line reason in `error`.
    bool parse(int argc, char **argv, std::string &error);

    static std::string helpText();
};
