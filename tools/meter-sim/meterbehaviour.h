#pragma once

#include <string>
#include <vector>

// What a simulated bench multimeter answers to one command line: the echo of the line, the
// answer of a query on a line of its own, or one of the faults a test asks for. No I/O here;
// main.cpp feeds it the lines read from the tty and writes back what it returns.
class MeterBehaviour {
public:
    enum class Fault { None, Silence, EchoOnly, Garbage, Flood, WrongFunction };

    struct Settings {
        std::string current = "+2.000E-01";  // FETC? under a current function
        std::string voltage = "+4.800E+02";  // FETC? under any other function
        std::string function = "volt:dc";    // the function after power-up and *RST
        std::string answerEnd = "\n";        // after an answer ("\r\n" with --crlf)
        Fault fault = Fault::None;
        int faultTimes = 0;                  // commands the fault applies to; 0 every one
        int floodBytes = 2000;
        int replyDelayMs = 0;
    };

    explicit MeterBehaviour(Settings settings);

    // The bytes to send back for one received line (without its line feed; a carriage return
    // before it is part of the line and echoed).
    std::string reply(const std::string &line);

    // One control command ("current +1.5E-01", "fault echo-only times 3", "normal", ...):
    // false with `error` when it is not understood.
    bool apply(const std::string &command, std::string &error);
    // A fresh control file: back to the start settings, then its commands in order.
    bool applyControl(const std::vector<std::string> &lines, std::string &error);

    const std::string &function() const { return m_function; }
    const Settings &settings() const { return m_now; }
    // The name of the fault applied to the last reply, empty when none.
    const std::string &lastFault() const { return m_lastFault; }

    static bool parseFault(const std::string &name, Fault &fault);
    static std::string faultName(Fault fault);

private:
    bool faultActive();

    Settings m_start;
    Settings m_now;
    std::string m_function;
    int m_faultsUsed = 0;
    std::string m_lastFault;
};
