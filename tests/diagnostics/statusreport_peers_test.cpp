// The status report against the simulated starter: what each field prints after a poll, the
// link state it names (demo values included), the exported PDF and the mailed attachment.

#include "statuswindow_fixture.h"

#include "../report/reporttools.h"

#include "diagnostics/statusreport.h"
#include "platform/filedialogservice.h"
#include "platform/privatefolder.h"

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

// Exercises the status report built from a StatusWindow's fields against the simulated starter.
// StatusReportTest extends StatusWindowTest with a scripted file dialog, installed through a guard
// for each test's lifetime. Its connectWithHistory connects to a starter with a set fault history
// and status words. Each test does one of three things after a single poll. It reads
// statusReportFields, or exports through the PDF button and reads the text back. Or it clicks the
// mail button with a shell stub named xdg-email placed first on PATH, and checks its arguments,
// the prompts and the attachment it got.
class StatusReportTest : public StatusWindowTest {
protected:
    ScriptedFileDialogService m_files;
    // Declared after m_files, so the guard is destroyed first and m_files stays valid for as long
    // as it is installed.
    FileDialogServiceGuard m_filesGuard{&m_files};

    void connectWithHistory() {
        StarterSim::Setup setup;
        // Three records of code, time and date words. relays 5 sets bits 0 and 2. led-status 0xFF
        // & ~0x40 is 191, which clears only bit 6.
        setup.commands = {StarterSim::faultHistory({{5, 1515, 229}, {15, 1111, 431}, {0, 0, 0}}),
                          StarterSim::statusWord("fault-code", 5), StarterSim::statusWord("starter-state", 3),
                          StarterSim::statusWord("relays", 5), StarterSim::statusWord("led-status", 0xFF & ~0x40)};
        connect(setup);
    }
};

TEST_F(StatusReportTest, FieldsShowWhatThePollShowed) {
    connectWithHistory();
    StatusWindow w(m_program);
    w.prepareToShow();
    // A single poll: readStatus, then showStatus, with no loop running.
    ASSERT_TRUE(pollOnce(w));
    // Maps field names to the texts the report prints.
    const QMap<QString, QString> f = statusReportFields(w);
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
    // With state 3, Running is On and Stop is Off. Code 5 is not 255, so Fault is On. Bit 0 of 191
    // is set, so the active-low overcurrent reads Off. Bits 0 and 2 of relays 5 turn Relay1 and
    // Relay3 On.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(f.value(QString::fromLatin1(row.field)), QString::fromLatin1(row.text));
    }
    // Values carry their units; the power factor stands alone.
    EXPECT_EQ(f[QStringLiteral("Val2")],
              w.valueLabel(QStringLiteral("lblPhasACurr_Valu"))->text() + QStringLiteral(" A."));
    // Both values are compared with the window's own labels, so the check does not depend on the
    // simulator's numbers.
    EXPECT_EQ(f[QStringLiteral("Val12")], w.valueLabel(QStringLiteral("lblPowrFact_Valu"))->text());
    // The network node field is left out of the report entirely.
    EXPECT_FALSE(f.contains(QStringLiteral("fmvNetwNode_Valu")));
}

TEST_F(StatusReportTest, TheLinkStateItNames) {
    StatusWindow w(m_program);
    w.prepareToShow();
    // Without connect() the window is offline, and the report names OFFLINE.
    EXPECT_EQ(statusReportFields(w)[QStringLiteral("ONLINE_Label")], QStringLiteral("OFFLINE"));
    w.toggleDemo();
    w.onDemoTimer();
    EXPECT_EQ(statusReportFields(w)[QStringLiteral("ONLINE_Label")], QStringLiteral("DEMO MODE"));
    // Stopping the demo does not turn the label back to OFFLINE.
    w.stop();
    EXPECT_EQ(statusReportFields(w)[QStringLiteral("ONLINE_Label")], QStringLiteral("DEMO MODE"));
}

