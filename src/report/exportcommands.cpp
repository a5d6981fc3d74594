#include "report/exportcommands.h"

#include "platform/filedialogservice.h"
#include "platform/privatefolder.h"
#include "platform/promptservice.h"
#include "report/mapimail.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

namespace kln2::report {

namespace {

// The window's memory of a mail made from it.
constexpr char kMailedProperty[] = "kln2ReportMailed";

}  // namespace

QString exportErrorText(const ExportResult &result) {
    QString text = QStringLiteral("An error occurred during export of the report !");
    if (!result.error.isEmpty())
        text += QStringLiteral("\r\r") + result.error;
    return text;
}

void openExportedFile(const QString &path) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(path).toString()});
}

ExportResult mailReport(const PreparedReport &prepared, const QString &folder, const QString &baseName,
                        const MailMessage &message, const std::function<void()> &opening) {
    const QString name = baseName + QStringLiteral(".pdf");
    const QString path = QDir(folder).filePath(name);
    FileIdentity written;
    ExportResult result = exportMailAttachment(prepared, path, &written);
    // Only the file just written goes to the mail program: checked once more on the folder as
    // it is now, right before the hand-over.
    if (result.ok && !PrivateFolder(folder).holds(name, written)) {
        result.ok = false;
        result.error = QStringLiteral("%1 changed before the mail program could take it.").arg(path);
    }
    if (!result.ok) {
        showMessage(PromptKind::Error, exportErrorText(result));
        return result;
    }
    if (opening)
        opening();
    sendMapiMail(message.subject, message.body, path, QString(), QString(), QString(), message.recipient);
    return result;
}

std::optional<ExportResult> runReportCommand(const ExportCommands &commands, const QString &command,
                                             const std::function<Report()> &build) {
    if (command == QLatin1String("Preview")) {
        previewReport(build(), commands.window);
        return std::nullopt;
    }
    if (command == QLatin1String("Print")) {
        printReport(build(), commands.window);
        return std::nullopt;
    }
    const bool mail = command == QLatin1String("Mail");
    ExportFormat format = ExportFormat::Pdf;
    if (!mail && !formatFromName(command, format))
        return std::nullopt;
    // The file dialog and the mail program let events through: the buttons rest until the
    // command is over, and come back even when a window around them went in the meantime.
    QList<QPointer<QAbstractButton>> resting;
    for (QAbstractButton *b : commands.buttons) {
        if (b && b->isEnabled()) {
            b->setEnabled(false);
            resting << b;
        }
    }
    const auto enableAgain = qScopeGuard([&] {
        for (const QPointer<QAbstractButton> &b : resting)
            if (b)
                b->setEnabled(true);
    });

    const QPointer<QWidget> window = commands.window;
    // The report shows the window as it was when the command was chosen.
    const PreparedReport prepared(build());
    if (mail) {
        const QPointer<QLabel> status = commands.mailStatus;
        const MailMessage message{commands.mailSubject, commands.mailBody, commands.mailRecipient};
        const ExportResult result = mailReport(prepared, commands.mailFolder, commands.baseName, message, [&status] {
            if (status)
                status->setText(QStringLiteral("Opening e-mail client..."));
        });
        if (commands.mailStatus)
            commands.mailStatus->setText(QStringLiteral("-"));
        // From the first mail on, the window's PDF exports open their files, whatever became of it.
        if (commands.openPdfOnceMailed && window)
            window->setProperty(kMailedProperty, true);
        return result;
    }

    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Export");
    const QString extension = formatExtension(format);
    request.filters = {QStringLiteral("%1 File (*.%2)").arg(command, extension)};
    request.fileName = commands.baseName + QLatin1Char('.') + extension;
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return std::nullopt;
    const QString path = withFormatExtension(*chosen, format);
    const ExportResult result = exportReport(prepared, format, path);
    // Whatever the format, a file that was not written is said: the user would otherwise take
    // the old file (or none) for the report.
    if (!result.ok)
        showMessage(PromptKind::Error, exportErrorText(result));
    else if (format == ExportFormat::Pdf && commands.openPdfOnceMailed && window &&
             window->property(kMailedProperty).toBool())
        openExportedFile(path);
    return result;
}

}  // namespace kln2::report
