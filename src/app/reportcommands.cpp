/*
 * Builds the report panel, a dock at the bottom of the main form with three tabs: an overview with
 * preview and print, one button per export format, and e-mail. It also wires the form's report
 * commands and the parameter page's print and preview buttons to it. Every action builds a fresh
 * report through PrepareReport from the parameter page's current overview mode. Export and mail
 * share a busy flag, set through setBusy, that disables their buttons and the form's btnExport and
 * btnEmail commands until the action ends and makes repeat clicks return at once.
 */
#include "app/reportcommands.h"

#include "app/parametergridpage.h"
#include "app/parameterreport.h"
#include "app/tmainform.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/mapimail.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

using report::ExportFormat;

namespace {

// The report panel's pages.
constexpr int kOverviewPage = 0;
// These indexes follow the order in which the constructor adds the tabs; changing that order means
// changing them too.
constexpr int kExportPage = 1;
constexpr int kMailPage = 2;

// One export choice: caption is both the button's text and its object name, which ExportButton
// searches; filter is the save dialog's only filter.
struct ExportKind {
    const char *caption;
    ExportFormat format;
    const char *filter;
};

// The table's order is the order of the buttons on the Export page; ExportClick looks an entry up
// by format, and if a format appeared twice the last entry would win.
const ExportKind kExports[] = {
    {"PDF", ExportFormat::Pdf, "PDF document (*.pdf)"},
    {"XLS", ExportFormat::Xlsx, "Excel workbook (*.xlsx)"},
    {"RTF", ExportFormat::Rtf, "Rich Text document (*.rtf)"},
    {"HTM", ExportFormat::Html, "HTML page (*.html *.htm)"},
    {"JPG", ExportFormat::Jpeg, "JPEG picture (*.jpg *.jpeg)"},
    {"GIF", ExportFormat::Gif, "GIF picture (*.gif)"},
    {"BMP", ExportFormat::Bmp, "Bitmap picture (*.bmp)"},
    {"TIFF", ExportFormat::Tiff, "TIFF picture (*.tiff *.tif)"},
};

// The starter the program memory was compared with: what the last identification found.
void fillComparedStarter(TParameterReportSource &source, int firmware, int frameRating) {
    // A negative frame rating or firmware means no identification, and the matching Compare field
    // is left as the source had it.
    const ProgramState &s = State();
    if (frameRating >= 0) {
        // A list position from 1 to InverterCount names the table entry; any other position, for
        // instance 0, falls back to ModelNameOf.
        const int model = ModelIndexOf(frameRating, 0);
        source.CompareModel = model >= 1 && model <= s.InverterCount ? s.InverterTable[size_t(model)].InvStr
                                                                     : ModelNameOf(frameRating);
    }
    // The firmware shows as plain digits, e.g. "0", unless a FlashTable entry has that number;
    // then the last such entry's display version replaces it.
    if (firmware >= 0) {
        source.CompareFirmware = QString::number(firmware);
        for (int i = 0; i < s.FlashCount; ++i)
            if (s.FlashTable[size_t(i)].FlashNum == firmware)
                source.CompareFirmware = s.FlashTable[size_t(i)].FlashVersionDisplay;
    }
}

}  // namespace

