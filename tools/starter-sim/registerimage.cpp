/*
 * Models one node's registers. The parameters and fault history live in a map seeded from the
 * defaults. The clock is kept as an offset from the computer's local time. The live signals are
 * computed at read time from the elapsed run time, the starter state and two parameters, and
 * pinned values are laid over them. read and write check every address before producing or storing
 * anything. write also enforces the one-shot factory access and the value ranges, then stores the
 * words, sending the reset and clock registers to their own handlers.
 */
#include "registerimage.h"

#include "comm/factoryaccesscode.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>

namespace {

// A history to look at out of the box: over load during decel on 3 March at 9:45, over
// temperature during accel on 24 December at 17:30, current imbalance on 1 January at 8:00.
constexpr uint16_t kFaultHistory[9] = {12, 945, 303, 7, 1730, 1224, 21, 800, 101};

// Registers a factory reset leaves alone: identity, counters and clock.
bool keptByFactoryReset(uint16_t address) {
    // The constructor sets 1073 to the frame rating and the revision register to the firmware
    // number, so a factory reset keeps what the constructor gave them.
    return address == 1073 || address == RegisterImage::kRevisionRegister ||
           (address >= RegisterImage::kFirstClockRegister && address <= RegisterImage::kLastClockRegister) ||
           (address >= 1094 && address <= 1097);
}

// Seconds since the simulator started, shared by every node so that their signals move together.
double runSeconds() {
    // The static is set on the first call, so time zero is the first signal read, not the start of
    // the program.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The computer's local wall time as seconds of a calendar without daylight-saving jumps.
long long localCalendarSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Running timegm on the local broken-down time gives the local wall time counted as if it were
    // UTC. For example, 14:00 local time in any zone becomes the seconds for 14:00 UTC, so
    // gmtime_r later returns the local fields unchanged.
    return static_cast<long long>(timegm(&local));
}

int daysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

uint16_t toWord(double value) {
    // Values are clamped to the word range and rounded half away from zero: -3 gives 0, 12.5 gives
    // 13 and 70000 gives 65535.
    if (value <= 0)
        return 0;
    if (value >= 65535)
        return 65535;
    return static_cast<uint16_t>(std::lround(value));
}

}  // namespace

// These keys are overwritten after the defaults are copied, so they exist even when the defaults
// do not hold them.
RegisterImage::RegisterImage(const StarterDefaults &defaults) : m_defaults(defaults), m_words(defaults.parameters) {
    m_words[kRevisionRegister] = defaults.firmwareNumber;
    m_words[1073] = defaults.frameRating;
    for (uint16_t i = 0; i < 9; ++i)
        m_words[static_cast<uint16_t>(kFirstFaultRegister + i)] = kFaultHistory[i];
}

bool RegisterImage::isParameter(uint16_t address) const {
    const bool faultHistory = address >= kFirstFaultRegister && address <= kLastFaultRegister;
    // The fault history can be read, but a write that touches it is refused with illegal data
    // address.
    return !faultHistory && m_words.count(address) != 0;
}

bool RegisterImage::isReadable(uint16_t address) const {
    return m_words.count(address) != 0 || (address >= kFirstSignalRegister && address <= kLastSignalRegister);
}

uint8_t RegisterImage::read(uint16_t address, uint16_t count, std::vector<uint16_t> &words) const {
    words.clear();
    // The loop runs in 32 bits so that a range cannot wrap around. For example, address 0xFFFF
    // with count 2 reaches 0x10000 and is refused instead of continuing at 0.
    for (uint32_t a = address; a < uint32_t(address) + count; ++a) {
        if (a > 0xFFFF || !isReadable(static_cast<uint16_t>(a)))
            return kIllegalDataAddress;
    }
    std::array<uint16_t, kLastSignalRegister - kFirstSignalRegister + 1> signals{};
    // The signals are computed only when the range reaches 2000, and then once per request. All
    // signals in one read therefore share the same instant and the same ripple step.
    if (address + count > kFirstSignalRegister)
        signals = signalWords();
    for (uint32_t a = address; a < uint32_t(address) + count; ++a) {
        const auto reg = static_cast<uint16_t>(a);
        if (reg >= kFirstSignalRegister)
            words.push_back(signals[reg - kFirstSignalRegister]);
        else if (reg >= kFirstClockRegister && reg <= kLastClockRegister)
            words.push_back(clockWord(reg));
        else
            words.push_back(m_words.at(reg));
    }
    return 0;
}

