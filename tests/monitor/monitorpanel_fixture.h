#pragma once

// The monitor panel against the simulated starter: the model of a 4.01 KLN2-361, the
// communication windows, a link with short waits, and a way to run the panel's polling loop
// with a check every few milliseconds from inside it.

#include "../comm/driveservices_peers.h"

#include "comm/busowner.h"
#include "support/testprogram.h"
#include "widgets/uihelper.h"
#include "monitor/monitorstate.h"
#include "monitor/monitorpanel.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace kln2::test {

// Signal slots of the 4.01 table.
inline constexpr int kSlotNotUsed = 1;
inline constexpr int kSlotPhaseA = 2;
inline constexpr int kSlotPhaseB = 3;
inline constexpr int kSlotPowerFactor = 9;
inline constexpr int kSlotStarterStates = 20;

class MonitorPanelTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        programState().programStarted = true;
        m_responseMs = 250;
    }

    void makeMultiDrop(const QList<int> &nodes) {
        makeLinkMultiDrop();
        for (int node : nodes)
            programState().networkNodes[size_t(node)].nodeId = true;
        programState().networkScanned = true;
    }

    // What the panels of a test are given: the program-wide parts over the fixture's link.
    TestProgram m_program{m_link};

    static void pick(MonitorPanel &w, int meter, int slot, int node = 0) {
        ASSERT_TRUE(selectComboValue(w.signalSelector(meter), slot)) << "meter " << meter << " slot " << slot;
        if (node > 0) {
            const int index = w.node(meter)->findText(nodeSelectorText(node));
            ASSERT_GE(index, 0) << "meter " << meter << " node " << node;
            w.node(meter)->setCurrentIndex(index);
        }
    }

    // Runs Start; `during` is called every 10 ms from inside the loop and may stop it. The loop
    // is stopped after `limitMs` whatever happens. Returns how long Start took.
    qint64 runLoop(MonitorPanel &w, const std::function<void()> &during, int limitMs = 20000) {
        return runPumpingLoop([&w] { w.start(); }, [&during](qint64) { if (during) during(); },
                              [&w] { w.stop(); }, limitMs);
    }

    // The requests from `from` on as "node:address:count".
    QStringList readsFrom(int from) const {
        QStringList out;
        const auto all = m_sim->requests();
        for (int i = from; i < all.size(); ++i)
            out << QStringLiteral("%1:%2:%3")
                       .arg(all[i][QStringLiteral("node")].toInt())
                       .arg(all[i][QStringLiteral("address")].toInt())
                       .arg(all[i][QStringLiteral("count")].toInt());
        return out;
    }
    // The status reads (registers from 2000 on) among them.
    QStringList statusReadsFrom(int from) const {
        QStringList out;
        for (const QString &r : readsFrom(from))
            if (r.section(QLatin1Char(':'), 1, 1).toInt() >= 2000)
                out << r;
        return out;
    }
};

}  // namespace kln2::test
