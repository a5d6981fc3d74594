#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kln2::test {

// pymodbus (Debian's python3-pymodbus) as an independent slave for one test, serving nodes 1
// and 17 (see data/pymodbus_slave.py for their registers). Over RTU it serves one end of a
// socat pty pair and the master opens masterPath(). Everything is stopped with the object.
class PymodbusPeer {
public:
    enum class Medium { Tcp, RtuOverTcp, Rtu };

    explicit PymodbusPeer(Medium medium);
    ~PymodbusPeer();
    PymodbusPeer(const PymodbusPeer &) = delete;
    PymodbusPeer &operator=(const PymodbusPeer &) = delete;

    bool start();
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }
    QString masterPath() const { return m_masterPath; }

    // Node 1 holds r % 1000 + 1 in register r, node 17 holds 17000 + r % 1000.
    static quint16 initialValue(int node, int reg) {
        return quint16(node == 17 ? 17000 + reg % 1000 : reg % 1000 + 1);
    }

private:
    bool fail(const QString &why);
    static void stopProcess(std::unique_ptr<QProcess> &process);

    Medium m_medium;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QProcess> m_slave;
    quint16 m_port = 0;
    QString m_masterPath;
    QString m_error;
};

}  // namespace kln2::test
