#pragma once

#include "foundation/delay.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A command that changes a register once (control file "set", "motor-running", "fault-history"
// and the status words).
struct RegisterCommand {
    uint16_t address = 0;
    std::optional<uint16_t> value;  // none: hand a pinned signal back to the simulation
    std::optional<int> node;        // none: every node
};

// The faults in force and how many more requests each of them may spoil. Commands come as
// text lines (see the simulator's --help); the same grammar serves --fault and the control file.
class FaultPlan {
public:
    // What to do with one request.
    struct Decision {
        bool silence = false;
        uint8_t exception = 0;
        int delayMs = 0;
        bool badCrc = false;
        bool wrongNode = false;
        int parts = 1;
        int gapMs = 0;
        int floodBytes = 0;      // bytes of noise sent in place of the answer
        bool wrongEcho = false;  // a write's answer names another register count
        // The request goes unanswered and is not carried out, and then: the connection it
        // came on is closed, the simulator ends, or its line goes away (and it ends).
        bool closeConnection = false;
        bool exit = false;
        bool dropPty = false;
        // The starter is switched off and on: the request goes unanswered, and so do the next
        // `restartOff` requests to the node while it starts up.
        bool restart = false;
        long restartOff = 0;
        std::vector<std::string> applied;  // names of the faults used, for the log

        bool endsTheRequest() const { return silence || closeConnection || exit || dropPty || restart; }
    };

    // Parses `lines` into faults and register commands. On a mistake returns false with
    // "line N: reason" in `error` and leaves `plan` and `commands` untouched.
    static bool parse(const std::vector<std::string> &lines, FaultPlan &plan, std::vector<RegisterCommand> &commands,
                      std::string &error);

    // Picks the faults that match a request and uses one of each fault's count. A request
    // that goes unanswered (silence, a closed connection, the end of the simulator) gets
    // nothing else. `first`/`count` are the registers the request touches (count 0: none);
    // `hasCrc` is false on Modbus TCP, where a bad CRC cannot be sent; `number` counts the
    // requests since the simulator started, 1 the first.
    Decision decide(int node, uint16_t first, uint16_t count, bool hasCrc, long number);

    // Replaces the faults that came from the control file by those of `control`; the
    // faults given on the command line stay, with what is left of their counts.
    void replaceControlFaults(const FaultPlan &control);

private:
    enum class Kind {
        Exception,
        Silence,
        Delay,
        BadCrc,
        WrongNode,
        Split,
        Flood,
        WrongEcho,
        CloseConnection,
        Exit,
        DropPty,
        Restart,
    };
    struct Rule {
        Kind kind = Kind::Silence;
        int code = 0;
        uint16_t reg = 0;
        int delayMs = 0;
        int parts = 1;
        int gapMs = 0;
        int floodBytes = 0;
        long offRequests = 0;           // restart: requests left unanswered after it
        std::optional<long> remaining;  // none: every matching request
        std::optional<long> from;       // in force from this request number on
        std::optional<int> node;
        bool fromControl = false;
    };

    bool matches(const Rule &rule, int node, uint16_t first, uint16_t count, bool hasCrc, long number) const;
    // The faults after which the request goes unanswered.
    static bool endsTheRequest(Kind kind);
    static const char *name(Kind kind);

    std::vector<Rule> m_rules;
};
