/*
 * Parses the simulator's command line into SimOptions and supplies its usage text. parse reads
 * argv as option and value pairs, checks each number's range with toInt and expands node lists
 * with parseNodeList. Status options become command lines in faults, in the same form that --fault
 * takes. After the loop it requires exactly one medium, allows --baud only with the serial media,
 * and sorts and de-duplicates the nodes, falling back to node 1.
 */
#include "simoptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace {

// Base-10 strtol. Empty text, trailing characters, overflow and values outside min..max fail and
// leave out unchanged; "12x" stops at the x. strtol itself accepts leading blanks and a sign, so "
// +5" passes as 5.
bool toInt(const std::string &text, long min, long max, int &out) {
    if (text.empty())
        return false;
    // strtol sets errno only on failure, so a leftover value from an earlier call would read as an
    // overflow.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    out = static_cast<int>(value);
    return true;
}

// "3", "3,17", "1-16" and mixtures such as "1,5-7".
bool parseNodeList(const std::string &text, std::vector<int> &nodes) {
    size_t start = 0;
    // Using <= lets an empty text or a trailing comma produce an empty item, which toInt rejects:
    // "3," fails on its second item.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only the first dash splits the item. "5-7" gives 5, 6, 7; "7-5" fails the last < first
        // test; "-5" fails on the empty first half.
        const size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string::npos) {
            if (!toInt(item, 1, 255, first))
                return false;
            last = first;
        } else if (!toInt(item.substr(0, dash), 1, 255, first) || !toInt(item.substr(dash + 1), 1, 255, last) ||
                   last < first) {
            return false;
        }
        // Duplicates are kept here, across items and across repeated --node options; parse removes
        // them at the end.
        for (int n = first; n <= last; ++n)
            nodes.push_back(n);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

}  // namespace

