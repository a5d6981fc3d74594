#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kln2::test {

// The simulated starter (tools/starter-sim) as a peer for one test: started on demand,
// stopped with everything it needed (the socat pty pair of RTU) when the object goes.
//
//     StarterSim sim;                                    // node 1 over Modbus TCP
//     ASSERT_TRUE(sim.start()) << sim.errorText();
//     ... a master talks to 127.0.0.1:sim.port() ...
//     sim.setControl({StarterSim::silence(2)});          // in force from the next request on
//     ASSERT_TRUE(sim.waitForRequests(3));
//     EXPECT_EQ(sim.requests().last()["address"].toInt(), 1001);
//
// Over RTU the master opens masterPath(), the other end of a pty pair the simulator serves:
// socat's pair, which outlives the simulator as a serial line outlives a starter, or with
// Setup::ownPty the simulator's own, which goes with it as an adapter pulled out.
// Every request is a JSON object of the log: "node", "function", "address", "count",
// "values" (writes), "reply" ("ok", "exception", "none"), "exception", "faults", "note".
// The command builders below make the lines of setControl() and Setup::commands; `node` -1
// means every node, `times` 0 every matching request.
class StarterSim {
public:
    enum class Medium { Tcp, Rtu, RtuOverTcp };

    struct Setup {
        Medium medium = Medium::Tcp;
        QList<int> nodes{1};
        int firmwareIndex = 18;  // 4.01
        int model = 14;          // KLN2-361
        int baud = 19200;        // RTU only
        bool ownPty = false;     // RTU: the simulator makes the pty pair (--rtu-pty), no socat
        QStringList commands;    // in force from the start (--fault)
        QStringList options;     // further command-line options ("--fault-history", ...)
    };

    StarterSim();
    explicit StarterSim(const Setup &setup);
    ~StarterSim();
    StarterSim(const StarterSim &) = delete;
    StarterSim &operator=(const StarterSim &) = delete;

    // Starts the peer and waits until it serves; false with errorText() when it does not.
    bool start();
    // Ends the simulator with SIGTERM (then socat); true when it exited cleanly with code 0.
    bool stop();
    // The starter switched off without warning: the simulator is killed (SIGKILL); over RTU the
    // pty pair stays, unless it is the simulator's own.
    void kill();
    // The serial line goes away: socat ends (or the simulator with its own pair), so the pty
    // the master has open vanishes (the simulator on the other end goes with it).
    void closePty();
    // Pumps events until the simulator has ended by itself (an exit or drop-pty fault); false
    // on time-out.
    bool waitForEnd(int timeoutMs = 5000);
    // Starts again where it was: the same TCP port, the same pty paths.
    bool restart();
    // The starter switched off and on: the simulator starts anew on the same TCP port, while the
    // serial line it hangs on (socat's pty pair) stays as it is under the master.
    bool restartStarter();
    bool isRunning() const;
    QString errorText() const { return m_error; }
    // What the simulator wrote to stderr so far (control file mistakes, for instance).
    QString stderrText() const;

    const Setup &setup() const { return m_setup; }
    quint16 port() const { return m_port; }              // TCP media
    QString masterPath() const { return m_masterPath; }  // RTU
    QString logPath() const;
    QString controlPath() const;

    // Replaces the control file in one step; the simulator reads it before its next request.
    void setControl(const QStringList &commands);

    // The requests logged so far, oldest first; the simulator numbers them from 1 in this
    // order (the `at` of a fault).
    QList<QJsonObject> requests() const;
    // Pumps events until at least `count` requests are logged; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    static QString exception(int code, int reg, int times = 0, int node = -1);
    static QString silence(int times = 0, int node = -1);
    static QString delay(int ms, int times = 0, int node = -1);
    static QString badCrc(int times = 0, int node = -1);
    static QString wrongNode(int times = 0, int node = -1);
    static QString split(int parts, int gapMs, int times = 0, int node = -1);
    static QString flood(int bytes, int times = 0, int node = -1);
    static QString wrongEcho(int times = 0, int node = -1);
    static QString closeConnection(int times = 0, int node = -1);
    // The simulator ends at the `request`-th request it receives, leaving it unanswered.
    static QString exitAt(int request, int node = -1);
    // The line goes away at the `request`-th request (the simulator's own pty pair), unanswered.
    static QString dropPtyAt(int request, int node = -1);
    // The starter is switched off and on at the `request`-th request: that request and the next
    // `offRequests` to the node go unanswered, then it answers again without the access a code
    // gave before; its connections and its line stay.
    static QString restartAt(int request, int offRequests, int node = -1);
    // A fault put in force from the `request`-th request on: at(silence(1), 5) silences the
    // fifth request only.
    static QString at(const QString &fault, int request);
    static QString motorRunning(bool on = true, int node = -1);
    static QString setRegister(int reg, int value, int node = -1);
    static QString releaseRegister(int reg, int node = -1);
    // One fault record as the starter keeps it: code, hour x 100 + minute, month x 100 + day.
    struct FaultRecord {
        int code = 0;
        int hhmm = 0;
        int mmdd = 0;
    };
    // The fault history from the latest record on (one to three records).
    static QString faultHistory(const QList<FaultRecord> &records, int node = -1);
    // A status word by its command name ("led-status", "system-state", "starter-state",
    // "fault-code", "relays"); a negative value hands it back to the simulation.
    static QString statusWord(const QString &name, int value, int node = -1);

    static QString executablePath();

private:
    bool startSocat();
    void endSimulator();
    void forgetOwnPty();
    bool fail(const QString &why);

    Setup m_setup;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_sim;
    std::unique_ptr<QProcess> m_socat;
    quint16 m_port = 0;
    QString m_masterPath;
    QString m_error;
};

}  // namespace kln2::test
