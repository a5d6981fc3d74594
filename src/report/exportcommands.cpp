#include "report/exportcommands.h"

#include "platform/filedialogservice.h"
#include "report/mapimail.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>

namespace kln2::report {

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

    // The report shows the window as it was when the command was chosen.
    const PreparedReport prepared(build());
    if (mail) {
        const QString path = QDir(commands.mailFolder).filePath(commands.baseName + QStringLiteral(".pdf"));
        const ExportResult result = exportMailAttachment(prepared, path);
        if (result.ok) {
            if (commands.mailStatus)
                commands.mailStatus->setText(QStringLiteral("Opening e-mail client..."));
            SendMapiMail(commands.mailSubject, commands.mailBody, path, QString(), QString(), QString(),
                         commands.mailRecipient);
        }
        if (commands.mailStatus)
            commands.mailStatus->setText(QStringLiteral("-"));
        return result;
    }

    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Export");
    const QString extension = formatExtension(format);
    request.filters = {QStringLiteral("%1 File (*.%2)").arg(command, extension)};
    request.fileName = commands.baseName + QLatin1Char('.') + extension;
    const std::optional<QString> path = chooseFile(request);
    if (!path)
        return std::nullopt;
    return exportReport(prepared, format, *path);
}

}  // namespace kln2::report
