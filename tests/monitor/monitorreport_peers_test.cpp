// The monitor panel's demo and its report: the demo's round of the four meters, the link state
// the report names (demo values included), the exported PDF read back with pdftotext, and the
// mailed attachment.

#include "moni_fixture.h"

#include "../report/reporttools.h"

#include "monitor/monitorreport.h"
#include "platform/filedialogservice.h"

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

class MonitorReportTest : public MoniTest {
protected:
    ScriptedFileDialogService files;
    FileDialogServiceGuard filesGuard{&files};

    // A stub mail program first on PATH that records its arguments; restored by the destructor.
    QString installMailStub() {
        const QString bin = env.file(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString argv = env.file(QStringLiteral("argv.txt"));
        QFile stub(bin + QStringLiteral("/xdg-email"));
        EXPECT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit 0\n")
                       .arg(argv)
                       .toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", (bin + QStringLiteral(":") + QString::fromLocal8Bit(m_oldPath)).toLocal8Bit());
        return argv;
    }
    void TearDown() override {
        if (!m_oldPath.isNull())
            qputenv("PATH", m_oldPath);
        MoniTest::TearDown();
    }

    // The PDF text as a viewer's search reads it.
    static QString pdfWords(const QString &path) { return pdfText(path); }

private:
    QByteArray m_oldPath;
};

double meterValue(TMoni &w, int n) { return w.Meter(n).V->property("value").toDouble(); }

// Each tick draws the next meter with its demo signal, 1 to 4 and round again; the timer runs
// every 100 ms while the demo runs, and a second click stops it and zeroes the meters.
TEST_F(MonitorReportTest, TheDemoDrawsTheMetersInTurn) {
    TMoni w;
    w.FormShow();
    w.DemoModeClick();
    EXPECT_TRUE(w.DemoTimer->isActive());
    EXPECT_EQ(w.DemoTimer->interval(), 100);
    EXPECT_TRUE(w.controller().state().MonitorDemoRunning);
    w.Timer1Timer();
    EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: DEMO RUNNING"));
    for (int n = 1; n <= kMonitorMeters; ++n)
        EXPECT_NE(w.MonSig(n)->currentIndex(), 0) << "meter " << n << " has a demo signal";

    for (int tick = 0; tick < 2 * kMonitorMeters; ++tick) {
        const int meter = tick % kMonitorMeters + 1;
        ASSERT_EQ(w.controller().state().DemoMeter, meter);
        for (int n = 1; n <= kMonitorMeters; ++n)
            w.Meter(n).V->setProperty("value", -1.0);
        w.DemoTimerTimer();
        for (int n = 1; n <= kMonitorMeters; ++n) {
            if (n == meter)
                EXPECT_NE(meterValue(w, n), -1.0) << "tick " << tick << " draws meter " << meter;
            else
                EXPECT_EQ(meterValue(w, n), -1.0) << "tick " << tick << " leaves meter " << n;
        }
        EXPECT_TRUE(w.DemoTimer->isActive()) << "the timer runs again after the drawing";
        EXPECT_FALSE(w.MonSig(meter)->isEnabled());
    }

    w.DemoModeClick();
    EXPECT_FALSE(w.DemoTimer->isActive());
    EXPECT_FALSE(w.controller().state().MonitorDemoRunning);
    for (int n = 1; n <= kMonitorMeters; ++n) {
        EXPECT_EQ(meterValue(w, n), 0.0) << n;
        EXPECT_FALSE(w.MonSig(n)->isEnabled()) << n;
    }
}

// Demo while monitoring: the loop ends first, then the demo runs from meter 1.
TEST_F(MonitorReportTest, DemoDuringMonitoringStopsTheLoopFirst) {
    connect({1});
    TMoni w;
    w.FormShow();
    pick(w, 1, kSlotPhaseA);
    const int from = int(sim->requests().size());
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 2 && !w.DemoTimer->isActive())
            w.DemoModeClick();
    });
    EXPECT_FALSE(State().MonitorRunning);
    EXPECT_FALSE(busOwner().isLoopActive(BusUser::Monitor));
    EXPECT_TRUE(w.DemoTimer->isActive());
    EXPECT_EQ(w.controller().state().DemoMeter, 1);
    const int afterStop = int(statusReadsFrom(from).size());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(int(statusReadsFrom(from).size()), afterStop) << "the demo reads nothing";
    w.STOPBClick();
    EXPECT_FALSE(w.DemoTimer->isActive());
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
        TMoni w;
        w.FormShow();
        State().CommOnline = c.online;
        if (c.demo) {
            w.DemoModeClick();
            w.DemoTimerTimer();
        }
        EXPECT_EQ(MonitorReportFields(w)[QStringLiteral("ONLINE_Label")], QString::fromLatin1(c.label));
        w.STOPBClick();
    }
}

