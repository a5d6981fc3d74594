// A simulated bench multimeter on a tty (one end of a socat pty pair) for tests and for trying
// the test tool by hand: it echoes every command line, answers FUNC? and FETC? on a line of
// their own, and misbehaves on demand.

#include "meterbehaviour.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Self-pipe that turns SIGTERM and SIGINT into something poll can see: the handler writes one byte
// to the write end and the main loop watches the read end, so the loop stops between lines and
// never in the middle of a reply.
int g_stopPipe[2] = {-1, -1};

// Calls nothing but write(), which may be used in a signal handler; with the pipe non-blocking, a
// full pipe makes the write fail instead of hanging the handler, and one pending byte is enough to
// stop the loop.
void onStopSignal(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
    (void)ignored;
}

// A line that never ends is cut here; a real meter's input buffer is far smaller.
constexpr size_t kMaxLine = 4096;

const char *const kHelp = R"(usage: meter-sim --tty PATH [options]

A simulated bench multimeter speaking the SCPI lines of the factory test tool over a serial
device or pty (one end of a socat pair), 9600 baud 8N1. Every command line ends with a line
feed; the meter echoes the line and a line feed, and a query adds its answer and a line feed:
  :FUNC CURR:AC, :FUNC VOLT:AC   set the function (echo only)
  FUNC?                          echo, then the function in lower case ("curr:ac")
  FETC?                          echo, then the reading of the present function
  *RST                           back to the start function (echo only)
  anything else                  echo only
The first line on stdout, once the meter listens, is the device path. Exits cleanly on
SIGTERM or SIGINT.

Options:
  --tty PATH          the device to serve (required)
  --current TEXT      reading under a current function (default +2.000E-01)
  --voltage TEXT      reading under any other function (default +4.800E+02)
  --reading TEXT      both readings
  --function F        function after start and *RST (default volt:dc)
  --crlf              end answers with CR LF instead of LF
  --fault NAME        misbehave: silence (no reply), echo-only (no answer to queries),
                      garbage (FETC? answers "abc"), flood (N bytes of "#" instead of the
                      reply), wrong-function (FUNC? names the other function)
  --times N           the fault applies to the next N command lines only (default: all)
  --flood-bytes N     bytes of a flood (default 2000)
  --reply-delay MS    wait before replying (default 0)
  --log FILE          one JSON line per command line: "line" and "reply" as received and
                      sent (Latin-1 text), "fault" applied, "function" afterwards
  --control FILE      commands re-read whenever the file changes, one per line, each new
                      version starting from the command-line settings:
                        current TEXT | voltage TEXT | reading TEXT
                        fault NAME [times N] | normal
                        flood-bytes N | reply-delay MS
  --help              this text
)";

// Everything the command line sets; settings become MeterBehaviour's start settings, which every
// new version of the control file starts from again.
struct Options {
    std::string tty;
    std::string log;
    std::string control;
    MeterBehaviour::Settings settings;
};

// Accepts only a whole decimal number within [min, max]: "12x" fails on the leftover character and
// "70000" fails the range. The empty check is needed because strtol on "" leaves end at the
// terminator and returns 0, which would pass.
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

