// The monitor panel's demo and its report: the demo's round of the four meters, the link state
// the report names (demo values included), the exported PDF read back with pdftotext, and the
// mailed attachment.

#include "monitorpanel_fixture.h"

#include "../report/reporttools.h"

#include "monitor/monitorreport.h"
#include "platform/filedialogservice.h"
#include "platform/privatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace kln2;
using namespace kln2::test;

namespace {

// Adds to the panel fixture a scripted file dialog for the export buttons and a way to put a stub
// mail program first on PATH, which TearDown undoes.
class MonitorReportTest : public MonitorPanelTest {
protected:
    // Answers the panel's file dialogs from paths queued with then(), in order, and records each
    // request so tests can count them and check the proposed file name.
    ScriptedFileDialogService m_files;
    // Declared after m_files, so it is built after the service it points to and destroyed before
    // it.
    FileDialogServiceGuard m_filesGuard{&m_files};

    // A stub mail program first on PATH that records its arguments; restored by the destructor.
    QString installMailStub() {
        const QString bin = m_env.file(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString argv = m_env.file(QStringLiteral("argv.txt"));
        QFile stub(bin + QStringLiteral("/xdg-email"));
        EXPECT_TRUE(stub.open(QIODevice::WriteOnly));
        // The script appends each argument on its own line to argv.txt, so a test can look for the
        // attachment path among them; it exits 0 so the caller sees a successful mail program.
        stub.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit 0\n")
                       .arg(argv)
                       .toUtf8());
        // Without the owner's execute bit the shell could not run the stub from PATH.
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Kept so TearDown can put PATH back; it stays null in tests that never call
        // installMailStub, and TearDown then leaves PATH alone.
        m_oldPath = qgetenv("PATH");
        // Prepending the stub folder makes the stub win over any xdg-email further down PATH.
        qputenv("PATH", (bin + QStringLiteral(":") + QString::fromLocal8Bit(m_oldPath)).toLocal8Bit());
        return argv;
    }
    void TearDown() override {
        // PATH is restored before the base fixture tears down.
        if (!m_oldPath.isNull())
            qputenv("PATH", m_oldPath);
        MonitorPanelTest::TearDown();
    }

