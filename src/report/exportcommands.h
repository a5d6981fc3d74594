#pragma once

// The report commands of the report windows: preview, print, the exports and the mail. While an
// export or the mail runs, the window's export and mail buttons rest, so a second click cannot
// start another over it; an export asks for its file with the report's proposed name (a name
// typed without an extension gets the format's); a mail writes the PDF into the private folder
// and hands it to the mail program, showing what it does in the window's mail status. An export
// of any format, or a mail, whose file could not be written says so ("An error occurred during
// export of the report !" and the reason); a mail whose PDF failed is not handed to the mail
// program.

#include "report/report.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace kln2::report {

// What the mail program is handed besides the attachment (each may be empty).
struct MailMessage {
    QString subject;
    QString body;
    QString recipient;
};

struct ExportCommands {
    QWidget *window = nullptr;         // the preview's and the print dialog's parent
    QList<QAbstractButton *> buttons;  // export and mail buttons: off while a command runs
    QString baseName;                  // "KLN2 PROJECT Monitor": the proposed name and the mail PDF's
    QString mailFolder;                // where the mail's PDF is written
    QLabel *mailStatus = nullptr;      // "Opening e-mail client..." while the mail program starts, else "-"
    QString mailSubject;
    QString mailBody;
    QString mailRecipient;
    // Once a mail was made from the window, every PDF it exports is opened after writing (the
    // window remembers the mail for its lifetime).
    bool openPdfOnceMailed = false;
};

// The message of a failed export or mail: "An error occurred during export of the report !",
// then the reason ("Permission denied", "File too large", ...) on a line of its own.
QString exportErrorText(const ExportResult &result);

// Opens an exported file in the desktop's viewer for its kind.
void openExportedFile(const QString &path);

// Mails a report: its PDF is written as `baseName` + ".pdf" into the private folder `folder` and
// that file, just written by this call and still the same file, is handed to the mail program;
// `opening` runs just before (the window says what it does). A PDF that could not be written, a
// folder that is not the user's alone or a file that changed before the hand-over is said
// ("An error occurred during export of the report !" and the reason) and nothing is mailed.
ExportResult mailReport(const PreparedReport &prepared, const QString &folder, const QString &baseName,
                        const MailMessage &message, const std::function<void()> &opening);

// The commands of a window: its export buttons (any container of button pointers), its mail
// button and mail status, the report's base name and the folder of the mail's PDF.
template <typename Buttons>
ExportCommands windowExportCommands(QWidget *window, const Buttons &exportButtons, QAbstractButton *mailButton,
                                    QLabel *mailStatus, const QString &baseName, const QString &mailFolder) {
    ExportCommands commands;
    commands.window = window;
    for (QAbstractButton *b : exportButtons)
        commands.buttons << b;
    commands.buttons << mailButton;
    commands.mailStatus = mailStatus;
    commands.baseName = baseName;
    commands.mailFolder = mailFolder;
    return commands;
}

// "Preview" and "Print"; "PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF": the report
// exported to a file the user picks; "Mail": the report mailed as a PDF. `build` makes the report
// anew for each command (for an export once the buttons rest, before the file dialog).
// The export's result; nothing for the preview, the print, an unknown command or a file dialog
// that was cancelled (a mail whose PDF could not be written is not handed to the mail program).
std::optional<ExportResult> runReportCommand(const ExportCommands &commands, const QString &command,
                                             const std::function<Report()> &build);

}  // namespace kln2::report
