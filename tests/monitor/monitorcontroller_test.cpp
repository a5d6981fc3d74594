// The monitor panel's controller without any window: its polling loop against the simulated
// starter through a recording view, and the name a setup is saved under.

#include "foundation/fixedpoint.h"
#include "monitor/monitorcontroller.h"

#include "../comm/driveservices_peers.h"

#include "comm/busowner.h"
#include "drivemodel/programstate.h"
#include "platform/filedialogservice.h"
#include "support/testprogram.h"

#include <QFile>
#include <QMap>

#include <functional>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

constexpr int kSlotNotUsed = 1;
constexpr int kSlotPhaseA = 2;
constexpr int kSlotPowerFactor = 9;

// Records what the loop shows; the meters' signals are set by the test.
class RecordingView final : public MonitorView {
public:
    std::array<int, kMonitorMeters> signalSlots{-1, -1, -1, -1};
    quint16 node = 1;
    QMap<int, double> readings;  // the last value drawn per meter
    QMap<int, QString> units;
    QList<bool> selectorsEnabled;
    int gaugeResets = 0;
    int axisResets = 0;

    int signalSlot(int n) const override { return signalSlots[size_t(n - 1)]; }
    quint16 signalNode(int) const override { return node; }
    std::function<void()> onPass;  // called as each pass of the loop begins
    void showUnits(int n, const QString &shownUnits) override {
        units[n] = shownUnits;
        if (n == 1 && onPass)
            onPass();
    }
    void showReading(int n, const MeterReading &reading) override {
        readings[n] = double(reading.value) / double(kFixedOne);
    }
    void setSignalSelectorsEnabled(bool enabled) override { selectorsEnabled << enabled; }
    void resetAllGauges() override { ++gaugeResets; }
    void resetChartTimeAxes() override { ++axisResets; }
};

class MonitorControllerTest : public test::SimulatorTest {
protected:
    test::TestProgram m_program{m_link};
};

// One starter, meter 1 on phase A, meter 3 on the power factor, meter 2 "NOT USED", meter 4
// without a signal: each drawn meter gets its own value, the others are never drawn, and the
// end of the run gives the selectors back.
TEST_F(MonitorControllerTest, PollsWithoutAWindowAndDrawsEachMeterItsOwnValue) {
    test::StarterSim::Setup setup;
    setup.commands = {test::StarterSim::setRegister(2000, 123), test::StarterSim::setRegister(2007, 86)};
    connect(setup);
    MonitorController controller(m_program);
    RecordingView view;
    view.signalSlots = {kSlotPhaseA, kSlotNotUsed, kSlotPowerFactor, -1};
    view.node = quint16(programState().deviceAddress);
    test::runPumpingLoop([&] { controller.run(view); },
                         [&](qint64) {
                             if (view.readings.contains(1) && view.readings.contains(3))
                                 controller.requestStop();
                         },
                         [&] { controller.requestStop(); }, 20000);
    EXPECT_EQ(view.readings.keys(), QList<int>({1, 3}));
    EXPECT_DOUBLE_EQ(view.readings.value(1), 123);
    EXPECT_DOUBLE_EQ(view.readings.value(3), 0.86);
    EXPECT_EQ(view.units.value(1), QStringLiteral("A"));
    EXPECT_TRUE(controller.state().monitorChannels[0].active);
    EXPECT_EQ(view.axisResets, 1);
    ASSERT_FALSE(view.selectorsEnabled.isEmpty());
    EXPECT_FALSE(view.selectorsEnabled.first()) << "the selectors are locked while it runs";
    EXPECT_TRUE(view.selectorsEnabled.last()) << "and given back at its end";
    EXPECT_GE(view.gaugeResets, 1);
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
}

// A stop asked for from outside the panel (a command that needs the bus) as a pass begins ends
// the run as the Stop button does: the next Start runs again.
TEST_F(MonitorControllerTest, AStopFromOutsideLetsTheNextStartRun) {
    connect({1});
    MonitorController controller(m_program);
    RecordingView view;
    view.signalSlots = {kSlotPhaseA, -1, -1, -1};
    view.node = quint16(programState().deviceAddress);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        view.readings.clear();
        view.onPass = [&] {
            if (view.readings.contains(1))
                controller.requestStop();
        };
        test::runPumpingLoop([&] { controller.run(view); }, {}, [&] { controller.requestStop(); }, 20000);
        EXPECT_TRUE(view.readings.contains(1));
        EXPECT_FALSE(programState().monitorRunning);
        EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    }
}

// The name a setup goes under: always ".KLN2M" (a word when another extension was typed), and
// an existing file only when the user says so.
TEST_F(MonitorControllerTest, TheNameASetupIsSavedUnder) {
    const QString existing = m_env.file(QStringLiteral("old.KLN2M"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString warning = QStringLiteral("The Extension specified does not match");
    const struct {
        const char *what;
        std::optional<QString> typed;
        QList<std::pair<PromptButton, QString>> prompts;
        std::optional<QString> name;
    } cases[] = {
        {"right extension", m_env.file(QStringLiteral("plant.KLN2M")), {}, m_env.file(QStringLiteral("plant.KLN2M"))},
        {"no extension", m_env.file(QStringLiteral("plant")), {}, m_env.file(QStringLiteral("plant.KLN2M"))},
        {"other extension", m_env.file(QStringLiteral("plant.txt")), {{pbOk, warning}}, m_env.file(QStringLiteral("plant.KLN2M"))},
        {"lower case", m_env.file(QStringLiteral("plant.kln2m")), {{pbOk, warning}}, m_env.file(QStringLiteral("plant.KLN2M"))},
        {"replace refused", existing, {{pbNo, QStringLiteral(" already exists!")}}, std::nullopt},
        {"replace agreed", existing, {{pbYes, QStringLiteral(" already exists!")}}, existing},
        {"dialog cancelled", std::nullopt, {}, std::nullopt},
    };
    programState().currentProjectName = QStringLiteral("Pump station 3");
    const MonitorController controller(m_program);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFileDialogService files;
        FileDialogServiceGuard guard(&files);
        files.then(c.typed);
        prompts().clear();
        for (const auto &[answer, text] : c.prompts)
            prompts().then(answer, text);
        EXPECT_EQ(controller.chooseSetupFileToSave(), c.name);
        EXPECT_EQ(prompts().shown().size(), c.prompts.size());
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('|').toStdString();
        ASSERT_EQ(files.requests().size(), 1);
        EXPECT_EQ(files.requests().first().fileName, QStringLiteral("Pump station 3"));
    }
}

}  // namespace
}  // namespace kln2
