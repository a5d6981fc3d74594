/*
 * Decides the bytes a simulated meter sends back for each command line and holds the settings that
 * shape them. The constructor fixes the start settings, apply and applyControl change a live copy,
 * and reply reads that copy while counting each line against a limited fault through faultActive.
 * The current function is kept apart from both copies of the settings, so only *RST and FUNC
 * commands change it.
 */
#include "meterbehaviour.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Strips spaces, tabs and CRs at both ends; an all-blank string gives an empty one.
std::string trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool toInt(const std::string &text, int min, int max, int &out) {
    if (text.empty())
        return false;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < min || value > max)
        return false;
    out = int(value);
    return true;
}

}  // namespace

MeterBehaviour::MeterBehaviour(Settings settings)
    : m_start(std::move(settings)), m_now(m_start), m_function(m_start.function) {}

// "none" is accepted too, so "fault none" in a control file has the same effect as "normal".
bool MeterBehaviour::parseFault(const std::string &name, Fault &fault) {
    static const std::pair<const char *, Fault> names[] = {
        {"none", Fault::None},         {"silence", Fault::Silence}, {"echo-only", Fault::EchoOnly},
        {"garbage", Fault::Garbage},   {"flood", Fault::Flood},     {"wrong-function", Fault::WrongFunction},
    };
    for (const auto &[text, value] : names) {
        if (name == text) {
            fault = value;
            return true;
        }
    }
    return false;
}

std::string MeterBehaviour::faultName(Fault fault) {
    switch (fault) {
    case Fault::None: return "none";
    case Fault::Silence: return "silence";
    case Fault::EchoOnly: return "echo-only";
    case Fault::Garbage: return "garbage";
    case Fault::Flood: return "flood";
    case Fault::WrongFunction: return "wrong-function";
    }
    return "none";
}

// Every line counts against the limit, whatever the command: with faultTimes 2 the first two lines
// are faulty even where the fault changes nothing (garbage on a FUNC?), and the third line is not.
// A limit of 0 means every line.
bool MeterBehaviour::faultActive() {
    if (m_now.fault == Fault::None)
        return false;
    if (m_now.faultTimes > 0 && m_faultsUsed >= m_now.faultTimes)
        return false;
    ++m_faultsUsed;
    return true;
}

std::string MeterBehaviour::reply(const std::string &line) {
    m_lastFault.clear();
    const bool faulty = faultActive();
    if (faulty)
        m_lastFault = faultName(m_now.fault);
    // Silence sends nothing, not even the echo; flood sends only the '#' bytes, with no line feed.
    if (faulty && m_now.fault == Fault::Silence)
        return {};
    if (faulty && m_now.fault == Fault::Flood)
        return std::string(size_t(m_now.floodBytes), '#');

    // The echo is the line as received, untrimmed, and always ends with LF; only answers use
    // answerEnd.
    std::string out = line + "\n";
    // SCPI headers are case-insensitive and may start at the root (":FUNC").
    std::string command = upper(trimmed(line));
    if (!command.empty() && command.front() == ':')
        command.erase(0, 1);
    std::string answer;
    bool query = false;
    if (command == "*RST") {
        m_function = m_start.function;
    } else if (command.rfind("FUNC ", 0) == 0) {
        m_function = lower(trimmed(command.substr(5)));
    } else if (command == "FUNC?") {
        query = true;
        answer = m_function;
        if (faulty && m_now.fault == Fault::WrongFunction)
            answer = m_function.rfind("curr", 0) == 0 ? "volt:ac" : "curr:ac";
    } else if (command == "FETC?" || command == "READ?") {
        query = true;
        // A function starting with "curr" reads the current text; every other one, including
        // unknown names, reads the voltage text. READ? answers like FETC?.
        answer = m_function.rfind("curr", 0) == 0 ? m_now.current : m_now.voltage;
        if (faulty && m_now.fault == Fault::Garbage)
            answer = "abc";
    }
    // Set commands and unrecognised lines are not queries and get the echo only; echo-only drops
    // the answer but keeps the echo.
    if (query && !(faulty && m_now.fault == Fault::EchoOnly))
        out += answer + m_now.answerEnd;
    return out;
}

bool MeterBehaviour::apply(const std::string &command, std::string &error) {
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    std::string rest;
    std::getline(in, rest);
    rest = trimmed(rest);
    // Blank lines and lines whose first word starts with '#' are ignored.
    if (verb.empty() || verb[0] == '#')
        return true;
    if (verb == "current" || verb == "voltage" || verb == "reading") {
        if (rest.empty()) {
            error = verb + " needs the reading's text";
            return false;
        }
        // "reading" passes both tests and sets both texts; "current" and "voltage" each pass only
        // one.
        if (verb != "voltage")
            m_now.current = rest;
        if (verb != "current")
            m_now.voltage = rest;
        return true;
    }
    if (verb == "normal") {
        m_now.fault = Fault::None;
        // The used count is reset as well, so a later fault starts with its full count.
        m_now.faultTimes = 0;
        m_faultsUsed = 0;
        return true;
    }
    if (verb == "fault") {
        std::istringstream words(rest);
        std::string name, times, count;
        // "fault garbage times 3" sets garbage for the next three lines; without "times N" the
        // count stays 0, which means every line.
        words >> name >> times >> count;
        Fault fault = Fault::None;
        if (!parseFault(name, fault)) {
            error = "unknown fault '" + name + "'";
            return false;
        }
        int n = 0;
        if (!times.empty() && (times != "times" || !toInt(count, 1, 1000000, n))) {
            error = "a fault takes 'times N' (N from 1), not '" + times + " " + count + "'";
            return false;
        }
        m_now.fault = fault;
        m_now.faultTimes = n;
        m_faultsUsed = 0;
        return true;
    }
    if (verb == "flood-bytes") {
        if (!toInt(rest, 1, 1000000, m_now.floodBytes)) {
            error = "flood-bytes takes 1..1000000";
            return false;
        }
        return true;
    }
    if (verb == "reply-delay") {
        if (!toInt(rest, 0, 60000, m_now.replyDelayMs)) {
            error = "reply-delay takes 0..60000 ms";
            return false;
        }
        return true;
    }
    error = "unknown command '" + verb + "'";
    return false;
}

// Starts from the constructor's settings, not the live ones, so a command removed from the file is
// undone. If any line fails, the live settings and the used count are put back, so a bad file
// changes nothing. The current function is left as it is.
bool MeterBehaviour::applyControl(const std::vector<std::string> &lines, std::string &error) {
    Settings saved = m_now;
    const int used = m_faultsUsed;
    m_now = m_start;
    m_faultsUsed = 0;
    for (const std::string &line : lines) {
        if (!apply(line, error)) {
            m_now = saved;
            m_faultsUsed = used;
            return false;
        }
    }
    return true;
}