// The dock and tab widget get parents at once; the other widgets are created without one and are
// taken over when added to a layout.
TParameterReportCommands::TParameterReportCommands(TMainForm &Form)
    : QObject(&Form),
      m_form(Form),
      m_dock(new QDockWidget(QStringLiteral("Report"), &Form)),
      m_selection(new QTabWidget(m_dock)),
      m_mailStat(new QLabel(QStringLiteral("-"))),
      m_createMail(new QPushButton(QStringLiteral("Create &E-Mail"))),
      m_mailTo(new QLineEdit),
      m_mailSubject(new QLineEdit),
      m_mailMessage(new QPlainTextEdit),
      m_overviewTitle(new QLabel),
      m_overviewCount(new QLabel) {
    setObjectName(QStringLiteral("ParameterReportCommands"));
    m_dock->setObjectName(QStringLiteral("ReportPanel"));
    // With no dock features the panel cannot be moved, floated or closed from its title; only the
    // Close buttons hide it.
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_selection->setObjectName(QStringLiteral("ReportSelection"));

    // A widget has only one parent, so each page gets its own Close button; all share one object
    // name and all hide the dock.
    auto closeButton = [this] {
        auto *close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("cxButton1"));
        connect(close, &QPushButton::clicked, this, &TParameterReportCommands::cxButton1Click);
        return close;
    };

    // What the report would show now, and its preview and print.
    auto *overviewPage = new QWidget;
    overviewPage->setObjectName(QStringLiteral("OverviewPage"));
    auto *overviewRow = new QHBoxLayout(overviewPage);
    auto *overviewTexts = new QVBoxLayout;
    m_overviewTitle->setObjectName(QStringLiteral("OverviewTitle"));
    QFont titleFont = m_overviewTitle->font();
    titleFont.setBold(true);
    m_overviewTitle->setFont(titleFont);
    m_overviewCount->setObjectName(QStringLiteral("OverviewCount"));
    overviewTexts->addWidget(m_overviewTitle);
    overviewTexts->addWidget(m_overviewCount);
    overviewRow->addLayout(overviewTexts, 1);
    auto *overviewPreview = new QPushButton(QStringLiteral("&Preview"));
    overviewPreview->setObjectName(QStringLiteral("OverviewPreview"));
    connect(overviewPreview, &QPushButton::clicked, this, &TParameterReportCommands::Preview_reportClick);
    auto *overviewPrint = new QPushButton(QStringLiteral("&Print"));
    overviewPrint->setObjectName(QStringLiteral("OverviewPrint"));
    connect(overviewPrint, &QPushButton::clicked, this, &TParameterReportCommands::print_reportClick);
    overviewRow->addWidget(overviewPreview);
    overviewRow->addWidget(overviewPrint);
    overviewRow->addWidget(closeButton());
    m_selection->addTab(overviewPage, QStringLiteral("Overview"));

    auto *exportPage = new QWidget;
    auto *exportRow = new QHBoxLayout(exportPage);
    // Each button's lambda keeps its own copy of the format, so every button exports its own
    // format.
    for (const ExportKind &kind : kExports) {
        auto *button = new QPushButton(QString::fromLatin1(kind.caption));
        button->setObjectName(QString::fromLatin1(kind.caption));
        button->setMinimumWidth(64);
        const ExportFormat format = kind.format;
        connect(button, &QPushButton::clicked, this, [this, format] { ExportClick(format); });
        exportRow->addWidget(button);
        m_exportButtons.append(button);
    }
    exportRow->addStretch(1);
    exportRow->addWidget(closeButton());
    m_selection->addTab(exportPage, QStringLiteral("Export"));

    // The address, subject and message boxes are there for the look of the page: the mail
    // program's own compose window takes them.
    auto *mailPage = new QWidget;
    auto *mailLayout = new QHBoxLayout(mailPage);
    auto *fields = new QFormLayout;
    m_mailTo->setObjectName(QStringLiteral("MailTo"));
    m_mailSubject->setObjectName(QStringLiteral("MailSubject"));
    m_mailMessage->setObjectName(QStringLiteral("MailMessage"));
    fields->addRow(QStringLiteral("To:"), m_mailTo);
    fields->addRow(QStringLiteral("Subject:"), m_mailSubject);
    fields->addRow(QStringLiteral("Message:"), m_mailMessage);
    mailLayout->addLayout(fields, 1);
    auto *mailButtons = new QVBoxLayout;
    m_createMail->setObjectName(QStringLiteral("CreateMail"));
    m_mailStat->setObjectName(QStringLiteral("MAILSTAT"));
    mailButtons->addWidget(m_createMail);
    mailButtons->addWidget(m_mailStat);
    mailButtons->addStretch(1);
    mailButtons->addWidget(closeButton());
    mailLayout->addLayout(mailButtons);
    connect(m_createMail, &QPushButton::clicked, this, &TParameterReportCommands::CreateMailClick);
    m_selection->addTab(mailPage, QStringLiteral("E-Mail"));

    // The first addTab already emitted currentChanged before this connection existed, so the first
    // page's setup is done by hand below.
    connect(m_selection, &QTabWidget::currentChanged, this, &TParameterReportCommands::ReportSelectionChange);
    m_dock->setWidget(m_selection);
    Form.addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    m_dock->hide();
    // The current index is 0 here, so this sets the 80-pixel height and fills the overview once.
    ReportSelectionChange(m_selection->currentIndex());
}

