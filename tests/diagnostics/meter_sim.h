#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kln2::test {

// The pause between a query and the taking of its reply in tests against simulated meters. The
// link takes whatever has come after it, so it is no time-out that ends early: it must be longer
// than the meter process, with socat between, can take to answer on a machine busy with other
// test runs (300 ms was not, under a load of 40).
inline constexpr quint32 kMeterQueryWaitMs = 1500;

// One simulated bench meter (tools/meter-sim) on a socat pty pair for one test: the program
// opens masterPath(), the meter serves the other end. Stopped with its socat when the object goes.
//
//     MeterSim meter({"--current", "+1.500E-01"});
//     ASSERT_TRUE(meter.start()) << meter.errorText();
//     ... open meter.masterPath() ...
//     meter.setControl({"fault echo-only"});   // in force from the next command line
//     meter.lines();                           // every line received, oldest first
class MeterSim {
public:
    explicit MeterSim(QStringList options = {});
    ~MeterSim();
    MeterSim(const MeterSim &) = delete;
    MeterSim &operator=(const MeterSim &) = delete;

    bool start();
    // SIGTERM (then socat); true when the meter exited cleanly with code 0.
    bool stop();
    QString errorText() const { return m_error; }
    QString masterPath() const { return m_masterPath; }

    void setControl(const QStringList &commands);
    // The log: one object per command line ("line", "reply", "fault", "function").
    QList<QJsonObject> entries() const;
    // The command lines received, as Latin-1 text without their line feed.
    QStringList lines() const;

    static QString executablePath();

private:
    bool fail(const QString &why);

    QStringList m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QProcess> m_meter;
    QString m_masterPath;
    QString m_error;
};

}  // namespace kln2::test
