#pragma once

#include "starterdefaults.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The holding registers of one simulated starter (one node address):
// - 1001-1113 its parameters, as the chosen firmware and model have them, with the fault
//   history (three records of code, hhmm, mmdd) in 1085-1093 and a running clock in 1075-1080;
// - 2000-2021 its live signals, computed at every read from the motor state, the Motor FLA
//   and the input voltage, so they move over time like a real starter's.
// Writes follow the factory access rule: the access code written alone to 1072 unlocks the
// parameters for the node's next write request, which uses the access up whatever its
// outcome. Writes to the clock registers alone need no code and leave the access as it is.
class RegisterImage {
public:
    static constexpr uint16_t kFactoryPasswordRegister = 1072;
    static constexpr uint16_t kResetRegister = 1071;
    static constexpr uint16_t kFirstClockRegister = 1075;  // year, month, day, hour, minute, second
    static constexpr uint16_t kLastClockRegister = 1080;
    static constexpr uint16_t kRevisionRegister = 1081;
    static constexpr uint16_t kFirstFaultRegister = 1085;
    static constexpr uint16_t kLastFaultRegister = 1093;
    static constexpr uint16_t kFirstSignalRegister = 2000;
    static constexpr uint16_t kLastSignalRegister = 2021;
    static constexpr uint16_t kStarterStateRegister = 2018;

    // Modbus exception codes the image answers with.
    static constexpr uint8_t kIllegalFunction = 1;
    static constexpr uint8_t kIllegalDataAddress = 2;
    static constexpr uint8_t kIllegalDataValue = 3;

    explicit RegisterImage(const StarterDefaults &defaults);

    // The measured signals step through 0..Words-1 extra words, one step per read (0: off).
    void setSignalRipple(int words) { m_ripple = words; }

    // 0 when every register was read into `words`, else the exception code.
    uint8_t read(uint16_t address, uint16_t count, std::vector<uint16_t> &words) const;
    // 0 when written, else the exception code; `note` says why a write was refused.
    uint8_t write(uint16_t address, const std::vector<uint16_t> &words, std::string &note);

    // Control commands, past the access rule. False for an address the image does not have.
    bool set(uint16_t address, uint16_t value);
    // Hands a pinned signal back to the simulation; the starter state returns to stopped.
    bool release(uint16_t address);

    bool hasFactoryAccess() const { return m_access; }
    // Switched off and on: the parameters are kept (they live in non-volatile memory), an access
    // given before is gone.
    void restart() { m_access = false; }

private:
    bool isParameter(uint16_t address) const;
    bool isReadable(uint16_t address) const;
    uint16_t clockWord(uint16_t address) const;
    static bool clockValueInRange(uint16_t address, uint16_t value);
    bool setClockField(uint16_t address, uint16_t value);
    void runResetCommand(uint16_t command);
    std::array<uint16_t, kLastSignalRegister - kFirstSignalRegister + 1> signalWords() const;

    StarterDefaults m_defaults;
    std::map<uint16_t, uint16_t> m_words;  // parameters and fault history
    long long m_clockOffsetSeconds = 0;     // starter clock minus the computer's clock
    uint16_t m_starterState = 0;
    std::array<std::optional<uint16_t>, kLastSignalRegister - kFirstSignalRegister + 1> m_pins;
    bool m_access = false;
    int m_ripple = 0;
    mutable unsigned m_signalReads = 0;
};
