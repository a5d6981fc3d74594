/*
 * Connects the main window's report commands to the parameter report and builds the docked Report
 * panel with its Overview, Export and E-Mail pages. Every preview, print, export and mail action
 * goes through prepareReport. prepareReport reads the grid page's current overview mode and, for a
 * comparison, the host's last identification, so the report follows the view at the moment of the
 * click. Export and mail share a busy flag that blocks re-entry and disables their buttons and
 * commands while one runs. installReportCommands creates the object and connects the host's
 * commands and the page's print and preview buttons to it.
 */
#include "parameters/reportcommands.h"

#include "parameters/parameterreporthost.h"
#include "parameters/parametergridpage.h"
#include "parameters/parameterreport.h"
#include "comm/program.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

using report::ExportFormat;

namespace {

// The report panel's pages.
constexpr int kOverviewPage = 0;
// Tab positions; they match the order in which the constructor adds the pages.
constexpr int kExportPage = 1;
constexpr int kMailPage = 2;

// caption is both the export button's text and its object name, which exportButton looks up.
struct ExportKind {
    const char *caption;
    ExportFormat format;
    const char *filter;
};

// This order is the order of the export buttons; exportAs finds an entry by its format.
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
void fillComparedStarter(const ProgramState &s, ParameterReportSource &source, int firmware, int frameRating) {
    // A negative frame rating leaves the model empty; a model index outside the inverter table
    // falls back to modelNameOf.
    if (frameRating >= 0) {
        const int model = modelIndexOf(frameRating, 0);
        source.compareModel = model >= 1 && model <= s.inverterCount ? s.inverterTable[size_t(model)].invStr
                                                                     : modelNameOf(frameRating);
    }
    if (firmware >= 0) {
        // Without a matching flash entry the bare firmware number is printed; a later matching
        // entry overrides an earlier one.
        source.compareFirmware = QString::number(firmware);
        for (int i = 0; i < s.flashCount; ++i)
            if (s.flashTable[size_t(i)].flashNum == firmware)
                source.compareFirmware = s.flashTable[size_t(i)].flashVersionDisplay;
    }
}

}  // namespace

// The object is parented to the host window, and the panel is created on it, so both are destroyed
// with the window.
ParameterReportCommands::ParameterReportCommands(ParameterReportHost &form)
    : QObject(&form.hostWindow()),
      m_form(form),
      m_window(form.hostWindow()),
      m_dock(new QDockWidget(QStringLiteral("Report"), &m_window)),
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
    // With no dock features the user cannot close, move or float the panel, so only the Close
    // buttons hide it.
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_selection->setObjectName(QStringLiteral("ReportSelection"));

    // Each page gets its own Close button, because a widget can sit in only one layout.
    auto closeButton = [this] {
        auto *close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("CloseReportPanel"));
        connect(close, &QPushButton::clicked, this, &ParameterReportCommands::hideReportPanel);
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
    connect(overviewPreview, &QPushButton::clicked, this, &ParameterReportCommands::previewParameterReport);
    auto *overviewPrint = new QPushButton(QStringLiteral("&Print"));
    overviewPrint->setObjectName(QStringLiteral("OverviewPrint"));
    connect(overviewPrint, &QPushButton::clicked, this, &ParameterReportCommands::printParameterReport);
    overviewRow->addWidget(overviewPreview);
    overviewRow->addWidget(overviewPrint);
    overviewRow->addWidget(closeButton());
    m_selection->addTab(overviewPage, QStringLiteral("Overview"));

    auto *exportPage = new QWidget;
    auto *exportRow = new QHBoxLayout(exportPage);
    for (const ExportKind &kind : kExports) {
        auto *button = new QPushButton(QString::fromLatin1(kind.caption));
        button->setObjectName(QString::fromLatin1(kind.caption));
        button->setMinimumWidth(64);
        const ExportFormat format = kind.format;
        // The format is captured by value, so each button exports its own format.
        connect(button, &QPushButton::clicked, this, [this, format] { exportAs(format); });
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
    connect(m_createMail, &QPushButton::clicked, this, &ParameterReportCommands::createMail);
    m_selection->addTab(mailPage, QStringLiteral("E-Mail"));

    connect(m_selection, &QTabWidget::currentChanged, this, &ParameterReportCommands::onReportPageChanged);
    m_dock->setWidget(m_selection);
    m_window.addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    // The panel starts hidden; openExportPanel shows it.
    m_dock->hide();
    // The currentChanged connection is made after the tabs are added, so this direct call sets the
    // first page's height and overview.
    onReportPageChanged(m_selection->currentIndex());
}

QPushButton *ParameterReportCommands::exportButton(const QString &caption) const {
    for (QPushButton *b : m_exportButtons)
        if (b->objectName() == caption)
            return b;
    return nullptr;
}

report::Report ParameterReportCommands::prepareReport() const {
    const ProgramState &state = m_form.program().state();
    ParameterReportSource source = currentParameterReportSource(state, m_form.parameters()->overviewMode());
    // Only the comparison needs the compared starter; a -1 from the host leaves that part of the
    // starter's column blank.
    if (source.overviewMode == 2)
        fillComparedStarter(state, source, m_form.scanFirmware(), m_form.scanFrameRating());
    return buildParameterReport(state, source);
}

QString ParameterReportCommands::mailAttachmentPath() const {
    // The PDF that the mail would attach goes in the program's temp folder, under the export file
    // name.
    return QDir(m_form.program().state().tempFolder).filePath(kParameterReportFileName + QStringLiteral(".pdf"));
}

void ParameterReportCommands::previewParameterReport() { report::previewReport(prepareReport(), &m_window); }

