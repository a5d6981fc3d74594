#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kln2 {

// "Report Info": free text for the reports of the monitoring windows, up to 20 lines of 80
// characters (what a report header can carry). The text is kept from one showing to the next
// and for the whole run; both buttons only close the window, so an edit survives "&Cancel" too.
class ReportInfoDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 20;
    static constexpr int kMaxLineLength = 80;

    explicit ReportInfoDialog(QWidget *parent = nullptr);

    QPlainTextEdit *informationEdit() const { return m_userBlock; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The memo's lines.
    QStringList lines() const;

private:
    void keepMemoInBounds();

    QPlainTextEdit *m_userBlock;
    QPushButton *m_accept;
    QPushButton *m_cancel;
    QString m_validMemo;
    int m_validCursor = 0;
    bool m_restoring = false;
};

// The one "Report Info" window of the program, created by the program body; nullptr before
// and after.
ReportInfoDialog *reportInfoDialog();
void setReportInfoDialog(ReportInfoDialog *window);

// The lines the reports print: the window's memo, none while there is no window.
QStringList reportInformationLines();

}  // namespace kln2
