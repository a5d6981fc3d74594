// The monitor panel's setup-file buttons while a file loads: the load lets the window's events
// run after each line, so Open, Save and Close can be clicked in its middle; and what the meters
// show once a file was loaded.

#include "monitorpanel_fixture.h"

#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/filedialogservice.h"
#include "widgets/lineargauge.h"
#include "widgets/slidingscale.h"
#include "widgets/smoothgauge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

using namespace kln2;
using namespace kln2::test;

namespace {

// Line AB and BC Voltage in the 4.01 table.
constexpr int kSlotLineAbVoltage = 6;
constexpr int kSlotLineBcVoltage = 7;

// What a meter shows once a setup file has loaded.
struct LoadedMeter {
    int meter;
    int slot;
    const char *value;  // the value box
    const char *units;  // the units caption, the gauge's dial (and the scales)
};

class MonitorSetupLoad : public MonitorPanelTest {
protected:
    ScriptedFileDialogService m_files;
    FileDialogServiceGuard m_filesGuard{&m_files};

    // The panel's golden file with another signal line, and as many note lines after it (so
    // that the window's events run that many times while it loads).
    QString setupFile(const QByteArray &signalLine, int noteLines) {
        QFile golden(test::sourceDir() + QStringLiteral("/tests/monitor/data/golden-401-kln2-361.KLN2M"));
        EXPECT_TRUE(golden.open(QIODevice::ReadOnly));
        QByteArray bytes = golden.readAll();
        EXPECT_TRUE(bytes.contains(kGoldenSignals));
        bytes.replace(kGoldenSignals, signalLine);
        bytes += "\r\n[INFO]\r\n";
        for (int i = 0; i < noteLines; ++i)
            bytes += "note line\r\n";
        const QString path = m_env.file(QStringLiteral("setup%1.KLN2M").arg(++m_filesMade));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString longSetupFile() { return setupFile(kLoadedSignals, 5000); }

    static constexpr const char *kGoldenSignals = "S1=PhsACur;S2=StaSta;S3=NotUsd;S4=PowFct;";
    // Signals every user is offered: phase A current, line AB voltage, none, power factor.
    static constexpr const char *kLoadedSignals = "S1=PhsACur;S2=LneAbVlt;S3=NotUsd;S4=PowFct;";

private:
    int m_filesMade = 0;
};

// A second Open while a long setup file still loads would take the reader's file and state from
// under the first load ("FILE ERROR!", then a false "Flash number ..." for the first): it is
// refused, and the first load ends as if it had been alone.
TEST_F(MonitorSetupLoad, ASecondOpenWhileASetupFileLoadsIsRefused) {
    m_files.then(longSetupFile());
    MonitorPanel w(m_program);
    w.prepareToShow();
    bool openUsableDuringLoad = true;
    int secondOpens = 0;
    QTimer::singleShot(0, &w, [&] {
        openUsableDuringLoad = w.openFile->isEnabled();
        ++secondOpens;
        w.loadSetup();
    });
    w.loadSetup();
    EXPECT_EQ(secondOpens, 1) << "the second Open came while the first load ran";
    EXPECT_FALSE(openUsableDuringLoad);
    EXPECT_TRUE(w.openFile->isEnabled());
    EXPECT_EQ(m_files.requests().size(), 1) << "the second Open asked for no file";
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_EQ(w.getNum(1), kSlotPhaseA);
    EXPECT_EQ(w.getNum(4), kSlotPowerFactor);
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
}

// Save clicked while a file loads could not write (the load holds the program's one text file:
// "FILE ERROR!" and nothing written): it is unavailable until the load has ended, and then saves
// what was loaded.
TEST_F(MonitorSetupLoad, SaveIsUnavailableWhileASetupFileLoads) {
    const QString saved = m_env.file(QStringLiteral("saved.KLN2M"));
    m_files.then(longSetupFile());
    // Ready for the Save, whenever it asks.
    m_files.then(saved);
    MonitorPanel w(m_program);
    w.prepareToShow();
    bool clicked = false;
    bool saveUsableDuringLoad = true;
    QTimer::singleShot(0, &w, [&] {
        clicked = true;
        saveUsableDuringLoad = w.saveFile->isEnabled();
        w.saveFile->click();
    });
    w.loadSetup();
    ASSERT_TRUE(clicked) << "Save was clicked while the file loaded";
    EXPECT_FALSE(saveUsableDuringLoad);
    EXPECT_EQ(m_files.requests().size(), 1) << "Save asked for no file while the load ran";
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(w.getNum(1), kSlotPhaseA) << "the load went on";

    ASSERT_TRUE(w.saveFile->isEnabled());
    w.saveFile->click();
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains(QByteArray("\r\n") + kLoadedSignals + "\r\n")) << bytes.toStdString();
}

// Monitor On (button or F6) or a network scan while a file loads would run inside the load's
// event passes and keep the file open until they ended: they are ignored until the load has
// ended, and Monitor On works again afterwards.
TEST_F(MonitorSetupLoad, MonitorOnAndScanWaitForTheLoadToEnd) {
    connect({1});
    m_files.then(longSetupFile());
    MonitorPanel w(m_program);
    w.prepareToShow();
    int scans = 0;
    w.scanNetwork = [&scans] { ++scans; };
    const int from = int(m_sim->requests().size());
    bool clicked = false;
    bool startUsableDuringLoad = true;
    bool clicking = false;
    // Only a bound for the fault this test looks for: a loop started inside the load would
    // never end on its own.
    QTimer bound;
    QObject::connect(&bound, &QTimer::timeout, &w, [&] {
        if (clicking)
            w.stop();
    });
    QTimer::singleShot(0, &w, [&] {
        clicked = clicking = true;
        bound.start(3000);
        startUsableDuringLoad = w.startButton->isEnabled() || w.startAction->isEnabled();
        w.start();
        w.startAction->trigger();
        w.startNetworkScan();
        clicking = false;
    });
    w.loadSetup();
    ASSERT_TRUE(clicked) << "Monitor On was clicked while the file loaded";
    EXPECT_FALSE(startUsableDuringLoad);
    EXPECT_TRUE(readsFrom(from).isEmpty()) << readsFrom(from).join(' ').toStdString();
    EXPECT_EQ(scans, 0);
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_EQ(w.getNum(1), kSlotPhaseA) << "the load went on";

    ASSERT_TRUE(w.startButton->isEnabled());
    ASSERT_TRUE(w.startAction->isEnabled());
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 1)
            w.stop();
    });
    EXPECT_FALSE(statusReadsFrom(from).isEmpty()) << "Monitor On reads once the load has ended";
}

