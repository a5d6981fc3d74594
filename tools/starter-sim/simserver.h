#pragma once

#include <chrono>

#include "controlfile.h"
#include "faultplan.h"
#include "registerimage.h"
#include "requestlog.h"
#include "rtuframer.h"
#include "simoptions.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _modbus modbus_t;

// The simulated starter's service loop: one thread, one poll() over the listening socket,
// the connections or the serial line, the control file and the stop signal. Requests are
// answered one at a time, as a starter does; a delayed or split answer holds the others up.
class SimServer {
public:
    SimServer(const SimOptions &options, FaultPlan faults, const std::vector<RegisterCommand> &commands);
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Opens the medium and the log; false with a reason when it cannot.
    bool start(std::string &error);
    // Serves until SIGTERM or SIGINT, a fault that ends the simulator (exit, drop-pty) or the
    // serial line going away; the exit code.
    int run();

    // The port listened on (TCP media), known after start().
    int port() const { return m_port; }

    // Installs the SIGTERM/SIGINT handlers that end run().
    static bool installStopSignals(std::string &error);

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<RtuFramer> framer;  // RTU over TCP
    };
    struct Answer {
        bool send = false;
        int node = 0;
        std::vector<uint8_t> pdu;
        FaultPlan::Decision decision;
    };
    // How the fault plan ended the simulator, if it did.
    enum class PlannedEnd { None, Exit, DropPty };

    void checkControlFile();
    void applyCommands(const std::vector<RegisterCommand> &commands, const std::string &source);
    Answer process(int node, const uint8_t *pdu, size_t length, bool hasCrc);
    void serveModbusTcp(Connection &connection, bool &closed);
    bool readExactly(int fd, std::vector<uint8_t> &out, int count);
    void readRtuBytes(int fd, RtuFramer &framer, bool &closed);
    // `hungUp` (a connection, not the serial line) becomes true when a fault closes it.
    void serveRtuFrames(int fd, RtuFramer &framer, bool *hungUp = nullptr);
    void sendAnswer(int fd, const std::vector<uint8_t> &frame, const FaultPlan::Decision &decision);
    bool writeAll(int fd, const uint8_t *data, size_t length);
    // Sleeps, but returns false at once when a stop signal comes.
    bool pause(int ms);
    void acceptConnection();
    void closeConnection(size_t index);
    bool openSerial(std::string &error);
    // --rtu-pty: a pty pair of our own, its master end served, LINK naming the other end.
    bool openOwnPty(std::string &error);
    // Closes the pty pair of --rtu-pty and takes its link away (when it is still ours).
    void dropOwnPty();
    // The next request's number, counted over every node and connection from 1.
    long countRequest() { return ++m_requestCount; }

    SimOptions m_options;
    std::map<int, std::unique_ptr<RegisterImage>> m_nodes;
    FaultPlan m_faults;
    std::optional<ControlFile> m_control;
    RequestLog m_log;
    modbus_t *m_modbus = nullptr;  // Modbus TCP and RTU over TCP: listening and receiving
    int m_listenFd = -1;
    int m_port = -1;
    std::vector<Connection> m_connections;
    int m_serialFd = -1;
    int m_ptySlaveFd = -1;    // --rtu-pty: held open so that the line stays up between masters
    std::string m_ptyName;    // --rtu-pty: the device the link points at
    std::unique_ptr<RtuFramer> m_serialFramer;
    long m_requestCount = 0;
    // Per node: requests still to go unanswered while a restarted starter starts up.
    std::map<int, long> m_startingUp;
    PlannedEnd m_plannedEnd = PlannedEnd::None;
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_lastTraffic{};
};