// 0 go on, 1 help shown, 2 error.
int parse(int argc, char **argv, Options &o) {
    // Options are read left to right and a later one overrides an earlier one, so "--reading X
    // --current Y" gives current Y and voltage X. Only --help, -h and --crlf stand alone; every
    // other option takes the next argument, so an unknown flag at the very end is reported as
    // needing a value.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kHelp, stdout);
            return 1;
        }
        if (option == "--crlf") {
            o.settings.answerEnd = "\r\n";
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "meter-sim: option %s needs a value (or is unknown); see --help\n", option.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--tty") {
            o.tty = value;
        } else if (option == "--current") {
            o.settings.current = value;
        } else if (option == "--voltage") {
            o.settings.voltage = value;
        } else if (option == "--reading") {
            o.settings.current = o.settings.voltage = value;
        } else if (option == "--function") {
            o.settings.function = value;
        } else if (option == "--fault") {
            if (!MeterBehaviour::parseFault(value, o.settings.fault)) {
                std::fprintf(stderr, "meter-sim: unknown fault '%s'; see --help\n", value.c_str());
                return 2;
            }
        } else if (option == "--times") {
            if (!toInt(value, 1, 1000000, o.settings.faultTimes)) {
                std::fprintf(stderr, "meter-sim: --times takes 1..1000000, not '%s'\n", value.c_str());
                return 2;
            }
        } else if (option == "--flood-bytes") {
            if (!toInt(value, 1, 1000000, o.settings.floodBytes)) {
                std::fprintf(stderr, "meter-sim: --flood-bytes takes 1..1000000, not '%s'\n", value.c_str());
                return 2;
            }
        } else if (option == "--reply-delay") {
            if (!toInt(value, 0, 60000, o.settings.replyDelayMs)) {
                std::fprintf(stderr, "meter-sim: --reply-delay takes 0..60000 ms, not '%s'\n", value.c_str());
                return 2;
            }
        } else if (option == "--log") {
            o.log = value;
        } else if (option == "--control") {
            o.control = value;
        } else {
            std::fprintf(stderr, "meter-sim: unknown option %s; see --help\n", option.c_str());
            return 2;
        }
    }
    // Values are checked as they are read; this check can only run once all options are in.
    if (o.tty.empty()) {
        std::fputs("meter-sim: give --tty PATH; see --help\n", stderr);
        return 2;
    }
    return 0;
}

// A new version of the control file (other inode, size or modification time) is read whole.
class ControlFile {
public:
    explicit ControlFile(std::string path) : m_path(std::move(path)) {}
    // Returns true and fills lines once per change of the stamp. The stamp is never empty, so the
    // first call always reads the file. A missing file gets the stamp "missing", its stream fails
    // to open and lines come back empty, which applyControl turns into the command-line settings.
    bool takeNewVersion(std::vector<std::string> &lines) {
        struct stat st {};
        std::string stamp = "missing";
        if (::stat(m_path.c_str(), &st) == 0)
            stamp = std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (stamp == m_stamp)
            return false;
        m_stamp = stamp;
        lines.clear();
        std::ifstream in(m_path);
        for (std::string line; std::getline(in, line);) {
            // Lines of a file written with CR LF lose their CR here.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return true;
    }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    std::string m_stamp;
};

// The tty is non-blocking, so a write may be short or fail with EAGAIN; the loop keeps the offset,
// waits up to 100 ms for room and tries again until every byte is out. Only an error other than
// EAGAIN or EINTR returns false, with errno left from that write for the caller's message.
bool writeAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}

// Latin-1 maps each byte to the code point of the same value, so every byte of a line or reply, CR
// and non-ASCII included, reaches the JSON log with its value intact.
QString latin1(const std::string &s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

}  // namespace

