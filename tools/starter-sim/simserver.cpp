#include "foundation/delay.h"
#include "simserver.h"

#include "modbusrequest.h"

#include <modbus/modbus.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
    (void)ignored;
}

// Bytes that end an unknown or broken RTU frame when nothing more arrives: a pty or a TCP
// connection gives no real character timing, so this is far above 3.5 characters.
constexpr std::chrono::milliseconds kRtuGap(20);
constexpr int kIdleTickMs = 100;

speed_t speedOf(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

}  // namespace

bool SimServer::installStopSignals(std::string &error) {
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create the stop pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A master that hangs up while its answer is on the way must not end the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

SimServer::SimServer(const SimOptions &options, FaultPlan faults, const std::vector<RegisterCommand> &commands)
    : m_options(options), m_faults(std::move(faults)) {
    const StarterDefaults defaults = StarterDefaults::forSelection(options.firmwareIndex, options.model);
    for (const int node : options.nodes) {
        m_nodes[node] = std::make_unique<RegisterImage>(defaults);
        m_nodes[node]->setSignalRipple(options.signalRipple);
    }
    if (!options.controlPath.empty())
        m_control.emplace(options.controlPath);
    applyCommands(commands, "--fault");
}

void SimServer::applyCommands(const std::vector<RegisterCommand> &commands, const std::string &source) {
    for (const RegisterCommand &command : commands) {
        for (auto &[node, image] : m_nodes) {
            if (command.node && *command.node != node)
                continue;
            const bool done = command.value ? image->set(command.address, *command.value) : image->release(command.address);
            if (!done)
                std::fprintf(stderr, "starter-sim: %s: register %u cannot be set%s\n", source.c_str(), command.address,
                             command.value ? "" : " back to auto");
        }
    }
}

SimServer::~SimServer() {
    // No new connection may be taken in while the old ones close: a master that sees its
    // connection go must find the port closed, not a backlog that is reset a moment later.
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (const Connection &c : m_connections)
        ::close(c.fd);
    dropOwnPty();
    if (m_serialFd >= 0)
        ::close(m_serialFd);
    if (m_modbus)
        modbus_free(m_modbus);
}

bool SimServer::start(std::string &error) {
    if (!m_options.logPath.empty() && !m_log.open(m_options.logPath)) {
        error = "cannot write the log " + m_options.logPath + ": " + std::strerror(errno);
        return false;
    }
    checkControlFile();
    if (m_options.medium == SimOptions::Medium::Rtu)
        return openSerial(error);
    if (m_options.medium == SimOptions::Medium::RtuPty)
        return openOwnPty(error);

    m_modbus = modbus_new_tcp("127.0.0.1", m_options.port);
    if (!m_modbus) {
        error = std::string("cannot set up Modbus TCP: ") + modbus_strerror(errno);
        return false;
    }
    m_listenFd = modbus_tcp_listen(m_modbus, 16);
    if (m_listenFd < 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(m_options.port) + ": " + modbus_strerror(errno);
        return false;
    }
    ::fcntl(m_listenFd, F_SETFD, FD_CLOEXEC);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error = std::string("cannot read the listening port: ") + std::strerror(errno);
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

bool SimServer::openSerial(std::string &error) {
    const speed_t speed = speedOf(m_options.baud);
    if (speed == B0) {
        error = "unsupported baud rate " + std::to_string(m_options.baud);
        return false;
    }
    m_serialFd = ::open(m_options.ttyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_serialFd < 0) {
        error = "cannot open " + m_options.ttyPath + ": " + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (::tcgetattr(m_serialFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        if (::tcsetattr(m_serialFd, TCSANOW, &tio) != 0) {
            error = "cannot set up " + m_options.ttyPath + ": " + std::strerror(errno);
            return false;
        }
    }
    // A starter that has just been switched on hears nothing of what was sent before.
    ::tcflush(m_serialFd, TCIFLUSH);
    m_serialFramer = std::make_unique<RtuFramer>(kRtuGap);
    return true;
}

bool SimServer::openOwnPty(std::string &error) {
    const auto failed = [&](const std::string &what) {
        error = what + ": " + std::strerror(errno);
        return false;
    };
    m_serialFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_serialFd < 0)
        return failed("cannot make a pty pair");
    char name[128] = {};
    if (::grantpt(m_serialFd) != 0 || ::unlockpt(m_serialFd) != 0 || ::ptsname_r(m_serialFd, name, sizeof name) != 0)
        return failed("cannot set up the pty pair");
    m_ptyName = name;
    m_ptySlaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_ptySlaveFd < 0)
        return failed("cannot open " + m_ptyName);
    // Bytes pass as they are, as on a serial line.
    termios tio{};
    if (::tcgetattr(m_ptySlaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_ptySlaveFd, TCSANOW, &tio);
    }
    // The link is replaced in one step, so a master never finds it missing or half made.
    const std::string temporary = m_options.ttyPath + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0)
        return failed("cannot make the link " + temporary);
    if (::rename(temporary.c_str(), m_options.ttyPath.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        error = "cannot make the link " + m_options.ttyPath + ": " + reason;
        return false;
    }
    m_serialFramer = std::make_unique<RtuFramer>(kRtuGap);
    return true;
}

void SimServer::dropOwnPty() {
    if (m_options.medium != SimOptions::Medium::RtuPty || m_ptyName.empty())
        return;
    // A simulator started after us may already have put its own pty under the link.
    char target[256] = {};
    const ssize_t length = ::readlink(m_options.ttyPath.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == m_ptyName)
        ::unlink(m_options.ttyPath.c_str());
    if (m_ptySlaveFd >= 0)
        ::close(m_ptySlaveFd);
    m_ptySlaveFd = -1;
    if (m_serialFd >= 0)
        ::close(m_serialFd);
    m_serialFd = -1;
    m_ptyName.clear();
}

void SimServer::checkControlFile() {
    if (!m_control)
        return;
    std::vector<std::string> lines;
    if (!m_control->takeNewVersion(lines))
        return;
    FaultPlan plan;
    std::vector<RegisterCommand> commands;
    std::string error;
    if (!FaultPlan::parse(lines, plan, commands, error)) {
        std::fprintf(stderr, "starter-sim: %s: %s; the file is ignored\n", m_control->path().c_str(), error.c_str());
        return;
    }
    m_faults.replaceControlFaults(plan);
    applyCommands(commands, m_control->path());
}

SimServer::Answer SimServer::process(int node, const uint8_t *pdu, size_t length, bool hasCrc) {
    checkControlFile();
    const long number = countRequest();
    const ModbusRequest request = ModbusRequest::parse(pdu, length);
    LogEntry entry;
    entry.node = node;
    entry.function = request.function;
    entry.address = request.address;
    entry.count = request.count;
    entry.write = request.write && !request.invalid;
    entry.values = request.values;

    Answer answer;
    if (node == 0) {
        // Broadcast: every node carries a write out, none answers.
        entry.note = "broadcast";
        if (request.write && !request.invalid) {
            for (auto &[n, image] : m_nodes) {
                std::string note;
                request.execute(*image, note);
            }
        }
        m_log.write(entry);
        return answer;
    }
    const auto found = m_nodes.find(node);
    if (found == m_nodes.end()) {
        entry.note = "node not served";
        m_log.write(entry);
        return answer;
    }

    // A starter that is starting up hears nothing, and no fault of the plan is used on it.
    if (long &off = m_startingUp[node]; off > 0) {
        --off;
        entry.faults = {"starting-up"};
        m_log.write(entry);
        return answer;
    }

    const bool touches = !request.invalid && request.count > 0;
    answer.decision = m_faults.decide(node, touches ? static_cast<uint16_t>(request.address) : 0,
                                      touches ? static_cast<uint16_t>(request.count) : 0, hasCrc, number);
    entry.faults = answer.decision.applied;
    if (answer.decision.endsTheRequest()) {
        if (answer.decision.exit || answer.decision.dropPty) {
            m_plannedEnd = answer.decision.exit ? PlannedEnd::Exit : PlannedEnd::DropPty;
            m_stop = true;
            // A starter switched off takes no connection any more: whoever reads this request
            // in the log finds the port closed.
            if (m_listenFd >= 0)
                ::close(m_listenFd);
            m_listenFd = -1;
        }
        if (answer.decision.restart) {
            found->second->restart();
            m_startingUp[node] = answer.decision.restartOff;
        }
        m_log.write(entry);
        // The line goes before anything else does, as an adapter pulled out, and once the request
        // is in the log: a master that finds its line gone finds the request there.
        if (answer.decision.dropPty)
            dropOwnPty();
        return answer;
    }
    if (answer.decision.exception)
        answer.pdu = ModbusRequest::exceptionPdu(request.function, answer.decision.exception);
    else
        answer.pdu = request.execute(*found->second, entry.note);
    // The write is carried out; only its answer names another register count.
    if (answer.decision.wrongEcho && answer.pdu.size() >= 5 && (answer.pdu[0] == 16 || answer.pdu[0] == 6))
        ++answer.pdu[4];
    if (answer.pdu[0] & 0x80) {
        entry.reply = "exception";
        entry.exception = answer.pdu[1];
    } else {
        entry.reply = "ok";
    }
    answer.send = true;
    answer.node = answer.decision.wrongNode ? node % 255 + 1 : node;
    // Logged before the answer leaves, so whoever has the answer finds the line.
    m_log.write(entry);
    return answer;
}

bool SimServer::pause(int ms) {
    if (ms <= 0)
        return !m_stop;
    pollfd p{g_stopPipe[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc > 0) {
            m_stop = true;
            return false;
        }
    }
}

bool SimServer::writeAll(int fd, const uint8_t *data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void SimServer::sendAnswer(int fd, const std::vector<uint8_t> &frame, const FaultPlan::Decision &decision) {
    if (!pause(decision.delayMs))
        return;
    if (decision.floodBytes > 0) {
        // Noise in place of the answer: bytes that make no frame of any medium.
        std::vector<uint8_t> noise(static_cast<size_t>(decision.floodBytes));
        uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(frame.size());
        for (uint8_t &byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
        writeAll(fd, noise.data(), noise.size());
        return;
    }
    const size_t parts = std::min<size_t>(static_cast<size_t>(decision.parts), frame.size());
    for (size_t i = 0; i < parts; ++i) {
        if (i > 0 && !pause(decision.gapMs))
            return;
        const size_t from = frame.size() * i / parts;
        const size_t to = frame.size() * (i + 1) / parts;
        if (!writeAll(fd, frame.data() + from, to - from))
            return;
    }
}

void SimServer::acceptConnection() {
    int listenFd = m_listenFd;
    const int fd = modbus_tcp_accept(m_modbus, &listenFd);
    if (fd < 0)
        return;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Each piece of a split answer must leave as a segment of its own.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Connection c;
    c.fd = fd;
    if (m_options.medium == SimOptions::Medium::RtuOverTcp)
        c.framer = std::make_unique<RtuFramer>(kRtuGap);
    m_connections.push_back(std::move(c));
}

void SimServer::closeConnection(size_t index) {
    ::close(m_connections[index].fd);
    m_connections.erase(m_connections.begin() + static_cast<long>(index));
}

void SimServer::serveModbusTcp(Connection &connection, bool &closed) {
    uint8_t adu[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_set_socket(m_modbus, connection.fd);
    const int length = modbus_receive(m_modbus, adu);
    if (length < 8) {
        closed = true;  // the master hung up, or sent something that is no Modbus TCP
        return;
    }
    const int node = adu[6];
    if (adu[2] != 0 || adu[3] != 0) {
        countRequest();
        LogEntry entry;
        entry.node = node;
        entry.function = adu[7];
        entry.note = "protocol identifier is not 0";
        m_log.write(entry);
        return;
    }
    std::vector<uint8_t> pdu(adu + 7, adu + length);
    // The library reads a request of a function it does not know only up to the function
    // code; the header's length says what else belongs to it, which must not be taken for
    // the start of the next request.
    const int declared = adu[4] << 8 | adu[5];
    const int missing = declared - (length - 6);
    if (missing > 0 && missing <= MODBUS_TCP_MAX_ADU_LENGTH && !readExactly(connection.fd, pdu, missing)) {
        closed = true;
        return;
    }
    const Answer answer = process(node, pdu.data(), pdu.size(), false);
    if (answer.decision.closeConnection)
        closed = true;
    if (!answer.send)
        return;
    std::vector<uint8_t> frame{adu[0], adu[1], 0, 0};
    const size_t follow = answer.pdu.size() + 1;
    frame.push_back(static_cast<uint8_t>(follow >> 8));
    frame.push_back(static_cast<uint8_t>(follow & 0xFF));
    frame.push_back(static_cast<uint8_t>(answer.node));
    frame.insert(frame.end(), answer.pdu.begin(), answer.pdu.end());
    sendAnswer(connection.fd, frame, answer.decision);
}

bool SimServer::readExactly(int fd, std::vector<uint8_t> &out, int count) {
    while (count > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0)
            return false;
        uint8_t buffer[MODBUS_TCP_MAX_ADU_LENGTH];
        const ssize_t n = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, static_cast<size_t>(count)), 0);
        if (n <= 0)
            return false;
        out.insert(out.end(), buffer, buffer + n);
        count -= static_cast<int>(n);
    }
    return true;
}

void SimServer::readRtuBytes(int fd, RtuFramer &framer, bool &closed) {
    uint8_t buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        framer.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        closed = true;
}

void SimServer::serveRtuFrames(int fd, RtuFramer &framer, bool *hungUp) {
    std::vector<uint8_t> frame;
    while (!m_stop) {
        const RtuFramer::Result result = framer.take(frame);
        if (result == RtuFramer::Result::None)
            return;
        if (result != RtuFramer::Result::Frame) {
            // A starter ignores what it cannot read; the line shows the master's mistake.
            countRequest();
            LogEntry entry;
            entry.note = result == RtuFramer::Result::BadCrc ? "request with a wrong CRC ignored"
                                                              : "bytes that make no request ignored";
            m_log.write(entry);
            continue;
        }
        const Answer answer = process(frame[0], frame.data() + 1, frame.size() - 1, true);
        // A serial line cannot be hung up: the request just goes unanswered.
        if (answer.decision.closeConnection && hungUp) {
            *hungUp = true;
            return;
        }
        if (!answer.send)
            continue;
        std::vector<uint8_t> out{static_cast<uint8_t>(answer.node)};
        out.insert(out.end(), answer.pdu.begin(), answer.pdu.end());
        uint16_t crc = RtuFramer::crc(out.data(), out.size());
        if (answer.decision.badCrc)
            crc ^= 0xFFFF;
        out.push_back(static_cast<uint8_t>(crc & 0xFF));
        out.push_back(static_cast<uint8_t>(crc >> 8));
        sendAnswer(fd, out, answer.decision);
        if (m_stop)
            return;
    }
}

int SimServer::run() {
    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({g_stopPipe[0], POLLIN, 0});
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        if (m_serialFd >= 0)
            fds.push_back({m_serialFd, POLLIN, 0});
        const size_t firstConnection = fds.size();
        for (const Connection &c : m_connections)
            fds.push_back({c.fd, POLLIN, 0});

        int timeout = kIdleTickMs;
        // With a busy window the simulator spins for a while after traffic instead of sleeping.
        // Off by default: it then sleeps in poll() like a blocking server, and never takes the
        // CPU that a master on the same machine is about to need for the answer.
        if (m_options.busyWindowMs > 0
            && std::chrono::steady_clock::now() - m_lastTraffic < std::chrono::milliseconds(m_options.busyWindowMs))
            timeout = 0;
        std::chrono::milliseconds left{};
        if (m_serialFramer && m_serialFramer->waitingForGap(left))
            timeout = std::min<int>(timeout, static_cast<int>(left.count()) + 1);
        for (const Connection &c : m_connections) {
            if (c.framer && c.framer->waitingForGap(left))
                timeout = std::min<int>(timeout, static_cast<int>(left.count()) + 1);
        }

        const int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0 && errno != EINTR) {
            std::fprintf(stderr, "starter-sim: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents & POLLIN)
            break;
        if (rc > 0)
            m_lastTraffic = std::chrono::steady_clock::now();
        if (rc != 0 || timeout != 0)
            checkControlFile();

        size_t i = 1;
        if (m_listenFd >= 0) {
            if (fds[i].revents & POLLIN)
                acceptConnection();
            ++i;
        }
        if (m_serialFd >= 0) {
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                bool closed = false;
                readRtuBytes(m_serialFd, *m_serialFramer, closed);
                if (closed) {
                    std::fprintf(stderr, "starter-sim: %s went away\n", m_options.ttyPath.c_str());
                    return 1;
                }
            }
            serveRtuFrames(m_serialFd, *m_serialFramer);
        }
        if (m_plannedEnd != PlannedEnd::None)
            break;
        // Connections accepted during this pass are not in `fds`; walk back so that closing
        // one does not shift the others' poll entries.
        for (size_t k = std::min(m_connections.size(), fds.size() - firstConnection); k-- > 0;) {
            Connection &c = m_connections[k];
            bool closed = false;
            if (fds[firstConnection + k].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (c.framer)
                    readRtuBytes(c.fd, *c.framer, closed);
                else
                    serveModbusTcp(c, closed);
            }
            if (!closed && c.framer)
                serveRtuFrames(c.fd, *c.framer, &closed);
            if (closed)
                closeConnection(k);
            if (m_stop)
                break;
        }
    }
    return 0;
}
