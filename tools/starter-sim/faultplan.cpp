/*
 * Turns control lines into per-request fault rules and one-shot register commands, and picks the
 * faults for each request. parse checks every line before it replaces the plan's rules or the
 * command list. replaceControlFaults swaps in the rules of a control file and keeps the rest.
 * decide is called once per request with its node, register range, CRC presence and request
 * number; it spends the counts of the rules it uses and returns a Decision.
 */
#include "faultplan.h"
#include "foundation/delay.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// errno is cleared first, so a number too large for long, which strtol clamps, is rejected as
// well. Empty text is refused because strtol would return 0 with end already at the terminator.
bool toNumber(const std::string &text, long min, long max, long &out) {
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    out = value;
    return true;
}

// The live signal registers that have a command of their own, so that a test or a user can
// drive every indicator of the status window by name; 0 for any other word.
int statusWordRegister(const std::string &kind) {
    if (kind == "fault-code")
        return 2014;
    if (kind == "relays")
        return 2015;
    if (kind == "led-status")
        return 2016;
    if (kind == "starter-state")
        return 2018;
    if (kind == "system-state")
        return 2021;
    return 0;
}

// "fault-history 5,1515,229 15,1111,431": the records from the first (the latest fault) on;
// records not given read as 0,0,0 (no fault recorded).
bool parseFaultHistory(const std::vector<std::string> &words, std::optional<int> node,
                       std::vector<RegisterCommand> &commands) {
    // words[0] is the command word itself, so 2 to 4 words means one to three records.
    if (words.size() < 2 || words.size() > 4)
        return false;
    std::vector<uint16_t> values(9, 0);
    for (size_t r = 1; r < words.size(); ++r) {
        std::istringstream record(words[r]);
        std::string field;
        size_t k = 0;
        // A record needs exactly three comma-separated numbers: a fourth field fails inside the
        // loop and fewer fail on k. getline gives no empty field after a final comma, so "5,1,2,"
        // would pass the count and is caught by the trailing comma test; "5,,2" fails because the
        // empty field is not a number.
        for (; std::getline(record, field, ','); ++k) {
            long value = 0;
            if (k >= 3 || !toNumber(field, 0, 65535, value))
                return false;
            values[(r - 1) * 3 + k] = static_cast<uint16_t>(value);
        }
        if (k != 3 || words[r].back() == ',')
            return false;
    }
    // Field k of record r goes to register 1085 + 3(r-1) + k, so "fault-history 5,1515,229" writes
    // 5, 1515 and 229 to 1085..1087 and 0 to 1088..1093.
    for (uint16_t i = 0; i < 9; ++i) {
        RegisterCommand command;
        command.node = node;
        command.address = static_cast<uint16_t>(1085 + i);
        command.value = values[i];
        commands.push_back(command);
    }
    return true;
}

}  // namespace

const char *FaultPlan::name(Kind kind) {
    switch (kind) {
    case Kind::Exception: return "exception";
    case Kind::Silence: return "silence";
    case Kind::Delay: return "delay";
    case Kind::BadCrc: return "bad-crc";
    case Kind::WrongNode: return "wrong-node";
    case Kind::Split: return "split";
    case Kind::Flood: return "flood";
    case Kind::WrongEcho: return "wrong-echo";
    case Kind::CloseConnection: return "close-connection";
    case Kind::Exit: return "exit";
    case Kind::DropPty: return "drop-pty";
    case Kind::Restart: return "restart";
    }
    return "?";
}

