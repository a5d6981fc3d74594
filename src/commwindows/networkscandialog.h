#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kln2 {

class DriveLink;
class SevenSegmentDisplay;

// "Scan Network...": probes every node address from 1 to MaxScanNode once when shown, fills
// NetworkNodes and the network tree, and closes itself at the end. However the window is
// closed, the scan stops.
class NetworkScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkScanDialog(DriveLink &link, QWidget *parent = nullptr);
    ~NetworkScanDialog() override;

    SevenSegmentDisplay *nodeAddressDisplay = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *labelMaxNode = nullptr;
    QLabel *foundCountLabel = nullptr;
    QListWidget *nodeList = nullptr;
    QPushButton *cancelButton = nullptr;
    QTimer *scanTimer = nullptr;

public slots:
    void cancel();
    void runScan();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    DriveLink &m_link;
    bool m_counted = false;
};

// Creates the scan window, shows it modally and frees it.
void showNetworkScan(DriveLink &link, QWidget *parent = nullptr);

}  // namespace kln2
