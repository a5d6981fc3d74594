#pragma once

#include "report/report.h"

#include <QObject>
#include <QString>

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kln2 {

class ParameterReportHost;

// The main window's parameter report commands: preview, print, the eight exports and the mail
// with the report as a PDF attachment, and the report panel (its "Overview", "Export" and
// "E-Mail" pages) docked below the parameter page. The report shows what the parameter grid
// shows now.
class ParameterReportCommands : public QObject {
    Q_OBJECT
public:
    explicit ParameterReportCommands(ParameterReportHost &form);

    QDockWidget *reportPanel() const { return m_dock; }
    QTabWidget *reportSelection() const { return m_selection; }
    QLabel *mailStatusLabel() const { return m_mailStat; }
    QPushButton *createMailButton() const { return m_createMail; }
    // The export buttons by caption ("PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF").
    QPushButton *exportButton(const QString &caption) const;

    // The report as it would be printed now.
    report::Report prepareReport() const;
    // The PDF the mail attaches, in the program's private folder.
    QString mailAttachmentPath() const;

public slots:
    void previewParameterReport();
    void printParameterReport();
    void previewFromParameters();
    void printFromParameters();
    void openExportPanel();
    void sendByEmail();
    void createMail();
    void hideReportPanel();
    void onReportPageChanged(int page);
    // The panel's first page; the main window turns to it whenever it shows a page.
    void showOverviewPage();
    // The overview page's title and count, from the grid's view as it is now.
    void refreshOverview();
    void exportAs(report::ExportFormat format);

private:
    // Export and mail buttons are off while an export or a mail runs, so a second click cannot
    // start another one inside the first.
    void setBusy(bool busy);

    ParameterReportHost &m_form;
    QMainWindow &m_window;
    QDockWidget *m_dock;
    QTabWidget *m_selection;
    QLabel *m_mailStat;
    QPushButton *m_createMail;
    QLineEdit *m_mailTo;
    QLineEdit *m_mailSubject;
    QPlainTextEdit *m_mailMessage;
    QLabel *m_overviewTitle;
    QLabel *m_overviewCount;
    QList<QPushButton *> m_exportButtons;
    bool m_busy = false;
};

// Creates the commands for the window (which owns them), enables and connects the report
// commands.
ParameterReportCommands *installReportCommands(ParameterReportHost &form);

}  // namespace kln2