// Builds into locals and moves them into plan and commands only once every line is accepted, so on
// failure both keep their previous contents and error names the line number and the raw text.
bool FaultPlan::parse(const std::vector<std::string> &lines, FaultPlan &plan, std::vector<RegisterCommand> &commands,
                      std::string &error) {
    std::vector<Rule> rules;
    std::vector<RegisterCommand> registerCommands;
    int lineNumber = 0;
    for (const std::string &raw : lines) {
        ++lineNumber;
        // Everything from '#' on is a comment, so a line holding only a comment is skipped as
        // empty.
        const std::string line = raw.substr(0, raw.find('#'));
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        // fail always returns false, so a check can return it directly.
        const auto fail = [&](const std::string &reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason + " (" + raw + ")";
            return false;
        };

        // Trailing qualifiers, in any order.
        std::optional<long> times;
        std::optional<long> at;
        std::optional<int> node;
        // Qualifier pairs are peeled off the end while at least three words remain, so the command
        // word always survives: "exception 2 100 node 5 times 3" leaves "exception 2 100" with
        // times 3 and node 5. A repeated qualifier is an error; a pair that is not a qualifier
        // stops the peeling and is left to the command's own argument check.
        while (words.size() >= 3) {
            const std::string &key = words[words.size() - 2];
            long value = 0;
            if (key == "times") {
                if (times || !toNumber(words.back(), 1, 1000000000, value))
                    return fail("times takes a count of at least 1");
                times = value;
            } else if (key == "at") {
                if (at || !toNumber(words.back(), 1, 1000000000, value))
                    return fail("at takes a request number of at least 1");
                at = value;
            } else if (key == "node") {
                if (node || !toNumber(words.back(), 0, 255, value))
                    return fail("node takes an address 0..255");
                node = static_cast<int>(value);
            } else {
                break;
            }
            words.resize(words.size() - 2);
        }

        const std::string &kind = words[0];
        const size_t args = words.size() - 1;
        Rule rule;
        // Without times, remaining stays empty and the rule never runs out; without at, it matches
        // from the first request.
        rule.remaining = times;
        rule.from = at;
        rule.node = node;
        // Commands that change registers act once, when they are read.
        const auto registerCommand = [&] {
            if (times)
                return fail(kind + " takes no count");
            if (at)
                return fail(kind + " takes no request number");
            return true;
        };
        long a = 0;
        long b = 0;
        if (kind == "exception") {
            if (args != 2 || !toNumber(words[1], 1, 255, a) || !toNumber(words[2], 0, 65535, b))
                return fail("exception takes CODE (1..255) and REGISTER");
            rule.kind = Kind::Exception;
            rule.code = static_cast<int>(a);
            rule.reg = static_cast<uint16_t>(b);
        } else if (kind == "silence" || kind == "bad-crc" || kind == "wrong-node" || kind == "wrong-echo") {
            if (args != 0)
                return fail(kind + " takes no value");
            rule.kind = kind == "silence"      ? Kind::Silence
                        : kind == "bad-crc"    ? Kind::BadCrc
                        : kind == "wrong-node" ? Kind::WrongNode
                                               : Kind::WrongEcho;
        } else if (kind == "close-connection") {
            if (args != 0)
                return fail(kind + " takes no value");
            rule.kind = Kind::CloseConnection;
        } else if (kind == "exit" || kind == "drop-pty") {
            if (args != 0)
                return fail(kind + " takes no value");
            // times is refused but at is not, so "exit at 10" matches from request 10 on.
            if (times)
                return fail(kind + " takes no count: the simulator ends");
            rule.kind = kind == "exit" ? Kind::Exit : Kind::DropPty;
        } else if (kind == "restart") {
            if (args > 1 || (args == 1 && !toNumber(words[1], 0, 1000000, a)))
                return fail("restart takes the requests it stays off for (0..1000000)");
            if (times)
                return fail("restart takes no count: the starter restarts once");
            rule.kind = Kind::Restart;
            rule.offRequests = a;
            // remaining is forced to 1, so the rule fires once and then no longer matches; with no
            // argument the off count stays 0.
            rule.remaining = 1;
        } else if (kind == "flood") {
            if (args != 1 || !toNumber(words[1], 1, 1000000, a))
                return fail("flood takes BYTES (1..1000000)");
            rule.kind = Kind::Flood;
            rule.floodBytes = static_cast<int>(a);
        } else if (kind == "delay") {
            if (args != 1 || !toNumber(words[1], 0, 600000, a))
                return fail("delay takes milliseconds");
            rule.kind = Kind::Delay;
            rule.delayMs = static_cast<int>(a);
        } else if (kind == "split") {
            if (args != 2 || !toNumber(words[1], 2, 256, a) || !toNumber(words[2], 0, 60000, b))
                return fail("split takes PARTS (2..256) and GAP_MS");
            rule.kind = Kind::Split;
            rule.parts = static_cast<int>(a);
            rule.gapMs = static_cast<int>(b);
        } else if (kind == "fault-history") {
            if (!registerCommand())
                return false;
            std::vector<RegisterCommand> history;
            if (!parseFaultHistory(words, node, history))
                return fail("fault-history takes one to three records CODE,HHMM,MMDD (each 0..65535)");
            registerCommands.insert(registerCommands.end(), history.begin(), history.end());
            continue;
        } else if (const int reg = statusWordRegister(kind); reg != 0) {
            if (!registerCommand())
                return false;
            RegisterCommand command;
            command.node = node;
            command.address = static_cast<uint16_t>(reg);
            // "auto" leaves command.value unassigned.
            if (args != 1 || (words[1] != "auto" && !toNumber(words[1], 0, 65535, a)))
                return fail(kind + " takes a VALUE (0..65535) or auto");
            if (words[1] != "auto")
                command.value = static_cast<uint16_t>(a);
            registerCommands.push_back(command);
            continue;
        } else if (kind == "motor-running" || kind == "set") {
            if (!registerCommand())
                return false;
            RegisterCommand command;
            command.node = node;
            if (kind == "motor-running") {
                if (args > 1 || (args == 1 && words[1] != "on" && words[1] != "off"))
                    return fail("motor-running takes on or off");
                command.address = 2018;
                // No argument or "on" writes 3 to register 2018, "off" writes 0.
                command.value = static_cast<uint16_t>(args == 1 && words[1] == "off" ? 0 : 3);
            } else {
                if (args != 2 || !toNumber(words[1], 0, 65535, a))
                    return fail("set takes REGISTER and VALUE (0..65535 or auto)");
                command.address = static_cast<uint16_t>(a);
                if (words[2] != "auto") {
                    if (!toNumber(words[2], 0, 65535, b))
                        return fail("set takes REGISTER and VALUE (0..65535 or auto)");
                    command.value = static_cast<uint16_t>(b);
                }
            }
            registerCommands.push_back(command);
            continue;
        } else {
            return fail("unknown command '" + kind + "'");
        }
        rules.push_back(rule);
    }
    plan.m_rules = std::move(rules);
    commands = std::move(registerCommands);
    return true;
}

