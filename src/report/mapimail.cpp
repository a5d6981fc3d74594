/*
 * Sends mail by running the desktop's xdg-email with a subject, body, attachment and recipient. It
 * waits up to half a minute for the message to be handed over, then turns the exit code into the
 * numbered results that mapiErrorText names. mailProgramArguments builds the argument list, and
 * sendMapiMail runs and judges the process and shows a prompt through showMessage for some
 * results.
 */
#include "report/mapimail.h"

#include "platform/promptservice.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace kln2 {

namespace {

// xdg-email normally returns as soon as the mail program has its message; one that keeps its
// mail program attached is left running after this long, and counts as handed over.
constexpr int kHandOverWaitMs = 30000;

}  // namespace

// Codes not listed, 7 among them, give "UNKNOWN"; 15 and 16 share one text.
QString mapiErrorText(int code) {
    switch (code) {
    case 0: return QStringLiteral("SUCCESS");
    case 1: return QStringLiteral("USER_ABORT");
    case 2: return QStringLiteral("EMAIL FAILURE");
    case 3: return QStringLiteral("LOGON FAILURE");
    case 4: return QStringLiteral("DISK FULL");
    case 5: return QStringLiteral("INSUFFICIENT MEMORY");
    case 6: return QStringLiteral("ACCESS DENIED");
    case 8: return QStringLiteral("TOO MANY SESSIONS");
    case 9: return QStringLiteral("TOO MANY FILES");
    case 10: return QStringLiteral("TOO MANY RECIPIENTS");
    case 11: return QStringLiteral("ATTACHMENT NOT FOUND");
    case 12: return QStringLiteral("ATTACHMENT OPEN FAILURE");
    case 13: return QStringLiteral("ATTACHMENT WRITE FAILURE");
    case 14: return QStringLiteral("UNKNOWN RECIPIENT");
    case 15:
    case 16: return QStringLiteral("NO MESSAGES / BAD RECIPIENT");
    case 17: return QStringLiteral("INVALID MESSAGE");
    case 18: return QStringLiteral("MESSAGE TOO BIG");
    case 19: return QStringLiteral("INVALID SESSION");
    case 20: return QStringLiteral("MAIL TYPE NOT SUPPORTED");
    case 21: return QStringLiteral("AMBIGUOUS RECIPIENT");
    case 22: return QStringLiteral("MESSAGE IN USE");
    case 23: return QStringLiteral("NETWORK FAILURE");
    case 24: return QStringLiteral("INVALID EDIT FIELDS");
    case 25: return QStringLiteral("INVALID RECIPIENTS");
    case 26: return QStringLiteral("NO SUPPORTED");
    default: return QStringLiteral("UNKNOWN");
    }
}

QStringList mailProgramArguments(const QString &subject, const QString &body, const QString &attachment,
                                 const QString &recipientAddress) {
    // --utf8 always comes first, and each other option is added only when its value is non-empty,
    // so all-empty input gives just ["--utf8"].
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    // The attachment is passed as an absolute path, resolved against the current working folder.
    if (!attachment.isEmpty())
        args << QStringLiteral("--attach") << QFileInfo(attachment).absoluteFilePath();
    // An address that looks like an option must not be taken for one.
    if (!recipientAddress.isEmpty() && !recipientAddress.startsWith(QLatin1Char('-')))
        args << recipientAddress;
    return args;
}

int sendMapiMail(const QString &subject, const QString &body, const QString &attachment, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName, const QString &recipientAddress) {
    (void)senderName;
    (void)senderAddress;
    (void)recipientName;
    // The program is searched for on PATH; if it is absent the result is -1 and no prompt is
    // shown.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return -1;

    // The process is created on the heap because it may outlive this call when the mail program
    // keeps it attached.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(mailProgramArguments(subject, body, attachment, recipientAddress));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return -1;
    }

    // The local loop ends on whichever comes first, the process finishing or the timer; user input
    // is held back meanwhile, so the caller's windows cannot be used during the wait.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    timer.start(kHandOverWaitMs);
    // A process that has already ended needs no wait.
    if (process->state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    int result = 0;
    if (process->state() != QProcess::NotRunning) {
        // Still attached to the mail program: leave it running, it cleans up after itself.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        // A crash counts as exit 4 and so gives result 2.
        const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : 4;
        delete process;
        // Examples: exit 0 gives 0, exit 2 gives 11, exit 3 gives 1 with an information prompt,
        // exit 4 gives 2, exit 5 gives 12, and exit 7 stays 7.
        switch (code) {
        case 2: result = 11; break;
        case 3: result = 1; break;
        case 4: result = 2; break;
        case 5: result = 12; break;  // the attachment could not be read
        default: result = code; break;
        }
        if (code == 3)
            showMessage(PromptKind::Information, QStringLiteral("E-Mail function [MAPI] is not available."));
    }
    // Only results above 3 raise the error prompt: exit 5 shows "[ATTACHMENT OPEN FAILURE]", while
    // 1, 2 and a still-running 0 stay quiet.
    if (result > 3)
        showMessage(PromptKind::Error,
                    QStringLiteral("Error detected while sending mail [") + mapiErrorText(result) + QStringLiteral("]"));
    return result;
}

}  // namespace kln2