uint8_t RegisterImage::write(uint16_t address, const std::vector<uint16_t> &words, std::string &note) {
    const size_t end = size_t(address) + words.size();
    for (size_t a = address; a < end; ++a) {
        // Any refused address also ends a granted factory access, and nothing has been stored at
        // that point.
        if (a > 0xFFFF || !isParameter(static_cast<uint16_t>(a))) {
            m_access = false;
            note = "read-only or unknown register";
            return kIllegalDataAddress;
        }
    }
    // Only a single-word write to 1072 is treated as an access attempt. A longer write that covers
    // 1072 needs access like any other write, and the store loop skips 1072.
    if (address == kFactoryPasswordRegister && words.size() == 1) {
        // The code is a key, not a setting: the register keeps its value either way.
        m_access = words[0] == kln2::kFactoryAccessCode;
        note = m_access ? "factory access granted" : "wrong factory access code";
        return 0;
    }
    // A write covering only 1075-1080 needs no code and leaves the access as it is. A write
    // covering 1074-1075, for example, needs the code.
    const bool clockOnly = address >= kFirstClockRegister && end - 1 <= kLastClockRegister;
    if (!clockOnly) {
        const bool granted = m_access;
        // The access is used up here, so it is gone even if a value check below refuses the write.
        m_access = false;
        if (!granted) {
            note = "no factory access";
            return kIllegalFunction;
        }
    }
    for (uint32_t a = address; a < end; ++a) {
        const uint16_t value = words[a - address];
        // Commands 3 and 4 pass this check but have no effect in runResetCommand. Every accepted
        // command still leaves the register at 0.
        if (a == kResetRegister && value > 4) {
            note = "no such reset command";
            return kIllegalDataValue;
        }
        // Checked before anything is stored, so a refused write changes nothing.
        if (a >= kFirstClockRegister && a <= kLastClockRegister && !clockValueInRange(static_cast<uint16_t>(a), value)) {
            note = "clock value out of range";
            return kIllegalDataValue;
        }
    }
    for (uint32_t a = address; a < end; ++a) {
        const auto reg = static_cast<uint16_t>(a);
        const uint16_t value = words[a - address];
        if (reg == kFactoryPasswordRegister)
            continue;
        if (reg == kResetRegister)
            runResetCommand(value);
        else if (reg >= kFirstClockRegister && reg <= kLastClockRegister)
            setClockField(reg, value);
        else
            m_words[reg] = value;
    }
    return 0;
}

bool RegisterImage::set(uint16_t address, uint16_t value) {
    // Control commands bypass the access rule. A pinned signal overrides the computed value until
    // it is released.
    if (address >= kFirstSignalRegister && address <= kLastSignalRegister) {
        if (address == kStarterStateRegister)
            m_starterState = value;
        else
            m_pins[address - kFirstSignalRegister] = value;
        return true;
    }
    if (address >= kFirstClockRegister && address <= kLastClockRegister)
        return setClockField(address, value);
    // An unknown address is refused and is not added to the map.
    if (m_words.count(address) == 0)
        return false;
    m_words[address] = value;
    return true;
}

bool RegisterImage::release(uint16_t address) {
    if (address < kFirstSignalRegister || address > kLastSignalRegister)
        return false;
    if (address == kStarterStateRegister)
        m_starterState = 0;
    else
        m_pins[address - kFirstSignalRegister].reset();
    return true;
}

uint16_t RegisterImage::clockWord(uint16_t address) const {
    // The stored offset moves the local calendar time, and gmtime_r returns its fields without any
    // time-zone shift.
    const std::time_t t = static_cast<std::time_t>(localCalendarSeconds() + m_clockOffsetSeconds);
    std::tm c{};
    gmtime_r(&t, &c);
    switch (address - kFirstClockRegister) {
    case 0: return static_cast<uint16_t>(c.tm_year + 1900);
    case 1: return static_cast<uint16_t>(c.tm_mon + 1);
    case 2: return static_cast<uint16_t>(c.tm_mday);
    case 3: return static_cast<uint16_t>(c.tm_hour);
    case 4: return static_cast<uint16_t>(c.tm_min);
    default: return static_cast<uint16_t>(c.tm_sec);
    }
}

bool RegisterImage::clockValueInRange(uint16_t address, uint16_t value) {
    static constexpr uint16_t lowest[6] = {2000, 1, 1, 0, 0, 0};
    static constexpr uint16_t highest[6] = {2047, 12, 31, 23, 59, 59};
    const int field = address - kFirstClockRegister;
    // The limits are the same for every month, so day 31 passes here, and setClockField clamps it
    // to the month's length.
    return value >= lowest[field] && value <= highest[field];
}

bool RegisterImage::setClockField(uint16_t address, uint16_t value) {
    if (!clockValueInRange(address, value))
        return false;
    const long long base = localCalendarSeconds();
    const std::time_t t = static_cast<std::time_t>(base + m_clockOffsetSeconds);
    std::tm c{};
    gmtime_r(&t, &c);
    int year = c.tm_year + 1900;
    int month = c.tm_mon + 1;
    int day = c.tm_mday;
    switch (address - kFirstClockRegister) {
    case 0: year = value; break;
    case 1: month = value; break;
    case 2: day = value; break;
    case 3: c.tm_hour = value; break;
    case 4: c.tm_min = value; break;
    default: c.tm_sec = value; break;
    }
    // A day the month does not have becomes its last day, as a month change would leave it.
    if (day > daysInMonth(year, month))
        day = daysInMonth(year, month);
    c.tm_year = year - 1900;
    c.tm_mon = month - 1;
    c.tm_mday = day;
    // Only the offset is kept, so the clock keeps running from the new value. Moving the hour from
    // 10 to 12 adds 7200 seconds.
    m_clockOffsetSeconds = static_cast<long long>(timegm(&c)) - base;
    return true;
}