bool SimOptions::parse(int argc, char **argv, std::string &error) {
    // Records options already given so a second one is refused; --node and --fault may repeat, and
    // the other options that push into faults are still limited to one each.
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Help ends parsing at once and returns true; options after it are never checked, and
        // earlier ones keep their values.
        if (option == "--help" || option == "-h") {
            helpRequested = true;
            return true;
        }
        // Every other option takes a value, so an unknown flag at the end of argv gets this
        // message rather than "unknown option".
        if (i + 1 >= argc) {
            error = "option " + option + " needs a value (or is unknown); see --help";
            return false;
        }
        // The next argument is always taken as the value, even if it looks like an option: "--log
        // --tcp" logs to a file named "--tcp".
        const std::string value = argv[++i];
        // The repeat check comes before the value check, so a repeated option is refused even when
        // its value is bad.
        if (option != "--node" && option != "--fault" && !seen.insert(option).second) {
            error = "option " + option + " given twice";
            return false;
        }
        int number = 0;
        if (option == "--firmware-index") {
            // toInt writes straight into the field, and only when the value is in range.
            if (!toInt(value, 0, 18, firmwareIndex)) {
                error = "--firmware-index takes 0..18, not '" + value + "'";
                return false;
            }
        } else if (option == "--model") {
            if (!toInt(value, 1, 21, model)) {
                error = "--model takes 1..21, not '" + value + "'";
                return false;
            }
        } else if (option == "--node") {
            if (!parseNodeList(value, nodes)) {
                error = "--node takes addresses 1..255 as N, N,M or N-M, not '" + value + "'";
                return false;
            }
        } else if (option == "--tcp" || option == "--rtu-over-tcp") {
            // The seen set stops a repeat of the same flag; this check stops a second, different
            // medium flag, such as --tcp after --rtu.
            if (medium != Medium::None) {
                error = "give exactly one of --tcp, --rtu, --rtu-pty and --rtu-over-tcp";
                return false;
            }
            // 0 is accepted and means the system picks the port; start reads the chosen one back.
            if (!toInt(value, 0, 65535, port)) {
                error = option + " takes a port 0..65535, not '" + value + "'";
                return false;
            }
            medium = option == "--tcp" ? Medium::Tcp : Medium::RtuOverTcp;
        } else if (option == "--rtu" || option == "--rtu-pty") {
            if (medium != Medium::None) {
                error = "give exactly one of --tcp, --rtu, --rtu-pty and --rtu-over-tcp";
                return false;
            }
            // The path is stored unchecked; opening it or making the link happens when the server
            // starts.
            medium = option == "--rtu" ? Medium::Rtu : Medium::RtuPty;
            ttyPath = value;
        } else if (option == "--baud") {
            // Limits are only the parse range; openSerial later refuses any rate outside its own
            // table.
            if (!toInt(value, 50, 4000000, number)) {
                error = "--baud takes a rate such as 9600, not '" + value + "'";
                return false;
            }
            baud = number;
        } else if (option == "--busy-window") {
            // Milliseconds of polling without sleep after traffic; 0 leaves the server sleeping in
            // poll().
            if (!toInt(value, 0, 1000, number)) {
                error = "--busy-window takes 0..1000 ms, not '" + value + "'";
                return false;
            }
            busyWindowMs = number;
        } else if (option == "--signal-ripple") {
            // N gives the offsets 0..N-1 added to the measured signals, one step per read.
            if (!toInt(value, 0, 1000, number)) {
                error = "--signal-ripple takes 0..1000 words, not '" + value + "'";
                return false;
            }
            signalRipple = number;
        } else if (option == "--log") {
            // The log and control paths are stored unchecked; failures show when the server opens
            // them.
            logPath = value;
        } else if (option == "--control") {
            controlPath = value;
        } else if (option == "--fault") {
            // Kept as text and parsed later with the control-file commands, so a bad command is
            // not caught here.
            faults.push_back(value);
        } else if (option == "--fault-history") {
            // Records separated by ";" or blanks; checked with the control-file command.
            std::string records = value;
            // "5,1515,229;15,1111,431" becomes the command "fault-history 5,1515,229 15,1111,431".
            std::replace(records.begin(), records.end(), ';', ' ');
            faults.push_back("fault-history " + records);
        } else if (option == "--fault-code" || option == "--relays" || option == "--led-status" ||
                   option == "--starter-state" || option == "--system-state") {
            if (!toInt(value, 0, 65535, number)) {
                error = option + " takes a word 0..65535, not '" + value + "'";
                return false;
            }
            // Dropping the leading dashes gives the control-file command: "--relays 5" becomes
            // "relays 5". The value is range-checked here as well.
            faults.push_back(option.substr(2) + " " + value);
        } else {
            error = "unknown option " + option + "; see --help";
            return false;
        }
    }
    // Checked after the loop, so the medium may be given anywhere on the line.
    if (medium == Medium::None) {
        error = "give one of --tcp PORT, --rtu PATH, --rtu-pty LINK or --rtu-over-tcp PORT";
        return false;
    }
    // seen holds --baud only when it was given, so the default 19200 never trips this for TCP
    // media.
    if (seen.count("--baud") && medium != Medium::Rtu && medium != Medium::RtuPty) {
        error = "--baud belongs to --rtu";
        return false;
    }
    // A std::set sorts and removes duplicates: "--node 5 --node 1-5" leaves 1, 2, 3, 4, 5.
    std::set<int> unique(nodes.begin(), nodes.end());
    nodes.assign(unique.begin(), unique.end());
    // Empty only when no --node was given.
    if (nodes.empty())
        nodes.push_back(1);
    return true;
}