// Finds a button by its caption, e.g. "XLS" gives the Xlsx button; an unknown caption gives
// nullptr.
QPushButton *TParameterReportCommands::ExportButton(const QString &Caption) const {
    for (QPushButton *b : m_exportButtons)
        if (b->objectName() == Caption)
            return b;
    return nullptr;
}

// Only overview mode 2, the comparison with the starter, adds the compared model and firmware from
// the form's last identification.
report::Report TParameterReportCommands::PrepareReport() const {
    TParameterReportSource source = CurrentParameterReportSource(m_form.Parameters()->overviewMode());
    if (source.OverviewMode == 2)
        fillComparedStarter(source, m_form.ScanFirmware(), m_form.ScanFrameRating());
    return BuildParameterReport(source);
}

// The mail attachment always lands in the program's temporary folder under the report's fixed file
// name with ".pdf".
QString TParameterReportCommands::MailAttachmentPath() {
    return QDir(State().TempFolder).filePath(kParameterReportFileName + QStringLiteral(".pdf"));
}

void TParameterReportCommands::Preview_reportClick() { report::previewReport(PrepareReport(), &m_form); }

void TParameterReportCommands::print_reportClick() { report::printReport(PrepareReport(), &m_form); }

// The parameter screen is shown first, then the report is built and previewed; btnPrintClick does
// the same before printing.
void TParameterReportCommands::btnPreviewClick() {
    m_form.ShowParameterScreen();
    Preview_reportClick();
}

void TParameterReportCommands::btnPrintClick() {
    m_form.ShowParameterScreen();
    print_reportClick();
}

// This command does not export: it shows the parameter screen and opens the panel on its Export
// page, where the format is picked.
void TParameterReportCommands::btnExportClick() {
    m_form.ShowParameterScreen();
    m_selection->setCurrentIndex(kExportPage);
    m_dock->show();
}

void TParameterReportCommands::ShowOverviewPage() { m_selection->setCurrentIndex(kOverviewPage); }

// Initialize_Print_Overview fills the shared report rows, which are then counted; the loop stops
// at the smaller of ReportRowCount and the rows held. For rows [Group A], [P1, x], [P2, y] the
// text is "2 parameters in 1 groups".
void TParameterReportCommands::RefreshOverview() {
    const TParameterReportSource source = CurrentParameterReportSource(m_form.Parameters()->overviewMode());
    Initialize_Print_Overview(source);
    int parameters = 0;
    int groups = 0;
    const TParameterReportState &rows = ParameterReportState();
    for (int r = 0; r < rows.ReportRowCount && r < rows.ReportRows.size(); ++r) {
        // A group heading has only its first column.
        if (rows.ReportRows[r][1].isEmpty())
            ++groups;
        else
            ++parameters;
    }
    m_overviewTitle->setText(ParameterReportTitle(source.OverviewMode));
    m_overviewCount->setText(QStringLiteral("%1 parameters in %2 groups").arg(parameters).arg(groups));
}

void TParameterReportCommands::btnEmailClick() { CreateMailClick(); }

void TParameterReportCommands::cxButton1Click() { m_dock->hide(); }

// A fixed height keeps the dock from growing with its page; the overview is recounted each time
// its tab is picked.
void TParameterReportCommands::ReportSelectionChange(int Page) {
    // The mail page needs room for its message box.
    const int height = Page == kMailPage ? 224 : 80;
    m_selection->setFixedHeight(height);
    if (Page == kOverviewPage)
        RefreshOverview();
}