    // The PDF text as a viewer's search reads it.
    static QString pdfWords(const QString &path) { return pdfText(path); }

private:
    QByteArray m_oldPath;
};

// Written into every value box before a tick, so afterwards the one box that no longer holds it is
// the one that tick drew.
const QString kNotDrawn = QStringLiteral("not drawn");

// Each tick draws the next meter with its demo signal, 1 to 4 and round again; the timer runs
// every 100 ms while the demo runs, and a second click stops it and zeroes the meters.
TEST_F(MonitorReportTest, TheDemoDrawsTheMetersInTurn) {
    MonitorPanel w(m_program);
    w.prepareToShow();
    w.toggleDemo();
    EXPECT_TRUE(w.demoTimer->isActive());
    EXPECT_EQ(w.demoTimer->interval(), 100);
    EXPECT_TRUE(w.controller().state().monitorDemoRunning);
    w.updateStatusLine();
    EXPECT_EQ(w.activityPanel->text(), QStringLiteral(" STATUS: DEMO RUNNING"));
    for (int n = 1; n <= kMonitorMeters; ++n)
        EXPECT_NE(w.signalSelector(n)->currentIndex(), 0) << "meter " << n << " has a demo signal";

    // Two full rounds: with four meters, tick 5 gives 5 % 4 + 1 = 2, so the second round starts
    // again at meter 1.
    for (int tick = 0; tick < 2 * kMonitorMeters; ++tick) {
        const int meter = tick % kMonitorMeters + 1;
        // demoMeter names the meter the next tick will draw.
        ASSERT_EQ(w.controller().state().demoMeter, meter);
        for (int n = 1; n <= kMonitorMeters; ++n)
            w.meter(n).valueLabel->setText(kNotDrawn);
        w.onDemoTimer();
        for (int n = 1; n <= kMonitorMeters; ++n) {
            if (n == meter)
                EXPECT_NE(w.meter(n).valueLabel->text(), kNotDrawn) << "tick " << tick << " draws meter " << meter;
            else
                EXPECT_EQ(w.meter(n).valueLabel->text(), kNotDrawn) << "tick " << tick << " leaves meter " << n;
        }
        EXPECT_TRUE(w.demoTimer->isActive()) << "the timer runs again after the drawing";
        // The drawn meter's signal cannot be changed while the demo runs.
        EXPECT_FALSE(w.signalSelector(meter)->isEnabled());
    }

    // The second toggle is the stop; the checks below expect every value at 0 and the selectors
    // still disabled.
    w.toggleDemo();
    EXPECT_FALSE(w.demoTimer->isActive());
    EXPECT_FALSE(w.controller().state().monitorDemoRunning);
    for (int n = 1; n <= kMonitorMeters; ++n) {
        EXPECT_EQ(w.valueShown(n).value, 0.0) << n;
        EXPECT_TRUE(w.meter(n).valueLabel->text().startsWith(QLatin1Char('0'))) << n;
        EXPECT_FALSE(w.signalSelector(n)->isEnabled()) << n;
    }
}

// Demo while monitoring: the loop ends first, then the demo runs from meter 1.
TEST_F(MonitorReportTest, DemoDuringMonitoringStopsTheLoopFirst) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA);
    const int from = int(m_sim->requests().size());
    runLoop(w, [&] {
        // The check on the timer makes the toggle happen once: a later callback would otherwise
        // toggle again and stop the demo just started.
        if (statusReadsFrom(from).size() >= 2 && !w.demoTimer->isActive())
            w.toggleDemo();
    });
    EXPECT_FALSE(programState().monitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_TRUE(w.demoTimer->isActive());
    EXPECT_EQ(w.controller().state().demoMeter, 1);
    // Counted after the loop has stopped; during the 300 ms below, about three demo ticks at 100
    // ms, this count must not grow.
    const int afterStop = int(statusReadsFrom(from).size());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(int(statusReadsFrom(from).size()), afterStop) << "the demo reads nothing";
    w.stop();
    EXPECT_FALSE(w.demoTimer->isActive());
}

