// The status report against the simulated starter: what each field prints after a poll, the
// link state it names (demo values included), the exported PDF and the mailed attachment.

#include "statfault_fixture.h"

#include "../report/reporttools.h"

#include "diagnostics/statusreport.h"
#include "platform/filedialogservice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <cstdlib>

using namespace kln2;
using namespace kln2::test;

namespace {

class StatusReportTest : public StatFaultTest {
protected:
    ScriptedFileDialogService files;
    FileDialogServiceGuard filesGuard{&files};

    void connectWithHistory() {
        StarterSim::Setup setup;
        setup.commands = {StarterSim::faultHistory({{5, 1515, 229}, {15, 1111, 431}, {0, 0, 0}}),
                          StarterSim::statusWord("fault-code", 5), StarterSim::statusWord("starter-state", 3),
                          StarterSim::statusWord("relays", 5), StarterSim::statusWord("led-status", 0xFF & ~0x40)};
        connect(setup);
    }
};

TEST_F(StatusReportTest, FieldsShowWhatThePollShowed) {
    connectWithHistory();
    TStatFault w;
    w.FormShow();
    ASSERT_TRUE(pollOnce(w));
    const QMap<QString, QString> f = StatusReportFields(w);
    const struct {
        const char *field;
        const char *text;
    } rows[] = {
        {"ONLINE_Label", "ONLINE"},
        {"Lbl1", "Off"},  // stop
        {"Lbl4", "On"},   // running
        {"Lbl6", "On"},   // fault
        {"L1", "Off"},    // overcurrent, active-low
        {"L7", "On"},     // at speed
        {"Relay1", "On"},
        {"Relay2", "Off"},
        {"Relay3", "On"},
        {"FaultLabel1", "PLC Phase Loss During Constant Speed"},
        {"Flt1", "PLC Phase Loss During Constant Speed"},
        {"Date1", "Feb 29"},
        {"Time1", "3:15 PM"},
        {"Date2", "Apr 1"},
        {"Flt3", "--- <none>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(f.value(QString::fromLatin1(row.field)), QString::fromLatin1(row.text));
    }
    // Values carry their units; the power factor stands alone.
    EXPECT_EQ(f[QStringLiteral("Val2")],
              w.ValueLabel(QStringLiteral("lblPhasACurr_Valu"))->text() + QStringLiteral(" A."));
    EXPECT_EQ(f[QStringLiteral("Val12")], w.ValueLabel(QStringLiteral("lblPowrFact_Valu"))->text());
    EXPECT_FALSE(f.contains(QStringLiteral("fmvNetwNode_Valu")));
}

TEST_F(StatusReportTest, TheLinkStateItNames) {
    TStatFault w;
    w.FormShow();
    EXPECT_EQ(StatusReportFields(w)[QStringLiteral("ONLINE_Label")], QStringLiteral("OFFLINE"));
    w.DemoModeClick();
    w.DemoTimerTimer();
    EXPECT_EQ(StatusReportFields(w)[QStringLiteral("ONLINE_Label")], QStringLiteral("DEMO MODE"));
    w.STOPBClick();
    EXPECT_EQ(StatusReportFields(w)[QStringLiteral("ONLINE_Label")], QStringLiteral("DEMO MODE"));
}

TEST_F(StatusReportTest, TheExportedPdfReadsBack) {
    connectWithHistory();
    TStatFault w;
    w.FormShow();
    ASSERT_TRUE(pollOnce(w));
    const QString path = env.file(QStringLiteral("status.pdf"));
    files.then(path);
    w.ExportButtons[QStringLiteral("PDF")]->click();
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests().first().fileName, QStringLiteral("KLN2 PROJECT Status.pdf"));
    // The PDF draws "ff" as one ligature glyph; compatibility normalisation reads it as two letters.
    const QString text = pdfText(path);
    for (const char *shown : {"ONLINE", "Phase Loss During Constant Speed", "Feb 29", "Apr 1", "3:15 PM",
                              "Running:", "On", "Off", "Relay 3:", "Power Factor:"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Network Node:"))) << text.toStdString();
    EXPECT_TRUE(w.ExportButtons[QStringLiteral("PDF")]->isEnabled());
}

// The mail hands the freshly written PDF in the private folder to the mail program.
TEST_F(StatusReportTest, TheMailCarriesTheReport) {
    const QString bin = env.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString argv = env.file(QStringLiteral("argv.txt"));
    {
        QFile stub(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit 0\n")
                       .arg(argv)
                       .toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", (bin + QStringLiteral(":") + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    State().TempFolder = env.file(QStringLiteral("private"));
    QDir().mkpath(State().TempFolder);
    const QString attachment = State().TempFolder + QStringLiteral("/KLN2 PROJECT Status.pdf");
    {
        QFile old(attachment);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    TStatFault w;
    w.FormShow();
    w.CreateMail->click();
    qputenv("PATH", oldPath);
    QFile args(argv);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(attachment));
    EXPECT_FALSE(pdfText(attachment).isEmpty());
    EXPECT_EQ(w.MAILSTAT->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.CreateMail->isEnabled());
}

// A PDF that cannot be written is said once, and nothing goes to the mail program.
TEST_F(StatusReportTest, AFailedExportMailsNothing) {
    const QString bin = env.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString called = env.file(QStringLiteral("called"));
    {
        QFile stub(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 0\n").arg(called).toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", (bin + QStringLiteral(":") + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    // A file where the folder should be: nothing can be written below it.
    const QString blocker = env.file(QStringLiteral("not-a-folder"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    State().TempFolder = blocker;
    prompts().then(pbOk, QStringLiteral("An error occurred during export of the report !\r\rNot a directory"));
    TStatFault w;
    w.FormShow();
    w.CreateMail->click();
    qputenv("PATH", oldPath);
    EXPECT_FALSE(QFileInfo::exists(called));
    EXPECT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_EQ(w.MAILSTAT->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.CreateMail->isEnabled());
}

// After one e-mail, a PDF exported with the "PDF" button opens in the viewer; before, it does not.
TEST_F(StatusReportTest, AfterAMailThePdfExportOpensItsFile) {
    const ProgramStub mail(env.file(QStringLiteral("stubs")), QStringLiteral("xdg-email"));
    const ProgramStub opener(env.file(QStringLiteral("stubs")), QStringLiteral("xdg-open"));
    State().TempFolder = env.file(QStringLiteral("private"));
    QDir().mkpath(State().TempFolder);
    TStatFault w;
    w.FormShow();
    files.then(env.file(QStringLiteral("before.pdf")));
    w.ExportButtons.value(QStringLiteral("PDF"))->click();
    w.CreateMail->click();
    EXPECT_TRUE(mail.called());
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
