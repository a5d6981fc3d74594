#pragma once

#include "comm/scanresultview.h"
#include "foundation/settingsstore.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kln2 {

class Program;

// The small "Scan Results" window that names the drive an identification found (series and
// firmware). Its "Hide Dialog" box switches the window off for later identifications. The
// first instance installs itself as the identification's view.
class ScanResultDialog : public QDialog, public ScanResultView {
    Q_OBJECT
public:
    explicit ScanResultDialog(Program &program, QWidget *parent = nullptr);
    ~ScanResultDialog() override;

    QLabel *seriesLabel = nullptr;  // series
    QLabel *firmwareLabel = nullptr;  // firmware version
    QCheckBox *showDialog = nullptr;
    QPushButton *closeButton = nullptr;
    SettingsSection *settings = nullptr;

    void setFirmwareText(const QString &text) override;
    void setSeriesText(const QString &text) override;
    void showScanResult() override;

public slots:
    void storeChoiceAndClose();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Program &m_program;
};

// The program's one scan-result window; fatal when none exists.
ScanResultDialog &scanResultDialog();
bool hasScanResultDialog();

}  // namespace kln2
