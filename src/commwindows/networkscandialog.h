#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kln2 {

class Program;
class SevenSegmentDisplay;

// "Scan Network...": probes every node address from 1 to maxScanNode once when shown, fills
// networkNodes and the network tree, and closes itself at the end. However the window is
// closed, the scan stops.
class NetworkScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkScanDialog(Program &program, QWidget *parent = nullptr);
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
    Program &m_program;
    bool m_counted = false;
};

// Creates the scan window, shows it modally and frees it.
void showNetworkScan(Program &program, QWidget *parent = nullptr);

}  // namespace kln2