// ONLINE_Label: demo values are named so whether the program is online or not.
TEST_F(MonitorReportTest, TheLinkStateItNames) {
    struct Case {
        const char *what;
        bool online;
        bool demo;
        const char *label;
    };
    const Case cases[] = {
        {"offline", false, false, "OFFLINE"},
        {"online", true, false, "ONLINE"},
        {"demo offline", false, true, "DEMO MODE"},
        {"demo online", true, true, "DEMO MODE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MonitorPanel w(m_program);
        w.prepareToShow();
        // Set after prepareToShow, so the label reflects the state at report time rather than at
        // panel setup.
        programState().commOnline = c.online;
        if (c.demo) {
            w.toggleDemo();
            // One tick, so the report has a demo value to name.
            w.onDemoTimer();
        }
        EXPECT_EQ(monitorReportFields(programState(), w)[QStringLiteral("ONLINE_Label")], QString::fromLatin1(c.label));
        w.stop();
    }
}

// Two starters on a multi-drop link: the PDF names each meter's signal, value with units and node.
TEST_F(MonitorReportTest, TheExportedPdfShowsTheFourSignalsValuesAndNodes) {
    StarterSim::Setup setup;
    // Two nodes on one link; the expected VAL fields below pair 111 on node 5 and 222 on node 7
    // with the two phase-A meters, and 444 on node 7 with meter 4.
    setup.nodes = {5, 7};
    setup.commands = {StarterSim::setRegister(2000, 111, 5), StarterSim::setRegister(2000, 222, 7),
                      StarterSim::setRegister(2001, 444, 7), StarterSim::setRegister(2007, 86, 5)};
    connect(setup);
    makeMultiDrop({5, 7});
    programState().deviceAddress = 5;
    programState().currentProjectName = QStringLiteral("Pump station 3");
    MonitorPanel w(m_program);
    w.prepareToShow();
    pick(w, 1, kSlotPhaseA, 5);
    pick(w, 2, kSlotPhaseA, 7);
    pick(w, 3, kSlotPowerFactor, 5);
    pick(w, 4, kSlotPhaseB, 7);
    const int from = int(m_sim->requests().size());
    QMap<QString, QString> fields;
    QString path = m_env.file(QStringLiteral("monitor.pdf"));
    m_files.then(path);
    runLoop(w, [&] {
        // Waits for at least four status reads, and the empty check makes the fields and the PDF
        // export happen only once however often the loop calls back.
        if (statusReadsFrom(from).size() >= 4 && fields.isEmpty()) {
            fields = monitorReportFields(programState(), w);
            w.exportButtons[QStringLiteral("PDF")]->click();
            w.stop();
        }
    });
    ASSERT_EQ(m_files.requests().size(), 1);
    // The dialog proposes the project-style name, not the path that the script answers with.
    EXPECT_EQ(m_files.requests().first().fileName, QStringLiteral("KLN2 PROJECT Monitor.pdf"));
    EXPECT_EQ(fields[QStringLiteral("VAL1")], QStringLiteral("111  A"));
    EXPECT_EQ(fields[QStringLiteral("VAL2")], QStringLiteral("222  A"));
    EXPECT_EQ(fields[QStringLiteral("VAL4")], QStringLiteral("444  A"));
    EXPECT_EQ(fields[QStringLiteral("NODE01")], nodeSelectorText(5));
    EXPECT_EQ(fields[QStringLiteral("NODE02")], nodeSelectorText(7));
    const QString text = pdfWords(path);
    const QStringList shown = {QStringLiteral("Monitor Report"), QStringLiteral("ONLINE"),
                               QStringLiteral("Pump station 3"), QStringLiteral("Network Node"),
                               w.signalSelector(1)->currentText(), w.signalSelector(3)->currentText(), w.signalSelector(4)->currentText(),
                               QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("444"),
                               fields[QStringLiteral("VAL3")].trimmed(), nodeSelectorText(7)};
    for (const QString &s : shown)
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    // After the export and the stop, both report buttons are usable again.
    EXPECT_TRUE(w.exportButtons[QStringLiteral("PDF")]->isEnabled());
    EXPECT_TRUE(w.createMailButton->isEnabled());
}

// A report of demo values says so, shows the demo signals and no node column on a single drop.
TEST_F(MonitorReportTest, ADemoReportSaysDemoMode) {
    connect({1});
    MonitorPanel w(m_program);
    w.prepareToShow();
    w.toggleDemo();
    // One full round, so every meter holds a demo value before the report is built.
    for (int tick = 0; tick < kMonitorMeters; ++tick)
        w.onDemoTimer();
    const QMap<QString, QString> fields = monitorReportFields(programState(), w);
    const QString path = m_env.file(QStringLiteral("demo.pdf"));
    m_files.then(path);
    w.exportButtons[QStringLiteral("PDF")]->click();
    const QString text = pdfWords(path);
    EXPECT_TRUE(text.contains(QStringLiteral("DEMO MODE"))) << text.toStdString();
    // The program is connected, yet the demo label replaces ONLINE.
    EXPECT_FALSE(text.contains(QStringLiteral("ONLINE"))) << text.toStdString();
    // A single-drop link gets no node column.
    EXPECT_FALSE(text.contains(QStringLiteral("Network Node"))) << text.toStdString();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        EXPECT_TRUE(text.contains(w.signalSelector(n)->currentText())) << n << "\n" << text.toStdString();
        const QString value = fields[QStringLiteral("VAL%1").arg(n)].simplified();
        EXPECT_FALSE(value.isEmpty());
        // Both sides are simplified because the field's spacing, such as two spaces before the
        // units, need not match the spacing pdftotext gives.
        EXPECT_TRUE(text.simplified().contains(value)) << value.toStdString() << "\n" << text.toStdString();
    }
    w.stop();
}

