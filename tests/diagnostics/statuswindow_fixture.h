#pragma once

// The status window against the simulated starter: the model of a 4.01 KLN2-361 (the
// simulator's default), the communication windows, a link with short waits, and a way to run
// the window's polling loop with a check every few milliseconds from inside it.

#include "../comm/driveservices_peers.h"

#include "comm/busowner.h"
#include "diagnostics/statuspoll.h"
#include "diagnostics/statuswindow.h"
#include "support/testprogram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

namespace kln2::test {

class StatusWindowTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        m_responseMs = 250;
    }

    void makeMultiDrop() {
        makeLinkMultiDrop();
    }

    // Runs Start; `during` is called every 10 ms from inside the loop and may stop it. The loop
    // is stopped after `limitMs` whatever happens. Returns how long Start took.
    qint64 runLoop(StatusWindow &w, const std::function<void()> &during, int limitMs = 15000) {
        return runPumpingLoop([&w] { w.start(); }, [&during](qint64) { if (during) during(); },
                              [&w] { w.stop(); }, limitMs);
    }

    // Until the history shows a date, that is once the first poll was shown.
    static bool shown(const StatusWindow &w) { return w.historyDateLabels[1]->text() != QStringLiteral("-"); }

    // One poll as the test tool makes it, then the display.
    bool pollOnce(StatusWindow &w) {
        if (!w.readStatus())
            return false;
        w.showStatus();
        return true;
    }

    TestProgram m_program{m_link};
};

}  // namespace kln2::test
