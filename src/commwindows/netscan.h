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
class TNetwScan : public QDialog {
    Q_OBJECT
public:
    explicit TNetwScan(DriveLink &link, QWidget *parent = nullptr);
    ~TNetwScan() override;

    SevenSegmentDisplay *NodeAddressDisplay = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *LabelMaxNode = nullptr;
    QLabel *lblFond_Valu = nullptr;
    QListWidget *lstNode = nullptr;
    QPushButton *ESCCANCEL = nullptr;
    QTimer *Timer1 = nullptr;

public slots:
    void ESCCANCELClick();
    void Timer1Timer();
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
void ShowNetworkScan(DriveLink &link, QWidget *parent = nullptr);

}  // namespace kln2
