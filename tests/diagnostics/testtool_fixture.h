#pragma once

// The test tool against three simulated bench meters and the simulated starter: the meters on
// pty pairs with short waits, the starter over TCP, and a way to act from inside a running step.

#include "../comm/driveservices_peers.h"
#include "meter_sim.h"

#include "diagnostics/statuspoll.h"
#include "diagnostics/testtoolwindow.h"
#include "support/testprogram.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

namespace kln2::test {

class TestToolTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        m_responseMs = 250;
    }

    // Three meters: phase currents `amps` (A on the meter's side of the 1000:1 transformer)
    // and voltages `volts`; `extra` adds options per meter.
    void startMeters(const std::array<const char *, 3> &amps = {"0.150", "0.160", "0.170"},
                     const std::array<const char *, 3> &volts = {"480.0", "481.0", "482.0"},
                     const std::array<QStringList, 3> &extra = {}) {
        for (int i = 0; i < 3; ++i) {
            m_meters[size_t(i)] = std::make_unique<MeterSim>(
                QStringList{"--current", amps[size_t(i)], "--voltage", volts[size_t(i)]} + extra[size_t(i)]);
            ASSERT_TRUE(m_meters[size_t(i)]->start()) << m_meters[size_t(i)]->errorText().toStdString();
        }
    }

    // The window after its show, its ports on the meters, its waits short.
    std::unique_ptr<TestToolWindow> makeWindow() {
        auto w = std::make_unique<TestToolWindow>(m_program);
        w->prepareToShow();
        for (int n = 1; n <= 3; ++n) {
            if (m_meters[size_t(n - 1)])
                w->comPort[size_t(n)]->setCurrentText(m_meters[size_t(n - 1)]->masterPath());
        }
        w->meters.timings.replyTimeoutMs = 1500;
        // A query's reply is taken after a fixed pause, not when it has come: the pause must
        // outlast the simulated meter's answer on a machine busy with other test runs.
        w->meters.timings.queryWaitMs = kMeterQueryWaitMs;
        w->meters.timings.tickMs = 1;
        w->sequence.timings.calibrationPauseMs = 5;
        w->sequence.timings.resetPauseTicks = 5;
        return w;
    }

    // Runs `step` of `w`; `during` is called every 10 ms from inside it (with the elapsed time).
    // After `limitMs` the step is ended as a close would end it.
    void runWith(TestToolWindow &w, const std::function<void()> &step, const std::function<void(qint64)> &during,
                 int limitMs = 20000) {
        runPumpingLoop(
            step, [&during](qint64 elapsed) { if (during) during(elapsed); },
            [&w] { w.sequence.abort = w.sequence.currentLimitCancel = true; }, limitMs, "the step",
            [&w] { return "showing " + w.sequence.status[tsCurrentLimit].toStdString(); });
    }

    static int signalAddress(int index) {
        return programState().signalTable[size_t(programState().dependencySlots[size_t(index)])]->prmaddr;
    }

    std::array<std::unique_ptr<MeterSim>, 3> m_meters;
    TestProgram m_program{m_link};
};

}  // namespace kln2::test