TEST_F(StatusReportTest, TheExportedPdfReadsBack) {
    connectWithHistory();
    StatusWindow w(m_program);
    w.prepareToShow();
    ASSERT_TRUE(pollOnce(w));
    const QString path = m_env.file(QStringLiteral("status.pdf"));
    // Scripts the save dialog to answer with this path. requests() keeps the file name the window
    // suggested.
    m_files.then(path);
    w.exportButtons[QStringLiteral("PDF")]->click();
    ASSERT_EQ(m_files.requests().size(), 1);
    EXPECT_EQ(m_files.requests().first().fileName, QStringLiteral("KLN2 PROJECT Status.pdf"));
    // The PDF draws "ff" as one ligature glyph; compatibility normalisation reads it as two letters.
    const QString text = pdfText(path);
    // Texts from the poll and fixed captions must all appear in the extracted text. A failure
    // prints the whole text.
    for (const char *shown : {"ONLINE", "Phase Loss During Constant Speed", "Feb 29", "Apr 1", "3:15 PM",
                              "Running:", "On", "Off", "Relay 3:", "Power Factor:"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown << "\n" << text.toStdString();
    // As with the fields, the node caption is absent.
    EXPECT_FALSE(text.contains(QStringLiteral("Network Node:"))) << text.toStdString();
    // The button is usable again once the export returns.
    EXPECT_TRUE(w.exportButtons[QStringLiteral("PDF")]->isEnabled());
}

// The mail hands the freshly written PDF in the private folder to the mail program.
TEST_F(StatusReportTest, TheMailCarriesTheReport) {
    const QString bin = m_env.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // The stub appends each argument it receives to this file, one per line.
    const QString argv = m_env.file(QStringLiteral("argv.txt"));
    {
        // A shell script named like the mail program, made executable for its owner.
        QFile stub(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit 0\n")
                       .arg(argv)
                       .toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // Prepends the stub folder, so the stub is found before any other xdg-email.
    qputenv("PATH", (bin + QStringLiteral(":") + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    programState().tempFolder = m_env.file(QStringLiteral("private"));
    QDir().mkpath(programState().tempFolder);
    // The attachment must have this name in the private folder. A stale file with that name is
    // written first.
    const QString attachment = programState().tempFolder + QStringLiteral("/KLN2 PROJECT Status.pdf");
    {
        QFile old(attachment);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Not a PDF, so if pdfText below finds text, the click wrote a new report over it.
        old.write("an older export");
    }
    StatusWindow w(m_program);
    w.prepareToShow();
    w.createMailButton->click();
    // PATH is restored right after the click, and the arguments are read next, so the stub must
    // have run by then.
    qputenv("PATH", oldPath);
    QFile args(argv);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The attachment path is among the stub's arguments.
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(attachment));
    EXPECT_FALSE(pdfText(attachment).isEmpty());
    // After the mail, the status label is back to "-" and the button is enabled.
    EXPECT_EQ(w.mailStatusLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.createMailButton->isEnabled());
}

// A PDF that cannot be written is said once, and nothing goes to the mail program.
TEST_F(StatusReportTest, AFailedExportMailsNothing) {
    const QString bin = m_env.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString called = m_env.file(QStringLiteral("called"));
    {
        QFile stub(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // This stub only creates a marker file, so the file's existence shows that the mail
        // program was run.
        stub.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 0\n").arg(called).toUtf8());
        stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", (bin + QStringLiteral(":") + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    // A file where the folder should be: nothing can be written below it.
    const QString blocker = m_env.file(QStringLiteral("not-a-folder"));
    {
        // Opening for writing creates the empty file, which is all that is needed.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The private folder path names a regular file, so writing the PDF below it fails.
    programState().tempFolder = blocker;
    // Scripts the OK answer to the one error prompt.
    prompts().then(pbOk);
    StatusWindow w(m_program);
    w.prepareToShow();
    w.createMailButton->click();
    qputenv("PATH", oldPath);
    EXPECT_FALSE(QFileInfo::exists(called));
    ASSERT_EQ(prompts().shown().size(), 1);
    // The message joins a fixed heading, two carriage returns and the private folder's own refusal
    // text for the blocker path.
    EXPECT_EQ(prompts().shown().first().text,
              QStringLiteral("An error occurred during export of the report !\r\r") +
                  privateFolderRefusal(blocker, blocker + QStringLiteral(" is not a folder")));
    // The scripted answer was used, so the prompt was shown and answered.
    EXPECT_TRUE(prompts().scriptDone());
    EXPECT_EQ(w.mailStatusLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(w.createMailButton->isEnabled());
}

// After one e-mail, a PDF exported with the "PDF" button opens in the viewer; before, it does not.
TEST_F(StatusReportTest, AfterAMailThePdfExportOpensItsFile) {
    // The mail and opener stubs share one folder. called() and arguments() report what each
    // received.
    const ProgramStub mail(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-email"));
    const ProgramStub opener(m_env.file(QStringLiteral("stubs")), QStringLiteral("xdg-open"));
    programState().tempFolder = m_env.file(QStringLiteral("private"));
    QDir().mkpath(programState().tempFolder);
    StatusWindow w(m_program);
    w.prepareToShow();
    // The save answer for the PDF exported before any mail.
    m_files.then(m_env.file(QStringLiteral("before.pdf")));
    w.exportButtons.value(QStringLiteral("PDF"))->click();
    // The mail between the two exports, whose stub must have run.
    w.createMailButton->click();
    EXPECT_TRUE(mail.called());
    m_files.then(m_env.file(QStringLiteral("after.pdf")));
    w.exportButtons.value(QStringLiteral("PDF"))->click();
    QElapsedTimer waited;
    waited.start();
    // The opener may run after the click returns, so the test waits up to 20 s, checking every 20
    // ms.
    while (!opener.called() && waited.elapsed() < 20000)
        QThread::msleep(20);
    // Only after.pdf, as a file URL, reached the opener; before.pdf never did.
    EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(m_env.file(QStringLiteral("after.pdf"))).toString()});
    // Both scripted save answers were used.
    EXPECT_TRUE(m_files.scriptDone());
}

}  // namespace