// The panel closed while a file loads: the load ends with it and lets the file go at once, so
// the project the user opens next (one pass of events later) opens; nothing of the abandoned
// load is applied.
TEST_F(MonitorSetupLoad, ClosingThePanelEndsItsLoadSoAProjectOpensMeanwhile) {
    m_files.then(longSetupFile());
    const QString project =
        test::sourceDir() + QStringLiteral("/tests/drivemodel/data/default-set-401-kln2-150-with-info.KLN2S");
    MonitorPanel w(m_program);
    w.show();
    ASSERT_EQ(w.getNum(1), kSlotNotUsed);
    bool projectOpened = false;
    bool fileFreeForTheProject = false;
    bool projectRead = false;
    QTimer::singleShot(0, &w, [&] {
        w.closeButton->click();
        QTimer::singleShot(0, [&] {
            projectOpened = true;
            fileFreeForTheProject = !fileState().sharedTextFile.isOpen();
            projectRead = readProjectFile(project, programState().prmTable, 0);
        });
    });
    w.loadSetup();
    QElapsedTimer clock;
    clock.start();
    while (!projectOpened && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(projectOpened);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(fileFreeForTheProject);
    EXPECT_TRUE(projectRead);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    EXPECT_EQ(w.getNum(1), kSlotNotUsed) << "the abandoned load changed no selection";
    EXPECT_TRUE(w.openFile->isEnabled());
}

// After a run the value boxes show 0 in the units of their signals; a file loaded then brings
// other signals, and each meter follows its new signal (never "0 V" under a current): the value
// box with the new signal's decimals, the units caption, the gauge's dial, the sliding scale and
// the linear gauge.
TEST_F(MonitorSetupLoad, AfterALoadTheMetersShowTheUnitsOfTheLoadedSignals) {
    connect({1});
    m_files.then(setupFile(kLoadedSignals, 0));
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotLineAbVoltage);
    pick(w, 2, kSlotPhaseA);
    pick(w, 3, kSlotLineBcVoltage);
    pick(w, 4, kSlotPhaseB);
    const int from = int(m_sim->requests().size());
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 2)
            w.stop();
    });
    ASSERT_EQ(w.meter(1).valueLabel->text(), QStringLiteral("0 V"));
    ASSERT_EQ(w.meter(2).valueLabel->text(), QStringLiteral("0 A"));

    w.loadSetup();
    ASSERT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    const LoadedMeter cases[] = {
        {1, kSlotPhaseA, "0 A", "A"},
        {2, kSlotLineAbVoltage, "0 V", "V"},
        {3, kSlotNotUsed, "", ""},
        {4, kSlotPowerFactor, "0.00 ", ""},
    };
    for (const LoadedMeter &c : cases) {
        SCOPED_TRACE(c.meter);
        ASSERT_EQ(w.getNum(c.meter), c.slot);
        EXPECT_EQ(w.meter(c.meter).valueLabel->text(), QLatin1String(c.value));
        EXPECT_EQ(w.meter(c.meter).unitsLabel->text(), QLatin1String(c.units));
        EXPECT_EQ(w.meter(c.meter).gauge->dialText(), QLatin1String(c.units));
        EXPECT_EQ(w.meter(c.meter).slidingScale->units(), QLatin1String(c.units));
        EXPECT_EQ(w.meter(c.meter).linearGauge->units(), QLatin1String(c.units));
    }
    // The report says what the boxes show.
    EXPECT_EQ(w.valueShown(1).units, QStringLiteral(" A"));
    EXPECT_EQ(w.valueShown(4).decimals, 2);
}