// Two starters on a multi-drop link: the PDF names each meter's signal, value with units and node.
TEST_F(MonitorReportTest, TheExportedPdfShowsTheFourSignalsValuesAndNodes) {
    StarterSim::Setup setup;
    setup.nodes = {5, 7};
    setup.commands = {StarterSim::setRegister(2000, 111, 5), StarterSim::setRegister(2000, 222, 7),
                      StarterSim::setRegister(2001, 444, 7), StarterSim::setRegister(2007, 86, 5)};
    connect(setup);
    makeMultiDrop({5, 7});
    State().DeviceAddress = 5;
    State().CurrentProjectName = QStringLiteral("Pump station 3");
    TMoni w;
    w.FormShow();
    pick(w, 1, kSlotPhaseA, 5);
    pick(w, 2, kSlotPhaseA, 7);
    pick(w, 3, kSlotPowerFactor, 5);
    pick(w, 4, kSlotPhaseB, 7);
    const int from = int(sim->requests().size());
    QMap<QString, QString> fields;
    QString path = env.file(QStringLiteral("monitor.pdf"));
    files.then(path);
    runLoop(w, [&] {
        if (statusReadsFrom(from).size() >= 4 && fields.isEmpty()) {
            fields = MonitorReportFields(w);
            w.ExportButtons[QStringLiteral("PDF")]->click();
            w.STOPBClick();
        }
    });
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests().first().fileName, QStringLiteral("KLN2 PROJECT Monitor.pdf"));
    EXPECT_EQ(fields[QStringLiteral("VAL1")], QStringLiteral("111  A"));
    EXPECT_EQ(fields[QStringLiteral("VAL2")], QStringLiteral("222  A"));
    EXPECT_EQ(fields[QStringLiteral("VAL4")], QStringLiteral("444  A"));
    EXPECT_EQ(fields[QStringLiteral("NODE01")], NodeSelectorText(5));
    EXPECT_EQ(fields[QStringLiteral("NODE02")], NodeSelectorText(7));
    const QString text = pdfWords(path);
    const QStringList shown = {QStringLiteral("Monitor Report"), QStringLiteral("ONLINE"),
                               QStringLiteral("Pump station 3"), QStringLiteral("Network Node"),
                               w.MonSig(1)->currentText(), w.MonSig(3)->currentText(), w.MonSig(4)->currentText(),
                               QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("444"),
                               fields[QStringLiteral("VAL3")].trimmed(), NodeSelectorText(7)};
    for (const QString &s : shown)
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(w.ExportButtons[QStringLiteral("PDF")]->isEnabled());
    EXPECT_TRUE(w.CreateMail->isEnabled());
}

// A report of demo values says so, shows the demo signals and no node column on a single drop.
TEST_F(MonitorReportTest, ADemoReportSaysDemoMode) {
    connect({1});
    TMoni w;
    w.FormShow();
    w.DemoModeClick();
    for (int tick = 0; tick < kMonitorMeters; ++tick)
        w.DemoTimerTimer();
    const QMap<QString, QString> fields = MonitorReportFields(w);
    const QString path = env.file(QStringLiteral("demo.pdf"));
    files.then(path);
    w.ExportButtons[QStringLiteral("PDF")]->click();
    const QString text = pdfWords(path);
    EXPECT_TRUE(text.contains(QStringLiteral("DEMO MODE"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ONLINE"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Network Node"))) << text.toStdString();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        EXPECT_TRUE(text.contains(w.MonSig(n)->currentText())) << n << "\n" << text.toStdString();
        const QString value = fields[QStringLiteral("VAL%1").arg(n)].simplified();
        EXPECT_FALSE(value.isEmpty());
        EXPECT_TRUE(text.simplified().contains(value)) << value.toStdString() << "\n" << text.toStdString();
    }
    w.STOPBClick();
}

// The mail hands a freshly written PDF to the mail program; a PDF that cannot be written is
// never replaced by an older one, and nothing is mailed.
TEST_F(MonitorReportTest, TheMailCarriesAFreshReportOrNothing) {
    const QString argv = installMailStub();
    State().TempFolder = env.file(QStringLiteral("private"));
    QDir().mkpath(State().TempFolder);
    const QString attachment = State().TempFolder + QStringLiteral("/KLN2 PROJECT Monitor.pdf");
    {
        QFile old(attachment);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    TMoni w;
    w.FormShow();
    w.CreateMail->click();
    QFile args(argv);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(attachment));
    args.close();
    EXPECT_TRUE(pdfWords(attachment).contains(QStringLiteral("Monitor Report")));
    EXPECT_EQ(w.MAILSTAT->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.CreateMail->isEnabled());

    // A folder where the PDF cannot be written: the user is told, the mail program is not called.
    QFile::remove(argv);
    State().TempFolder = env.file(QStringLiteral("no such folder/deeper"));
    prompts().then(pbOk, QStringLiteral("An error occurred during export of the report !\r\rNo such file or directory"));
    w.CreateMail->click();
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_FALSE(QFile::exists(argv));
    EXPECT_EQ(w.MAILSTAT->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.CreateMail->isEnabled());
}

// After one e-mail, the "PDF" button opens the exported file after writing it; before, it does not.
TEST_F(MonitorReportTest, AfterAMailThePdfExportOpensItsFile) {
    installMailStub();
    const ProgramStub opener(env.file(QStringLiteral("stubs")), QStringLiteral("xdg-open"));
    State().TempFolder = env.file(QStringLiteral("private"));
    QDir().mkpath(State().TempFolder);
    TMoni w;
    w.FormShow();
    files.then(env.file(QStringLiteral("before.pdf")));
    w.ExportButtons.value(QStringLiteral("PDF"))->click();
    w.CreateMail->click();
    files.then(env.file(QStringLiteral("after.xlsx")));
    w.ExportButtons.value(QStringLiteral("XLS"))->click();
    files.then(env.file(QStringLiteral("after.pdf")));
    w.ExportButtons.value(QStringLiteral("PDF"))->click();
    QElapsedTimer waited;
    waited.start();
    while (!opener.called() && waited.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(env.file(QStringLiteral("after.pdf"))).toString()});
    EXPECT_TRUE(files.scriptDone());
}

}  // namespace