// The form's commands are found by name, and a name the form lacks is skipped.
void TParameterReportCommands::setBusy(bool busy) {
    m_busy = busy;
    for (QPushButton *b : m_exportButtons)
        b->setEnabled(!busy);
    m_createMail->setEnabled(!busy);
    for (const char *name : {"btnExport", "btnEmail"})
        if (QAction *a = m_form.command(QString::fromLatin1(name)))
            a->setEnabled(!busy);
}

// The busy check drops a click made while an export or mail runs; a format missing from the table
// returns before setBusy, so nothing is left disabled.
void TParameterReportCommands::ExportClick(ExportFormat Format) {
    if (m_busy)
        return;
    const ExportKind *kind = nullptr;
    for (const ExportKind &k : kExports)
        if (k.format == Format)
            kind = &k;
    if (!kind)
        return;
    setBusy(true);
    // The report is built before the save dialog opens, so it reflects the state at the click.
    const report::Report prepared = PrepareReport();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Export to %1").arg(QString::fromLatin1(kind->caption));
    request.filters = {QString::fromLatin1(kind->filter)};
    // The suggested name is the report file name, a dot and the format's extension.
    request.fileName = kParameterReportFileName + QLatin1Char('.') + report::formatExtension(Format);
    // An empty result means the dialog was cancelled; nothing is written and the busy state is
    // still cleared below.
    const std::optional<QString> path = chooseFile(request);
    if (path) {
        const report::ExportResult result =
            report::exportReport(prepared, Format, report::withFormatExtension(*path, Format));
        // Only the PDF export says that it failed; the others fail silently.
        if (!result.ok && Format == ExportFormat::Pdf)
            showError(report::exportErrorText(result));
    }
    setBusy(false);
}

// The report is written as a PDF to the temporary attachment path, and only on success is the mail
// program asked to compose a message with it, all other mail fields empty.
void TParameterReportCommands::CreateMailClick() {
    if (m_busy)
        return;
    setBusy(true);
    const report::Report prepared = PrepareReport();
    const QString attachment = MailAttachmentPath();
    const report::ExportResult result = report::exportMailAttachment(report::PreparedReport(prepared), attachment);
    if (result.ok) {
        m_mailStat->setText(QStringLiteral("Opening e-mail client..."));
        m_mailStat->setText(QStringLiteral("Opening email program..."));
        SendMapiMail(QString(), QString(), attachment, QString(), QString(), QString(), QString());
    } else {
        // Nothing is mailed, and the user hears why.
        showError(report::exportErrorText(result));
    }
    // The status text goes back to "-" whether the mail step worked or not.
    m_mailStat->setText(QStringLiteral("-"));
    setBusy(false);
}

// The object is parented to the form, which owns it; the returned pointer is for the caller's use
// only.
TParameterReportCommands *InstallReportCommands(TMainForm &Form) {
    auto *commands = new TParameterReportCommands(Form);
    // A command the form does not have is skipped; each one found is enabled and connected. The
    // lambda takes locals by reference, which is fine since it runs only inside this function.
    const auto wire = [&](const char *name, void (TParameterReportCommands::*slot)()) {
        if (QAction *action = Form.command(QString::fromLatin1(name))) {
            action->setEnabled(true);
            QObject::connect(action, &QAction::triggered, commands, slot);
        }
    };
    wire("PrintButton", &TParameterReportCommands::print_reportClick);
    wire("btnPreview", &TParameterReportCommands::btnPreviewClick);
    wire("btnExport", &TParameterReportCommands::btnExportClick);
    wire("btnEmail", &TParameterReportCommands::btnEmailClick);
    // Without a parameter page only the form's commands are wired.
    if (ParameterGridPage *page = Form.Parameters()) {
        page->PrintButton()->setEnabled(true);
        QObject::connect(page->PrintButton(), &QPushButton::clicked, commands, &TParameterReportCommands::print_reportClick);
        page->PreviewButton()->setEnabled(true);
        QObject::connect(page->PreviewButton(), &QPushButton::clicked, commands,
                         &TParameterReportCommands::Preview_reportClick);
    }
    return commands;
}

}  // namespace kln2
