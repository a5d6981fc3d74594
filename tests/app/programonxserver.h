#pragma once

// The program started as the user starts it, on an X server of its own (Xvfb), for tests that
// look at its windows from outside. Both are killed when the object goes.

#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QThread>

#include <functional>

namespace kln2::test {

// Waits (without pumping this process's events) until `done` holds; false after `timeoutMs`.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Asks the process to end, so that it can clean up after itself; killed only where it does not.
inline void endGently(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

class ProgramOnXServer {
public:
    static constexpr int kWaitMs = 30000;
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 900;

    // A top-level window of the program as the X server sees it.
    struct Window {
        QString name;
        QSize size;
        bool viewable = false;
    };

    // The screen of the next X server started.
    QSize screenSize{kScreenWidth, kScreenHeight};

    ~ProgramOnXServer() { stop(); }

    void stop() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        // Asked to end, the X server removes its lock file and socket; killed, it leaves them for
        // the next server to clear away, which two servers starting at once can both try.
        endGently(xserver);
    }

    // An X server on a display number of its own. Not the lowest free one (what -displayfd alone
    // picks): a server that another test has just taken away may still answer on that number
    // while its lock file is already gone, and the program would then reach the dying server.
    bool startXServer() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int number = 1000 + int(QRandomGenerator::global()->bounded(28000));
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            if (startXServerOn(number))
                return true;
        }
        return false;
    }

    bool startXServerOn(int number) {
        xserver.setProgram(QStringLiteral("Xvfb"));
        xserver.setStandardErrorFile(QProcess::nullDevice());
        // Without -noreset the server starts over whenever its last client leaves, and a client
        // that comes in the middle of that is turned away: the test's own look at the window
        // list, made before a slow program has connected, would then cost the program its display.
        xserver.setArguments({QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-noreset"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height())});
        xserver.start();
        if (!xserver.waitForStarted(kWaitMs))
            return false;
        QByteArray out;
        const bool announced = waitFor(
            [&] {
                xserver.waitForReadyRead(20);
                out += xserver.readAllStandardOutput();
                return out.contains('\n') || xserver.state() == QProcess::NotRunning;
            },
            kWaitMs);
        display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        if (announced && xserver.state() == QProcess::Running && display == QStringLiteral(":%1").arg(number))
            return true;
        // Somebody else took the number first: this server ended (or is ended here).
        if (xserver.state() != QProcess::NotRunning) {
            xserver.terminate();
            xserver.waitForFinished(5000);
        }
        return false;
    }

    // The names of the windows on the X server, as xwininfo lists them.
    QString windowTree() const {
        return xwininfo({QStringLiteral("-root"), QStringLiteral("-tree")});
    }

    // The named top-level windows, mapped or not.
    QList<Window> windows() const {
        static const QRegularExpression line(QStringLiteral(R"re(^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+)re"));
        QList<Window> out;
        const QStringList lines = windowTree().split(QLatin1Char('\n'));
        for (const QString &text : lines) {
            const QRegularExpressionMatch m = line.match(text);
            if (!m.hasMatch())
                continue;
            Window w;
            w.name = m.captured(2);
            w.size = QSize(m.captured(3).toInt(), m.captured(4).toInt());
            w.viewable = xwininfo({QStringLiteral("-id"), m.captured(1)}).contains(QStringLiteral("IsViewable"));
            out << w;
        }
        return out;
    }

    // Starts the program with `environment` on this X server; its output goes to files in `folder`.
    // `wrapper` (a command and its arguments) runs it, when given.
    bool startProgram(QProcessEnvironment environment, const QString &folder, const QStringList &wrapper = {}) {
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        const QString binary = binaryDir() + QStringLiteral("/kln2dalto");
        if (wrapper.isEmpty()) {
            program.setProgram(binary);
        } else {
            program.setProgram(wrapper.first());
            program.setArguments(wrapper.mid(1) + QStringList{binary});
        }
        // Into files: a pipe that nobody reads while the test waits could hold the program up.
        m_errors = folder + QStringLiteral("/program.err");
        program.setStandardOutputFile(folder + QStringLiteral("/program.out"));
        program.setStandardErrorFile(m_errors);
        program.start();
        return program.waitForStarted(kWaitMs);
    }

    QString programErrors() const {
        QFile file(m_errors);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    QProcess xserver;
    QProcess program;
    QString display;

private:
    QString xwininfo(const QStringList &arguments) const {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), QStringList{QStringLiteral("-display"), display} + arguments);
        info.waitForFinished(kWaitMs);
        return QString::fromLocal8Bit(info.readAllStandardOutput() + info.readAllStandardError());
    }

    QString m_errors;
};

}  // namespace kln2::test