// Rules from earlier control versions are removed and the new ones appended after the rest, while
// rules not from control keep their counts. Because decide takes the earliest matching rule of a
// kind, a rule not from control wins over a control rule of the same kind.
void FaultPlan::replaceControlFaults(const FaultPlan &control) {
    std::erase_if(m_rules, [](const Rule &rule) { return rule.fromControl; });
    for (Rule rule : control.m_rules) {
        rule.fromControl = true;
        m_rules.push_back(rule);
    }
}

// These five kinds leave the request unanswered; decide handles them in its first pass and skips
// them in the second.
bool FaultPlan::endsTheRequest(Kind kind) {
    return kind == Kind::Silence || kind == Kind::CloseConnection || kind == Kind::Exit || kind == Kind::DropPty
           || kind == Kind::Restart;
}

// A rule matches when its count is not used up, the request number has reached at, and the node
// fits. An exception needs its register inside [first, first + count): first 100 with count 4
// matches registers 100 to 103. The sum is taken in 32 bits, so first 65535 with count 2 does not
// wrap to 1. bad-crc matches only requests that carry a CRC.
bool FaultPlan::matches(const Rule &rule, int node, uint16_t first, uint16_t count, bool hasCrc, long number) const {
    if (rule.remaining && *rule.remaining <= 0)
        return false;
    if (rule.from && number < *rule.from)
        return false;
    if (rule.node && *rule.node != node)
        return false;
    if (rule.kind == Kind::Exception)
        return count > 0 && rule.reg >= first && uint32_t(rule.reg) < uint32_t(first) + count;
    if (rule.kind == Kind::BadCrc)
        return hasCrc;
    return true;
}

FaultPlan::Decision FaultPlan::decide(int node, uint16_t first, uint16_t count, bool hasCrc, long number) {
    Decision d;
    const auto use = [&](Rule &rule) {
        if (rule.remaining)
            --*rule.remaining;
        d.applied.push_back(name(rule.kind));
    };
    // What leaves the request unanswered wins, the most final first: the simulator's end, then
    // the line's, the connection's, the starter's restart, and silence.
    for (const Kind final : {Kind::Exit, Kind::DropPty, Kind::CloseConnection, Kind::Restart, Kind::Silence}) {
        for (Rule &rule : m_rules) {
            if (rule.kind != final || !matches(rule, node, first, count, hasCrc, number))
                continue;
            // Only the first matching rule of the most final kind is used, so only one count is
            // spent, e.g. with silence and delay both matching, the delay rule keeps its count.
            use(rule);
            d.exit = final == Kind::Exit;
            d.dropPty = final == Kind::DropPty;
            d.closeConnection = final == Kind::CloseConnection;
            d.silence = final == Kind::Silence;
            d.restart = final == Kind::Restart;
            d.restartOff = final == Kind::Restart ? rule.offRequests : 0;
            return d;
        }
    }
    // Otherwise the other kinds combine, at most one rule of each, the earliest in m_rules: a
    // delay and a bad-crc rule both apply to the same request.
    bool taken[static_cast<int>(Kind::Restart) + 1] = {};
    for (Rule &rule : m_rules) {
        const int k = static_cast<int>(rule.kind);
        if (endsTheRequest(rule.kind) || taken[k] || !matches(rule, node, first, count, hasCrc, number))
            continue;
        taken[k] = true;
        use(rule);
        switch (rule.kind) {
        case Kind::Exception: d.exception = static_cast<uint8_t>(rule.code); break;
        case Kind::Delay: d.delayMs = rule.delayMs; break;
        case Kind::BadCrc: d.badCrc = true; break;
        case Kind::WrongNode: d.wrongNode = true; break;
        case Kind::Split:
            d.parts = rule.parts;
            d.gapMs = rule.gapMs;
            break;
        case Kind::Flood: d.floodBytes = rule.floodBytes; break;
        case Kind::WrongEcho: d.wrongEcho = true; break;
        // Skipped above by endsTheRequest; listed so the switch covers every kind.
        case Kind::Silence:
        case Kind::CloseConnection:
        case Kind::Exit:
        case Kind::DropPty:
        case Kind::Restart: break;
        }
    }
    return d;
}
