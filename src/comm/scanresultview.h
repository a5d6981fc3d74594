#pragma once

#include <QString>

namespace kln2 {

// Where an identification names the drive it found: the firmware version first, then the
// series once the model register has answered, and the window that shows both when the user
// wants scan results. The program's scan-result window implements it and installs itself when
// it is created; without one nothing is shown.
class ScanResultView {
public:
    virtual ~ScanResultView() = default;
    virtual void setFirmwareText(const QString &text) = 0;
    virtual void setSeriesText(const QString &text) = 0;
    // Shows the result modally; returns when the user has closed it.
    virtual void showScanResult() = 0;
};

// The view in force, nullptr when none is installed.
ScanResultView *scanResultView();
// Installs a view (not owned); nullptr removes it.
void setScanResultView(ScanResultView *view);

}  // namespace kln2
