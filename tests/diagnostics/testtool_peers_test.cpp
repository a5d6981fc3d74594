// The factory test sequence against three simulated bench meters and the simulated starter:
// every step with its readings, status texts and marks, the failures an operator meets, and the
// locking of the window while a step runs.

#include "testtool_fixture.h"

#include <QProgressBar>

#include "foundation/settingsstore.h"

#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTabBar>
#include <QTableWidget>

using namespace kln2;
using namespace kln2::test;

namespace {

QString settingOf(const TestToolWindow &w, const QString &number) {
    for (int r = 0; r < w.parameterGrid->rowCount(); ++r) {
        if (w.parameterGrid->item(r, 0)->text() == number)
            return w.parameterGrid->item(r, 2)->text();
    }
    return QStringLiteral("<no row %1>").arg(number);
}

// The starter's live values the steps read, as register words.
struct StarterWords {
    int index;
    int word;
    double value;
};
const StarterWords kStarter[] = {
    {deiPhaseACurrent, 151, 151}, {deiPhaseBCurrent, 162, 162}, {deiPhaseCCurrent, 173, 173},
    {deiGroundFaultCurrent, 4, 4}, {deiPowerFactor, 85, 0.85},   {deiLineAbVoltage, 479, 479},
    {deiLineBcVoltage, 478, 478}, {deiLineCaVoltage, 477, 477},
};

// Steps 1 to 4 and 6 against meters and a starter that answer: every mark turns OK, every value
// shows what its meter or the starter reported.
TEST_F(TestToolTest, EveryStepPassesWithItsReadingsAndTexts) {
    StarterSim::Setup setup;
    for (const StarterWords &w : kStarter)
        setup.commands << StarterSim::setRegister(signalAddress(w.index), w.word);
    connect(setup);
    startMeters();
    auto w = makeWindow();

    const struct {
        const char *name;
        void (TestToolWindow::*click)();
        TestStep step;
        QMap<QString, double> values;
        const char *status;
    } steps[] = {
        {"current", &TestToolWindow::measureCurrent, tsCurrent,
         {{"IA", 150}, {"IB", 160}, {"IC", 170}, {"IA_UNIT", 151}, {"IB_UNIT", 162}, {"IC_UNIT", 173},
          {"PF_CURR", 0.85}, {"GF_CURR", 4}},
         "Measurement succesful!"},
        {"load", &TestToolWindow::measureLoadCurrent, tsLoad,
         {{"IAL", 150}, {"IBL", 160}, {"ICL", 170}, {"IAL_UNIT", 151}, {"PFL_CURR", 0.85}, {"GFL_CURR", 4}},
         "Measurement succesful!"},
        {"voltage", &TestToolWindow::measureVoltage, tsVoltage,
         {{"VAB", 480}, {"VBC", 481}, {"VAC", 482}, {"VAB_UNIT", 479}, {"VBC_UNIT", 478}, {"VAC_UNIT", 477}},
         "Measurement succesful!"},
        {"drop", &TestToolWindow::measureVoltageDrop, tsVoltageDrop,
         {{"V1DROP", 480}, {"V2DROP", 481}, {"V3DROP", 482}}, "Measurement succesful!"},
        {"settings", &TestToolWindow::readStarterSettings, tsSettings, {}, "OK"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(w->markShown(s.step));
        (w.get()->*s.click)();
        EXPECT_TRUE(w->markShown(s.step));
        EXPECT_EQ(w->statusLabel(s.step)->text(), QString::fromLatin1(s.status));
        for (auto it = s.values.cbegin(); it != s.values.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_NEAR(w->sequence.values.value(it.key(), -1), it.value(), 1e-9);
            EXPECT_NEAR(w->display(it.key())->value(), it.value(), 1e-9);
        }
        EXPECT_FALSE(w->stepRunning());
        EXPECT_TRUE(w->measurementTabs->isEnabled());
        EXPECT_TRUE(w->buttonMenu->isEnabled());
    }
    // Meter 1 saw the current set-up, its check and its reading, in this order, for a current step.
    const QStringList oneMeasurement{":FUNC CURR:AC", "CURR:AC:RANG:AUTO OFF", "CURR:AC:RANG 2", "FUNC?", "FETC?"};
    const QStringList calibration{":FUNC CURR:AC", "CURR:AC:RANG:AUTO OFF", "CURR:AC:RANG 2", "FETC?"};
    EXPECT_EQ(m_meters[0]->lines().mid(0, 13), calibration + calibration + oneMeasurement);
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(u'\n').toStdString();
}

// The starter's values are numbers, not display texts: 1250 A and a power factor of 0.85 read the
// same under a German and an American locale, in the grid and on the display.
TEST_F(TestToolTest, StarterValuesUnderEveryLocale) {
    const QLocale saved;
    for (const char *locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        startModelFor(18, 21);
        StarterSim::Setup setup;
        setup.model = 21;
        setup.commands << StarterSim::setRegister(addressOfIndex(deiMotorFla), 1250)
                       << StarterSim::setRegister(signalAddress(deiPowerFactor), 85)
                       << StarterSim::setRegister(signalAddress(deiPhaseACurrent), 1250);
        connect(setup);
        startMeters();
        auto w = makeWindow();
        w->readStarterSettings();
        EXPECT_EQ(settingOf(*w, "FN:001"), QStringLiteral("1250 A."));
        EXPECT_EQ(settingOf(*w, "FN:081").count(u'.'), 1);
        w->measureCurrent();
        EXPECT_DOUBLE_EQ(w->sequence.values["PF_CURR"], 0.85);
        EXPECT_DOUBLE_EQ(w->sequence.values["IA_UNIT"], 1250);
        EXPECT_TRUE(w->markShown(tsCurrent));
        for (auto &m : m_meters)
            m.reset();
    }
    QLocale::setDefault(saved);
}

// A meter whose port does not open fails the step at the calibration with its number; the
// operator is told once which port it was.
TEST_F(TestToolTest, AMissingMeterPortFailsTheStep) {
    connect({1});
    startMeters();
    for (const int missing : {1, 3}) {
        SCOPED_TRACE(missing);
        auto w = makeWindow();
        w->comPort[size_t(missing)]->setCurrentText(m_env.file(QStringLiteral("no-meter")));
        prompts().clear();
        prompts().then(pbOk, QStringLiteral("Meter #%1 communication port is not available").arg(missing));
        w->measureCurrent();
        EXPECT_EQ(w->statusLabel(tsCurrent)->text(), QStringLiteral("Measurement Error Meter #%1").arg(missing));
        EXPECT_FALSE(w->markShown(tsCurrent));
        EXPECT_EQ(prompts().shown().size(), 1);
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(u'\n').toStdString();
        EXPECT_TRUE(w->measurementTabs->isEnabled());
    }
}

// A meter 2 that stops answering during step 3: after three tries and Abort the step names it,
// meter 1's reading of this run stays, the window is usable again and a passed step turns back
// to NG. Nothing of the passed run stays beside the NG mark: not its 100 %, not the readings of
// the meters this run did not reach.
TEST_F(TestToolTest, AMeterThatStopsAnsweringEndsTheStep) {
    connect({1});
    startMeters();
    auto w = makeWindow();
    w->measureVoltageDrop();
    ASSERT_TRUE(w->markShown(tsVoltageDrop));
    ASSERT_EQ(w->progressBar(tsVoltageDrop)->value(), 100);
    ASSERT_DOUBLE_EQ(w->display(QStringLiteral("V3DROP"))->value(), 482);
    m_meters[1]->setControl({"fault silence"});
    prompts().then(pbAbort, QStringLiteral("No data received from the meter!"));
    w->measureVoltageDrop();
    EXPECT_EQ(w->statusLabel(tsVoltageDrop)->text(), QStringLiteral("Measurement Error Meter #2"));
    EXPECT_FALSE(w->markShown(tsVoltageDrop));
    EXPECT_DOUBLE_EQ(w->display(QStringLiteral("V1DROP"))->value(), 480);
    EXPECT_DOUBLE_EQ(w->display(QStringLiteral("V2DROP"))->value(), 0);
    EXPECT_DOUBLE_EQ(w->display(QStringLiteral("V3DROP"))->value(), 0);
    EXPECT_EQ(w->progressBar(tsVoltageDrop)->value(), 25);
    EXPECT_TRUE(w->measurementTabs->isEnabled());
    EXPECT_TRUE(w->buttonMenu->isEnabled());
    EXPECT_EQ(prompts().shown().size(), 1);
}

// A passed step run again that fails at once (the calibration of a current step, the settings
// read) shows nothing of its earlier run beside the NG mark.
TEST_F(TestToolTest, AStepRunAgainStartsFromNothing) {
    connect({1});
    startMeters();
    auto w = makeWindow();
    w->measureCurrent();
    ASSERT_TRUE(w->markShown(tsCurrent));
    w->readStarterSettings();
    ASSERT_TRUE(w->markShown(tsSettings));
    ASSERT_FALSE(settingOf(*w, "FN:001").isEmpty());

    w->comPort[3]->setCurrentText(m_env.file(QStringLiteral("no-meter")));
    prompts().then(pbOk, QStringLiteral("Meter #3 communication port is not available"));
    w->measureCurrent();
    EXPECT_FALSE(w->markShown(tsCurrent));
    EXPECT_EQ(w->progressBar(tsCurrent)->value(), 0);
    for (const QString &name : TestSequence::valueNames(tsCurrent)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_DOUBLE_EQ(w->display(name)->value(), 0);
    }

    // The starter is gone: the settings read fails (what the link says about it is its own
    // business here).
    m_sim.reset();
    expectUnscriptedPrompts();
    w->readStarterSettings();
    EXPECT_FALSE(w->markShown(tsSettings));
    EXPECT_EQ(w->statusLabel(tsSettings)->text(), QStringLiteral("Error!"));
    EXPECT_TRUE(settingOf(*w, "FN:001").isEmpty());
}

// While a step calibrates or measures, page changes, other steps and Close do nothing; a close
// asked meanwhile ends the step and closes the window once it has returned.
TEST_F(TestToolTest, TheWindowIsLockedWhileAStepRuns) {
    connect({1});
    startMeters();
    auto w = makeWindow();
    w->measurementTabs->setCurrentIndex(1);
    bool checked = false;
    runWith(*w, [&] { w->measureCurrent(); },
            [&](qint64) {
                if (checked || w->sequence.status[tsCurrent] != QStringLiteral("Please wait, calibrating..."))
                    return;
                checked = true;
                EXPECT_TRUE(w->stepRunning());
                EXPECT_FALSE(w->measurementTabs->isEnabled());
                EXPECT_FALSE(w->buttonMenu->isEnabled());
                w->nextPage();
                w->previousPage();
                w->measureVoltage();
                EXPECT_EQ(w->measurementTabs->currentIndex(), 1);
            });
    EXPECT_TRUE(checked);
    EXPECT_TRUE(w->markShown(tsCurrent));
    // No voltage line was sent: the voltage step never started.
    for (const auto &m : m_meters)
        EXPECT_FALSE(m->lines().contains(QStringLiteral(":FUNC VOLT:AC")));

    w->show();
    bool asked = false;
    runWith(*w, [&] { w->measureVoltage(); },
            [&](qint64) {
                if (!asked && w->stepRunning()) {
                    asked = true;
                    w->close();
                    EXPECT_TRUE(w->isVisible());
                }
            });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->markShown(tsVoltage));
}

// The current-limit test: the highest average current while the at-speed LED is dark, the mark
// with the ramp time, Cancel while waiting, and a start without any current.
TEST_F(TestToolTest, CurrentLimitFollowsTheStart) {
    connect({1});
    auto w = makeWindow();
    w->measurementTabs->setCurrentIndex(5);
    m_sim->setControl({StarterSim::statusWord("starter-state", 1), StarterSim::statusWord("led-status", 0x40),
                     StarterSim::setRegister(2009, 300)});
    bool locked = false;
    int phase = 0;
    runWith(*w, [&] { w->startCurrentLimitTest(); },
            [&](qint64) {
                // Each change waits until the step has seen the previous one.
                if (phase == 0 && w->sequence.values[QStringLiteral("CLTest")] == 300) {
                    phase = 1;
                    locked = !w->measurementTabs->tabBar()->isEnabled() && w->cancelCurrentLimitButton->isEnabled() &&
                             !w->startCurrentLimitButton->isEnabled() && !w->buttonMenu->isEnabled();
                    w->measureCurrent();  // ignored
                    m_sim->setControl({StarterSim::statusWord("starter-state", 1),
                                     StarterSim::statusWord("led-status", 0x40), StarterSim::setRegister(2009, 450)});
                }
                if (phase == 1 && w->sequence.values[QStringLiteral("CLTest")] == 450) {
                    phase = 2;
                    m_sim->setControl({StarterSim::statusWord("starter-state", 3), StarterSim::statusWord("led-status", 0),
                                     StarterSim::setRegister(2009, 200)});
                }
            });
    EXPECT_TRUE(locked);
    EXPECT_EQ(w->statusLabel(tsCurrentLimit)->text(), QStringLiteral("Measurement successful"));
    EXPECT_DOUBLE_EQ(w->display(QStringLiteral("CLTest"))->value(), 450);
    EXPECT_TRUE(w->sequence.currentLimitMeasured);
    EXPECT_TRUE(w->startCurrentLimitButton->isEnabled());
    EXPECT_FALSE(w->cancelCurrentLimitButton->isEnabled());
    // The ramp time decides the mark.
    EXPECT_FALSE(w->markShown(tsCurrentLimit));
    w->rampTimeEdit->setText(QStringLiteral("8"));
    w->normalizeRampTime();
    EXPECT_TRUE(w->markShown(tsCurrentLimit));
    EXPECT_EQ(prompts().shown().size(), 0);

    // A starter that never starts: Cancel, once the step has looked at it twice.
    m_sim->setControl({StarterSim::statusWord("starter-state", 0)});
    const qsizetype readsBefore = m_sim->requests().size();
    runWith(*w, [&] { w->startCurrentLimitTest(); },
            [&](qint64) {
                if (m_sim->requests().size() >= readsBefore + 2)
                    w->cancelCurrentLimitTest();
            });
    EXPECT_EQ(w->statusLabel(tsCurrentLimit)->text(), QStringLiteral("Measurement Canceled"));
    EXPECT_FALSE(w->markShown(tsCurrentLimit));

    // At speed at once: no current was read.
    m_sim->setControl({StarterSim::statusWord("starter-state", 1), StarterSim::statusWord("led-status", 0)});
    w->startCurrentLimitTest();
    EXPECT_EQ(w->statusLabel(tsCurrentLimit)->text(), QStringLiteral("Error No Current Readout"));
    EXPECT_FALSE(w->markShown(tsCurrentLimit));
}

// The starter read is a live read of the addressed node, whichever nodes the network has.
TEST_F(TestToolTest, TheStarterReadGoesToTheAddressedNode) {
    StarterSim::Setup setup;
    setup.nodes = {3, 17};
    setup.commands << StarterSim::setRegister(signalAddress(deiLineAbVoltage), 400, 3)
                   << StarterSim::setRegister(signalAddress(deiLineAbVoltage), 417, 17);
    connect(setup);
    startMeters();
    programState().deviceAddress = 17;
    auto w = makeWindow();
    w->measureVoltage();
    EXPECT_TRUE(w->markShown(tsVoltage));
    EXPECT_DOUBLE_EQ(w->sequence.values["VAB_UNIT"], 417);
    for (const auto &r : m_sim->requests())
        EXPECT_EQ(r[QStringLiteral("node")].toInt(), 17);
}

// Reset meters sends *RST to each meter in turn; a missing meter ends the reset there.
TEST_F(TestToolTest, ResetMetersOneAfterTheOther) {
    startMeters();
    auto w = makeWindow();
    w->runMeterReset();
    for (const auto &m : m_meters)
        EXPECT_EQ(m->lines(), QStringList{QStringLiteral("*RST")});
    w->comPort[2]->setCurrentText(m_env.file(QStringLiteral("no-meter")));
    prompts().then(pbOk, QStringLiteral("Meter #2 communication port"));
    w->runMeterReset();
    EXPECT_EQ(m_meters[0]->lines().size(), 2);
    EXPECT_EQ(m_meters[1]->lines().size(), 1);
    EXPECT_EQ(m_meters[2]->lines().size(), 1);
    EXPECT_TRUE(w->measurementTabs->isEnabled());
    EXPECT_TRUE(w->pleaseWaitLabel->isHidden());
}

// The meters' device paths are stored under their own keys beside the old port numbers, and the
// next showing opens them again.
TEST_F(TestToolTest, MeterPortsAreStoredAndReloaded) {
    startMeters();
    {
        auto w = makeWindow();
        w->techField->setText(QStringLiteral("J. Doe"));
        w->controlVoltageField->setCurrentText(QStringLiteral("240"));
        w->closeWindow();
    }
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(reg.readString(QStringLiteral("TESTTOOL"), QStringLiteral("COMPORTNAME%1").arg(n), QString()),
                  m_meters[size_t(n - 1)]->masterPath());
    EXPECT_EQ(reg.readInteger(QStringLiteral("TESTTOOL"), QStringLiteral("COMPORT2"), -1), -1);
    EXPECT_EQ(reg.readString(QStringLiteral("TESTTOOL"), QStringLiteral("TECH"), QString()), QStringLiteral("J. Doe"));
    TestToolWindow again(m_program);
    again.prepareToShow();
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(again.comPort[size_t(n)]->currentText(), m_meters[size_t(n - 1)]->masterPath());
    EXPECT_EQ(again.techField->text(), QStringLiteral("J. Doe"));
    // Shown with the old default, whatever was stored.
    EXPECT_EQ(again.controlVoltageField->currentText(), QStringLiteral("110"));
    again.runMeterReset();
    for (const auto &m : m_meters)
        EXPECT_EQ(m->lines(), QStringList{QStringLiteral("*RST")});
}

}  // namespace

namespace {

// The hidden manual command goes to meter 1 as typed.
TEST_F(TestToolTest, TheManualCommandGoesToMeterOne) {
    startMeters();
    auto w = makeWindow();
    w->meterCommandEdit->setText(QStringLiteral("SYST:BEEP"));
    w->sendMeterCommand();
    for (int i = 0; i < 100 && m_meters[0]->lines().isEmpty(); ++i)
        w->meters.waitDelayTicks(10);
    EXPECT_EQ(m_meters[0]->lines(), QStringList{QStringLiteral("SYST:BEEP")});
    EXPECT_TRUE(m_meters[1]->lines().isEmpty());
}

}  // namespace