// The mail hands a freshly written PDF to the mail program; a PDF that cannot be written is
// never replaced by an older one, and nothing is mailed.
TEST_F(MonitorReportTest, TheMailCarriesAFreshReportOrNothing) {
    const QString argv = installMailStub();
    programState().tempFolder = m_env.file(QStringLiteral("private"));
    QDir().mkpath(programState().tempFolder);
    // The same name the PDF export proposes; an older file is put there first so the test can tell
    // a fresh report from a leftover.
    const QString attachment = programState().tempFolder + QStringLiteral("/KLN2 PROJECT Monitor.pdf");
    {
        QFile old(attachment);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    MonitorPanel w(m_program);
    w.prepareToShow();
    w.createMailButton->click();
    QFile args(argv);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(attachment));
    args.close();
    // Only a newly written PDF has these words; the stale file held plain text.
    EXPECT_TRUE(pdfWords(attachment).contains(QStringLiteral("Monitor Report")));
    EXPECT_EQ(w.mailStatusLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.createMailButton->isEnabled());

    // A folder where the PDF cannot be written: the user is told, the mail program is not called.
    QFile::remove(argv);
    const QString blocker = m_env.file(QStringLiteral("not a folder"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    // A plain file in the middle of the path means the private folder can never be created there.
    programState().tempFolder = blocker + QStringLiteral("/deeper");
    // The one prompt expected is answered with OK.
    prompts().then(pbOk);
    w.createMailButton->click();
    EXPECT_TRUE(prompts().scriptDone());
    ASSERT_EQ(prompts().shown().size(), 1);
    // The prompt joins the export error and the folder refusal with two carriage returns.
    EXPECT_EQ(prompts().shown().first().text, QStringLiteral("An error occurred during export of the report !\r\r") +
                                                  privateFolderRefusal(programState().tempFolder,
                                                                       blocker + QStringLiteral(" is not a folder")));
    EXPECT_FALSE(QFile::exists(argv));
    EXPECT_EQ(w.mailStatusLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.createMailButton->isEnabled());
}

// After one e-mail, the "PDF" button opens the exported file after writing it; before, it does not.
TEST_F(MonitorReportTest, AfterAMailThePdfExportOpensItsFile) {
    installMailStub();
    // Stands in for the file opener, so the test can see which file the PDF button opened.
    const ProgramStub opener(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-open"));
    programState().tempFolder = m_env.file(QStringLiteral("private"));
    QDir().mkpath(programState().tempFolder);
    MonitorPanel w(m_program);
    w.prepareToShow();
    // This first PDF export comes before any mail; the single expected opener argument shows it
    // opened nothing.
    m_files.then(m_env.file(QStringLiteral("before.pdf")));
    w.exportButtons.value(QStringLiteral("PDF"))->click();
    w.createMailButton->click();
    // An XLS export after the mail is not opened either: only after.pdf reaches the opener.
    m_files.then(m_env.file(QStringLiteral("after.xlsx")));
    w.exportButtons.value(QStringLiteral("XLS"))->click();
    m_files.then(m_env.file(QStringLiteral("after.pdf")));
    w.exportButtons.value(QStringLiteral("PDF"))->click();
    QElapsedTimer waited;
    waited.start();
    // The opener runs as a separate program, so the test polls with short sleeps, up to 20 s,
    // until the stub reports a call.
    while (!opener.called() && waited.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(m_env.file(QStringLiteral("after.pdf"))).toString()});
    // Every queued dialog answer was used, so each of the three exports asked for a file.
    EXPECT_TRUE(m_files.scriptDone());
}

}  // namespace