// What each meter shows once the file below has loaded while the panel was not monitoring: the
// loaded signal with its own units and decimals, and no demo running.
constexpr const char *kVoltageFirst = "S1=LneAbVlt;S2=PhsACur;S3=NotUsd;S4=PowFct;";
const LoadedMeter kVoltageFirstShown[] = {
    {1, kSlotLineAbVoltage, "0 V", "V"},
    {2, kSlotPhaseA, "0 A", "A"},
    {3, kSlotNotUsed, "", ""},
    {4, kSlotPowerFactor, "0.00 ", ""},
};

void expectLoadedMeters(MonitorPanel &w) {
    EXPECT_FALSE(w.demoTimer->isActive());
    EXPECT_FALSE(w.controller().state().monitorDemoRunning);
    for (const LoadedMeter &c : kVoltageFirstShown) {
        SCOPED_TRACE(c.meter);
        ASSERT_EQ(w.getNum(c.meter), c.slot);
        EXPECT_EQ(w.meter(c.meter).valueLabel->text(), QLatin1String(c.value));
        EXPECT_EQ(w.meter(c.meter).unitsLabel->text(), QLatin1String(c.units));
        EXPECT_EQ(w.meter(c.meter).gauge->dialText(), QLatin1String(c.units));
    }
    // A while later: nothing draws over them.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w.meter(1).valueLabel->text(), QStringLiteral("0 V"));
}

// Demo On/Off (the button or the menu's Demo Mode) while a file loads would start a demo that
// went on after the load, drawing its own values in its own units on the meters the file had
// just set ("3 A" under Line AB Voltage): both rest until the load has ended.
TEST_F(MonitorSetupLoad, DemoWaitsForTheLoadToEnd) {
    programState().offlineView = true;
    m_files.then(setupFile(kVoltageFirst, 5000));
    MonitorPanel w(m_program);
    w.prepareToShow();
    ASSERT_TRUE(w.demoButton->isEnabled());
    ASSERT_TRUE(w.demoMode->isEnabled());
    bool clicked = false;
    bool demoUsableDuringLoad = true;
    QTimer::singleShot(0, &w, [&] {
        clicked = true;
        demoUsableDuringLoad = w.demoButton->isEnabled() || w.demoMode->isEnabled();
        w.demoButton->click();
        w.demoMode->trigger();
        w.toggleDemo();
    });
    w.loadSetup();
    ASSERT_TRUE(clicked) << "Demo was pressed while the file loaded";
    EXPECT_FALSE(demoUsableDuringLoad);
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    expectLoadedMeters(w);
    EXPECT_TRUE(w.demoButton->isEnabled());
    EXPECT_TRUE(w.demoMode->isEnabled());
}

// A file loaded while the demo runs: the demo stops first, as monitoring does, and the meters
// show the file's signals in their units, not the demo's values in its units.
TEST_F(MonitorSetupLoad, ALoadStopsTheDemoAndTheMetersFollowTheLoadedSignals) {
    programState().offlineView = true;
    m_files.then(setupFile(kVoltageFirst, 0));
    MonitorPanel w(m_program);
    w.prepareToShow();
    w.toggleDemo();
    ASSERT_TRUE(w.demoTimer->isActive());
    for (int tick = 0; tick < 8; ++tick)
        w.onDemoTimer();
    w.drawWaitingReadings();
    ASSERT_EQ(w.meter(1).unitsLabel->text(), QStringLiteral("A")) << "the demo drew meter 1";
    w.loadSetup();
    EXPECT_TRUE(prompts().shownTexts().isEmpty()) << prompts().shownTexts().join('|').toStdString();
    expectLoadedMeters(w);
}

}  // namespace
