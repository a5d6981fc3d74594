#pragma once

// The test tool against three simulated bench meters and the simulated starter: the meters on
// pty pairs with short waits, the starter over TCP, and a way to act from inside a running step.

#include "../comm/driveservices_peers.h"
#include "meter_sim.h"

#include "diagnostics/statuspoll.h"
#include "diagnostics/tfrmtesttool.h"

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
        responseMs = 250;
    }

    // Three meters: phase currents `amps` (A on the meter's side of the 1000:1 transformer)
    // and voltages `volts`; `extra` adds options per meter.
    void startMeters(const std::array<const char *, 3> &amps = {"0.150", "0.160", "0.170"},
                     const std::array<const char *, 3> &volts = {"480.0", "481.0", "482.0"},
                     const std::array<QStringList, 3> &extra = {}) {
        for (int i = 0; i < 3; ++i) {
            meters[size_t(i)] = std::make_unique<MeterSim>(
                QStringList{"--current", amps[size_t(i)], "--voltage", volts[size_t(i)]} + extra[size_t(i)]);
            ASSERT_TRUE(meters[size_t(i)]->start()) << meters[size_t(i)]->errorText().toStdString();
        }
    }

    // The window after its show, its ports on the meters, its waits short.
    std::unique_ptr<TfrmtestTool> makeWindow() {
        auto w = std::make_unique<TfrmtestTool>();
        w->FormShow();
        for (int n = 1; n <= 3; ++n) {
            if (meters[size_t(n - 1)])
                w->ComPort[size_t(n)]->setCurrentText(meters[size_t(n - 1)]->masterPath());
        }
        w->Meters.Timings.replyTimeoutMs = 1500;
        w->Meters.Timings.queryWaitMs = 300;
        w->Meters.Timings.tickMs = 1;
        w->Sequence.Timings.calibrationPauseMs = 5;
        w->Sequence.Timings.resetPauseTicks = 5;
        return w;
    }

    // Runs `step` of `w`; `during` is called every 10 ms from inside it (with the elapsed time).
    // After `limitMs` the step is ended as a close would end it.
    void runWith(TfrmtestTool &w, const std::function<void()> &step, const std::function<void(qint64)> &during,
                 int limitMs = 20000) {
        runPumpingLoop(
            step, [&during](qint64 elapsed) { if (during) during(elapsed); },
            [&w] { w.Sequence.Abort = w.Sequence.CurrentLimitCancel = true; }, limitMs, "the step",
            [&w] { return "showing " + w.Sequence.Status[tsCurrentLimit].toStdString(); });
    }

    static int signalAddress(int index) {
        return State().SignalTable[size_t(State().DependencySlots[size_t(index)])]->PRMADDR;
    }

    std::array<std::unique_ptr<MeterSim>, 3> meters;
};

}  // namespace kln2::test