void RegisterImage::runResetCommand(uint16_t command) {
    if (command == 1) {
        // Thermal capacity and lockout timers.
        for (uint16_t a = 1055; a <= 1059; ++a)
            m_words[a] = 0;
    } else if (command == 2) {
        // Only addresses present in the defaults are restored, so registers the constructor added
        // are left alone unless the defaults hold them too.
        for (const auto &[address, word] : m_defaults.parameters) {
            if (!keptByFactoryReset(address))
                m_words[address] = word;
        }
    }
    // The command register itself always reads 0: the starter has carried the command out.
    m_words[kResetRegister] = 0;
}

std::array<uint16_t, RegisterImage::kLastSignalRegister - RegisterImage::kFirstSignalRegister + 1>
RegisterImage::signalWords() const {
    constexpr double twoPi = 2 * std::numbers::pi;
    const double t = runSeconds();
    const uint16_t state = m_starterState;
    // States 1, 3 and 4 draw current, and only state 3 also sets relay 3 and the at-speed LED.
    const bool currentFlows = state == 1 || state == 3 || state == 4;
    // Without the Motor FLA there is no current. Without 1029 the line voltage is taken as 480 V.
    const double fla = m_words.count(1001) ? m_words.at(1001) : 0;
    const double lineVoltage = m_words.count(1029) ? m_words.at(1029) : 480;

    double current[3];
    double voltage[3];
    for (int k = 0; k < 3; ++k) {
        const double phase = k * twoPi / 3;
        // The phases are 120 degrees apart. Current is 80% of the FLA with a ±2% swing over 4 s,
        // so an FLA of 100 gives 78 to 82 A.
        current[k] = currentFlows ? 0.8 * fla * (1 + 0.02 * std::sin(twoPi * t / 4 + phase)) : 0;
        // Voltage swings ±1% over 5 s, so 480 V gives about 475 to 485 V.
        voltage[k] = lineVoltage * (1 + 0.01 * std::sin(twoPi * t / 5 + phase));
    }
    const double averageCurrent = (current[0] + current[1] + current[2]) / 3;
    const double averageVoltage = (voltage[0] + voltage[1] + voltage[2]) / 3;
    const double powerFactor = currentFlows ? 0.85 + 0.02 * std::sin(twoPi * t / 7) : 0;

    std::array<uint16_t, kLastSignalRegister - kFirstSignalRegister + 1> s{};
    s[0] = toWord(current[0]);
    s[1] = toWord(current[1]);
    s[2] = toWord(current[2]);
    s[3] = 0;  // ground fault current
    s[4] = toWord(voltage[0]);
    s[5] = toWord(voltage[1]);
    s[6] = toWord(voltage[2]);
    s[7] = toWord(powerFactor * 100);
    // Power in kW is √3 × V × I × PF / 1000. For example, 480 V, 80 A and 0.85 give 56.5, which is
    // stored as 57.
    s[8] = toWord(std::sqrt(3.0) * averageVoltage * averageCurrent * powerFactor / 1000);
    s[9] = toWord(averageCurrent);
    s[10] = toWord(averageVoltage);
    s[11] = currentFlows ? 35 : 0;  // thermal capacity %
    s[12] = toWord(averageCurrent);  // RMS phase current
    s[13] = 0;                       // fault class
    s[14] = 255;                     // fault code: none
    s[15] = static_cast<uint16_t>((currentFlows ? 1 : 0) | (state == 3 ? 4 : 0));  // relays 1 and 3
    // LED flags are active-low: power on always, "at speed" while running.
    s[16] = static_cast<uint16_t>(0xFF & ~0x80 & ~(state == 3 ? 0x40 : 0));
    s[17] = 0;  // key value
    s[18] = state;
    s[19] = 0;  // jog input
    s[20] = 0;  // dual ramp input
    s[21] = 248;
    if (m_ripple > 0) {
        // The counter goes up on every signal computation, so a ripple of 3 adds 0, 1, 2, 0 and so
        // on. The ripple reaches only the measured current, voltage, power-factor and power words,
        // not the status words.
        const auto step = static_cast<uint16_t>(m_signalReads++ % unsigned(m_ripple));
        for (const size_t i : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 12})
            s[i] = static_cast<uint16_t>(s[i] + step);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        // Pins are applied last, so a pinned word ignores the ripple as well.
        if (m_pins[i])
            s[i] = *m_pins[i];
    }
    return s;
}