void ParameterReportCommands::printParameterReport() { report::printReport(prepareReport(), &m_window); }

void ParameterReportCommands::previewFromParameters() {
    // The parameter page is brought to the front first.
    m_form.showParameterScreen();
    previewParameterReport();
}

void ParameterReportCommands::printFromParameters() {
    m_form.showParameterScreen();
    printParameterReport();
}

void ParameterReportCommands::openExportPanel() {
    m_form.showParameterScreen();
    m_selection->setCurrentIndex(kExportPage);
    m_dock->show();
}

void ParameterReportCommands::showOverviewPage() { m_selection->setCurrentIndex(kOverviewPage); }

void ParameterReportCommands::refreshOverview() {
    const ParameterReportSource source = currentParameterReportSource(m_form.program().state(), m_form.parameters()->overviewMode());
    int parameters = 0;
    int groups = 0;
    const ParameterReportRows rows = parameterReportRows(m_form.program().state(), source);
    // A row with an empty title is a group heading. For example, two groups with three kept slots
    // in total read "3 parameters in 2 groups".
    for (int r = 0; r < rows.reportRowCount && r < rows.reportRows.size(); ++r) {
        // A group heading has only its first column.
        if (rows.reportRows[r][1].isEmpty())
            ++groups;
        else
            ++parameters;
    }
    m_overviewTitle->setText(parameterReportTitle(source.overviewMode));
    m_overviewCount->setText(QStringLiteral("%1 parameters in %2 groups").arg(parameters).arg(groups));
}

void ParameterReportCommands::sendByEmail() { createMail(); }

void ParameterReportCommands::hideReportPanel() { m_dock->hide(); }

void ParameterReportCommands::onReportPageChanged(int page) {
    // The mail page needs room for its message box.
    const int height = page == kMailPage ? 224 : 80;
    m_selection->setFixedHeight(height);
    // The overview is recounted on each return to its page, because the grid's mode may have
    // changed in the meantime.
    if (page == kOverviewPage)
        refreshOverview();
}

// Only the export and mail controls are disabled; print and preview stay usable.
void ParameterReportCommands::setBusy(bool busy) {
    m_busy = busy;
    for (QPushButton *b : m_exportButtons)
        b->setEnabled(!busy);
    m_createMail->setEnabled(!busy);
    for (const char *name : {"btnExport", "btnEmail"})
        if (QAction *a = m_form.command(QString::fromLatin1(name)))
            a->setEnabled(!busy);
}

void ParameterReportCommands::exportAs(ExportFormat format) {
    // A click that arrives while an export or mail runs is ignored.
    if (m_busy)
        return;
    const ExportKind *kind = nullptr;
    for (const ExportKind &k : kExports)
        if (k.format == format)
            kind = &k;
    if (!kind)
        return;
    setBusy(true);
    // The report is prepared before the save dialog opens, so it reflects the view at the moment
    // of the click.
    const report::Report prepared = prepareReport();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Export to %1").arg(QString::fromLatin1(kind->caption));
    request.filters = {QString::fromLatin1(kind->filter)};
    // The suggested name is the fixed report name with the format's extension.
    request.fileName = kParameterReportFileName + QLatin1Char('.') + report::formatExtension(format);
    const std::optional<QString> path = chooseFile(request);
    // A cancelled dialog writes nothing and shows no message.
    if (path) {
        const report::ExportResult result =
            report::exportReport(prepared, format, report::withFormatExtension(*path, format));
        if (!result.ok)
            showError(report::exportErrorText(result));
    }
    // The busy flag is cleared on both the success path and the error path.
    setBusy(false);
}

void ParameterReportCommands::createMail() {
    if (m_busy)
        return;
    setBusy(true);
    // A report that could not be written is said and not mailed.
    report::mailReport(report::PreparedReport(prepareReport()), m_form.program().state().tempFolder,
                       kParameterReportFileName, {}, [this] {
                           m_mailStat->setText(QStringLiteral("Opening e-mail client..."));
                           m_mailStat->setText(QStringLiteral("Opening email program..."));
                       });
    // Once mailReport returns, the status text goes back to "-".
    m_mailStat->setText(QStringLiteral("-"));
    setBusy(false);
}

ParameterReportCommands *installReportCommands(ParameterReportHost &form) {
    auto *commands = new ParameterReportCommands(form);
    // Commands the host does not have are skipped; the ones it has are enabled and connected.
    const auto wire = [&](const char *name, void (ParameterReportCommands::*slot)()) {
        if (QAction *action = form.command(QString::fromLatin1(name))) {
            action->setEnabled(true);
            QObject::connect(action, &QAction::triggered, commands, slot);
        }
    };
    wire("PrintButton", &ParameterReportCommands::printParameterReport);
    // The toolbar preview first shows the parameter page, while the page's own Preview button
    // below previews directly; PrintButton prints without switching page.
    wire("btnPreview", &ParameterReportCommands::previewFromParameters);
    wire("btnExport", &ParameterReportCommands::openExportPanel);
    wire("btnEmail", &ParameterReportCommands::sendByEmail);
    // Without a grid page, only the host's commands are wired.
    if (ParameterGridPage *page = form.parameters()) {
        page->printButton()->setEnabled(true);
        QObject::connect(page->printButton(), &QPushButton::clicked, commands, &ParameterReportCommands::printParameterReport);
        page->previewButton()->setEnabled(true);
        QObject::connect(page->previewButton(), &QPushButton::clicked, commands,
                         &ParameterReportCommands::previewParameterReport);
    }
    return commands;
}

}  // namespace kln2