// Returns the fixed usage text; it makes no use of parsed options.
std::string SimOptions::helpText() {
    return R"(usage: starter-sim MEDIUM [options]

A simulated KLN2 soft starter: a Modbus slave (function codes 3, 6 and 16) whose holding
registers are a starter's parameters (1001-1113, fault history 1085-1093) and live signals
(2000-2021), for tests and benchmarks. Exits cleanly on SIGTERM or SIGINT.

Medium (exactly one):
  --tcp PORT            Modbus TCP on 127.0.0.1; PORT 0 lets the system choose
  --rtu PATH            Modbus RTU on a serial device or pty (one end of a socat pair)
  --rtu-pty LINK        Modbus RTU on a pty pair of its own: LINK becomes a symbolic link
                        to the end a master opens (an existing LINK is replaced). The pair
                        goes when the simulator ends, as a USB adapter pulled out.
  --baud B              baud rate of --rtu or --rtu-pty (default 19200)
  --rtu-over-tcp PORT   RTU frames over TCP on 127.0.0.1; PORT 0 lets the system choose
  The first line on stdout, once the simulator serves, is the port (TCP media), the
  device path (--rtu) or LINK (--rtu-pty).

Starter:
  --firmware-index I    firmware version 0..18 of the program's list (default 18 = 4.01)
  --model M             drive model 1..21 (default 14)
  --node N              node address(es) served, each with its own registers: repeat the
                        option or give lists and ranges (3,17 or 1-16); default 1.
                        Requests to other addresses get no answer.

Serving:
  --busy-window MS      after each request keep polling without sleeping for MS ms
                        (default 0: sleep in poll() as a blocking server does). A busy
                        simulator takes a CPU that a master on the same machine may need.
  --signal-ripple N     the measured signals (currents, voltages, power factor, power) get
                        0, 1, ..., N-1 words added in turn, one step per read of them, so
                        they change at every read (default 0: they follow the motor only)

Observation and faults:
  --log FILE            one JSON line per request: node, function, address, count,
                        values written, reply, exception, faults applied
  --control FILE        commands re-read whenever the file changes (one per line, # comments);
                        its faults replace those of the previous version of the file
  --fault COMMAND       a command in force from the start (repeatable)

Status (the status window's indicators and fault history; same as the commands below):
  --fault-history R     the fault history, records "CODE,HHMM,MMDD" from the latest on,
                        separated by ";" (for example "5,1515,229;15,1111,431;0,0,0")
  --fault-code C        active fault code (255: none)
  --relays W            relay word: bit 0 relay 1, bit 1 relay 2, bit 2 relay 3
  --led-status W        front-panel LED flags, active-low (a 0 bit lights its LED)
  --starter-state N     0 stop, 1 starting, 2 wait to run, 3 running, 4 deceleration
  --system-state W      system state register (bits 1, 2, 4: display characters; 64 jog
                        and 128 ramp, active-low)

Commands (COMMAND above, lines of the control file); [times K] limits a fault to the next
K requests it matches (default: every request); [node N] limits it to one node; [at R]
puts it in force from the R-th request on (requests are counted from 1 as they arrive,
over every node and connection, one per line of the log, from the simulator's start):
  exception CODE REGISTER [times K] [node N]   answer exception CODE to requests that touch REGISTER
  silence [times K] [node N]                   no answer (the request is not carried out)
  close-connection [times K] [node N]          no answer, and the TCP connection the request
                                               came on is closed (the simulator serves on);
                                               on a serial line the same as silence
  exit [node N]                                no answer: the simulator ends at once, as a
                                               starter switched off (exit code 0). A pty pair
                                               of --rtu-pty goes with it; socat's stays
  drop-pty [node N]                            no answer: the line goes away under the request
                                               (--rtu-pty closes its pair and removes LINK),
                                               then the simulator ends; on other media the
                                               same as exit
  restart [OFF] [node N]                       no answer: the starter is switched off and on.
                                               The request is not carried out, nor are the next
                                               OFF requests to the node (default 0), which go
                                               unanswered while it starts up; then it answers
                                               again with its parameters as they were and no
                                               factory access (a code sent before the restart
                                               unlocks nothing). The simulator, its connections
                                               and its line stay. It happens once: "restart 5
                                               at 12" restarts at the 12th request and leaves
                                               the 13th to the 17th unanswered.
  delay MS [times K] [node N]                  answer MS milliseconds late
  bad-crc [times K] [node N]                   answer with a wrong CRC (RTU media only)
  wrong-node [times K] [node N]                answer from another node address / unit id
  split PARTS GAP_MS [times K] [node N]        answer in PARTS pieces, GAP_MS apart
  flood BYTES [times K] [node N]               send BYTES bytes of noise in place of the answer
  wrong-echo [times K] [node N]                carry out a write (6, 16) but answer with a
                                               register count (value for 6) one higher
  Every fault takes [at R] as well: "exit at 12" ends the simulator at the 12th request,
  "silence at 5 times 1" silences the 5th request only.
  motor-running [on|off] [node N]              starter state 3 (running) or 0 (stopped)
  set REGISTER VALUE|auto [node N]             put VALUE into a register once; on a signal
                                               register (2000-2021) the value stays pinned
                                               until "auto" hands it back to the simulation
  fault-history R1 [R2 [R3]] [node N]          the fault history (1085-1093); each record
                                               CODE,HHMM,MMDD, latest first; missing ones 0,0,0
  fault-code|relays|led-status|system-state VALUE|auto [node N]
                                               pin that status word (2014, 2015, 2016, 2021)
  starter-state N|auto [node N]                starter state (2018); auto: stopped

Factory access: a write of the factory access code to the Factory Password register (1072)
unlocks the node's parameters for its next write request; any other write to 1001-1113
without it is refused with exception 1. The clock registers (1075-1080) need no code.
)";
}
