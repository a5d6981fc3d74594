/*
 * Runs the network scan inside the window's own event loop: showing the window marks a transfer as
 * busy, resets the counts and starts a one-second single-shot timer whose handler does the whole
 * scan, and hiding it gives the busy count back. The scan empties the stored node table and the
 * tree, probes each address in turn, and for each node that answers records its firmware and model
 * in the table, the tree and the list. Cancel, Esc and the close box all set the shared cancel
 * flag, which the loop reads between probes.
 */
#include "commwindows/netscan.h"

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "comm/networktree.h"
#include "drivemodel/programstate.h"
#include "widgets/sevensegmentdisplay.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kln2 {

TNetwScan::TNetwScan(DriveLink &link, QWidget *parent) : QDialog(parent), m_link(link) {
    setWindowTitle(QStringLiteral("Scan Network..."));
    setObjectName(QStringLiteral("NetwScan"));

    NodeAddressDisplay = new SevenSegmentDisplay(this);
    NodeAddressDisplay->setDigitCount(3);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    LabelMaxNode = new QLabel(this);
    lblFond_Valu = new QLabel(QStringLiteral("0"), this);
    lstNode = new QListWidget(this);
    lstNode->setMinimumHeight(140);
    ESCCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // Single-shot, so one show starts one scan.
    Timer1->setInterval(1000);

    auto *counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("Scanning Node:"), this), 0, 0);
    counts->addWidget(NodeAddressDisplay, 0, 1, 2, 1);
    counts->addWidget(new QLabel(QStringLiteral("Maximum Node:"), this), 0, 2);
    counts->addWidget(LabelMaxNode, 0, 3);
    counts->addWidget(new QLabel(QStringLiteral("Nodes Found:"), this), 1, 2);
    counts->addWidget(lblFond_Valu, 1, 3);
    counts->setColumnStretch(4, 1);
    counts->setHorizontalSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ESCCANCEL);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(ProgressBar1);
    layout->addWidget(lstNode, 1);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(ESCCANCEL, &QPushButton::clicked, this, &TNetwScan::ESCCANCELClick);
    connect(Timer1, &QTimer::timeout, this, &TNetwScan::Timer1Timer);
}

TNetwScan::~TNetwScan() {
    // A window freed while it still counts (never shown to its end) gives the count back.
    if (m_counted)
        State().TransferBusyCount.deref();
}

void TNetwScan::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Show events from the window system, such as a restore from minimized, neither count again
    // nor restart the scan.
    if (event->spontaneous())
        return;
    // m_counted pairs each ref with exactly one deref, whether that comes from hiding or from the
    // destructor.
    if (!m_counted) {
        State().TransferBusyCount.ref();
        m_counted = true;
    }
    LabelMaxNode->setText(QString::number(State().MaxScanNode));
    lblFond_Valu->setText(QStringLiteral("0"));
    lstNode->clear();
    Timer1->start();
    // A cancel left over from an earlier scan must not stop this one.
    State().ScanCancelled = false;
}

void TNetwScan::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous() && m_counted) {
        State().TransferBusyCount.deref();
        m_counted = false;
    }
}

void TNetwScan::closeEvent(QCloseEvent *event) {
    // The close box lands here; the flag stops the loop at its next check.
    State().ScanCancelled = true;
    QDialog::closeEvent(event);
}

void TNetwScan::ESCCANCELClick() {
    State().ScanCancelled = true;
    // QDialog::reject is called directly because reject is overridden to call this slot.
    QDialog::reject();
}

void TNetwScan::reject() { ESCCANCELClick(); }

void TNetwScan::Timer1Timer() {
    auto &state = State();
    // Out-of-range maxima are pulled into 1 to kMaxNetworkNodes, e.g. 0 scans address 1 only.
    const int maxNode = std::clamp(state.MaxScanNode, 1, int(kMaxNetworkNodes));
    ProgressBar1->setMaximum(maxNode);
    Timer1->stop();

    // All addresses are cleared, not only those to be scanned, so nodes above a lowered maximum do
    // not remain.
    for (int address = 1; address <= kMaxNetworkNodes; ++address)
        state.NetworkNodes[address] = STAT_REC();
    // A rescan that finds nothing must not leave the previous scan's verdict standing.
    state.NetworkScanned = false;
    NodeAddressDisplay->setValue(0);

    NetworkTreeModel &tree = NetworkTree();
    tree.startScanTree();
    commHost().NetworkTreeChanged();

    // The window may be closed while a probe waits; it is then only hidden until the scan ends.
    QPointer<TNetwScan> self(this);
    int found = 0;
    for (int address = 1; address <= maxNode; ++address) {
        // Lets Cancel and the close box be handled between probes; either may hide or even free
        // the window, which self shows.
        QCoreApplication::processEvents();
        if (state.ScanCancelled || !self) {
            if (self)
                ProgressBar1->reset();
            // The tree was already reset, so listeners are told of the partial tree before
            // returning.
            commHost().NetworkTreeChanged();
            return;
        }
        NodeAddressDisplay->setValue(address);
        ProgressBar1->setValue(address);
        // A negative result means no answer; the probe gets the cancel flag's address.
        if (ProbeNode(m_link, address, &state.ScanCancelled) < 0)
            continue;

        auto &node = state.NetworkNodes[address];
        state.NetworkScanned = true;
        node.NODE_ID = true;
        int srev = CommStateData().ProbeFirmware;
        // Firmware numbers are brought to three digits: 25 becomes 250, 2500 becomes 250, and 100
        // to 1000 stay as they are.
        if (srev < 100)
            srev *= 10;
        else if (srev > 1000)
            srev /= 10;
        node.SREV = srev;
        node.STR1 = CommStateData().ProbeModel;

        tree.addScannedNode(address, node.STR1, node.SREV);

        // With the window gone the node is still stored and added to the tree; only the labels and
        // list are skipped.
        if (!self)
            continue;
        lblFond_Valu->setText(QString::number(++found));
        lstNode->addItem(QStringLiteral("Node ") + NodeNumberText(address) + QStringLiteral(": Firmware: ") +
                         NodeFirmwareText(node.SREV));
        lstNode->scrollToBottom();
    }
    commHost().NetworkTreeChanged();
    if (!self)
        return;
    ProgressBar1->reset();
    // Accepting ends the modal run, and the hide that follows gives the busy count back.
    QDialog::accept();
}

void ShowNetworkScan(DriveLink &link, QWidget *parent) {
    // The window lives only for the modal run and is freed when exec returns.
    auto window = std::make_unique<TNetwScan>(link, parent);
    window->exec();
}

}  // namespace kln2
