#pragma once

#include "comm/scanresultview.h"
#include "foundation/ureg.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kln2 {

// The small "Scan Results" window that names the drive an identification found (series and
// firmware). Its "Hide Dialog" box switches the window off for later identifications. The
// first instance installs itself as the identification's view.
class TWinV : public QDialog, public ScanResultView {
    Q_OBJECT
public:
    explicit TWinV(QWidget *parent = nullptr);
    ~TWinV() override;

    QLabel *DTLABEL = nullptr;  // series
    QLabel *FVLABEL = nullptr;  // firmware version
    QCheckBox *ShowDialog = nullptr;
    QPushButton *CloseB = nullptr;
    TReg *REGIST = nullptr;

    void SetFirmwareText(const QString &text) override;
    void SetSeriesText(const QString &text) override;
    void ShowScanResult() override;

public slots:
    void CloseBClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// The program's one scan-result window; fatal when none exists.
TWinV &WinV();
bool HasWinV();

}  // namespace kln2