// Parses options, installs the stop signals, opens and sets up the tty, then serves one line at a
// time until a stop signal or a poll error. Exit codes: 0 after help or a stop signal, 2 for a bad
// command line, 1 when setup or poll fails.
int main(int argc, char **argv) {
    Options options;
    if (const int parsed = parse(argc, argv, options))
        return parsed == 1 ? 0 : 2;

    // Created before the handlers are installed, so a handler never runs while the pipe is still
    // -1.
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "meter-sim: cannot create the stop pipe: %s\n", std::strerror(errno));
        return 1;
    }
    // No SA_RESTART is set, so a signal makes poll fail with EINTR; the loop then polls again and
    // finds the byte in the stop pipe.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, a write to a peer that has gone away returns an error that is reported
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // O_NONBLOCK keeps open and read from waiting on the device; O_NOCTTY keeps it from becoming
    // this process's controlling terminal.
    const int fd = ::open(options.tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "meter-sim: cannot open %s: %s\n", options.tty.c_str(), std::strerror(errno));
        return 1;
    }
    // Raw mode: 8 data bits, no parity, no echo or line editing, at 9600 baud; CLOCAL ignores the
    // modem lines and CREAD enables the receiver. If tcgetattr fails, the device is served with
    // whatever settings it already has.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(fd, TCSANOW, &tio);
    }

    // Opened for appending, so several runs can share one log.
    FILE *log = nullptr;
    if (!options.log.empty()) {
        log = std::fopen(options.log.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "meter-sim: cannot write the log %s: %s\n", options.log.c_str(), std::strerror(errno));
            return 1;
        }
    }
    MeterBehaviour meter(options.settings);
    ControlFile control(options.control);
    // Applies a new version of the control file, if there is one; without --control it does
    // nothing. A version that fails is reported and the meter keeps the settings it had before.
    const auto checkControl = [&] {
        std::vector<std::string> lines;
        if (options.control.empty() || !control.takeNewVersion(lines))
            return;
        std::string error;
        if (!meter.applyControl(lines, error))
            std::fprintf(stderr, "meter-sim: %s: %s; the file is ignored\n", control.path().c_str(), error.c_str());
    };
    // Read once before the path is announced, so a control file prepared in advance already
    // governs the first command line.
    checkControl();

    // Printed only after the tty, the log and the control file are ready, so a test can wait for
    // this line before sending.
    std::printf("%s\n", options.tty.c_str());
    std::fflush(stdout);

    std::string pending;
    bool dropping = false;
    int rc = 0;
    for (;;) {
        // A 200 ms timeout just starts the loop again; the control file is looked at only when a
        // line arrives. The stop pipe is checked before the tty, so a stop signal ends the loop
        // even while input is waiting.
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 200) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "meter-sim: poll: %s\n", std::strerror(errno));
            rc = 1;
            break;
        }
        if (fds[1].revents & POLLIN)
            break;
        // POLLHUP is let through so a hung-up pty is read; that read returns 0 or fails, and the
        // sleep below keeps the loop from spinning.
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            // The other end of a pty pair is not open yet (or was closed): wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Lines end at LF only; a CR before it stays in the line and is echoed as received.
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                // Bytes past kMaxLine are discarded and the line marked; at its LF the whole line
                // is dropped without any reply. For example 5000 bytes and a LF give one message
                // on stderr and nothing on the tty.
                if (pending.size() < kMaxLine)
                    pending += c;
                else
                    dropping = true;
                continue;
            }
            if (dropping) {
                std::fprintf(stderr, "meter-sim: a line longer than %zu bytes was dropped\n", kMaxLine);
                pending.clear();
                dropping = false;
                continue;
            }
            // Checked per line, so a control file written just before a command already shapes
            // that command's reply.
            checkControl();
            // reply also spends the fault count, so it runs exactly once per complete line;
            // dropped lines never reach it.
            const std::string reply = meter.reply(pending);
            if (log) {
                QJsonObject entry;
                entry[QStringLiteral("line")] = latin1(pending);
                entry[QStringLiteral("reply")] = latin1(reply);
                entry[QStringLiteral("fault")] = latin1(meter.lastFault());
                entry[QStringLiteral("function")] = latin1(meter.function());
                // Compact output keeps each entry on one line of the log.
                const QByteArray json = QJsonDocument(entry).toJson(QJsonDocument::Compact);
                std::fprintf(log, "%s\n", json.constData());
                // Flushed at once, so the entry is not still sitting in the stdio buffer when the
                // reply goes out.
                std::fflush(log);
            }
            // Logged first, so that whoever reads the reply finds its line in the log already.
            if (meter.settings().replyDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(meter.settings().replyDelayMs));
            // An empty reply, as under silence, writes nothing; a failed write is reported and the
            // loop goes on with the next line.
            if (!reply.empty() && !writeAll(fd, reply))
                std::fprintf(stderr, "meter-sim: cannot write the reply: %s\n", std::strerror(errno));
            // Cleared only here and after a dropped line, so a line that arrives over several
            // reads is joined into one.
            pending.clear();
        }
    }
    // Reached only after a stop signal or a poll error.
    if (log)
        std::fclose(log);
    ::close(fd);
    return rc;
}
