/*
 * Scans the drive network from inside the dialog's own event loop, with all state held by the
 * Program it is given. Showing the dialog marks a transfer busy, resets the counts and starts a
 * one-second single-shot timer; its handler clears the program's node table and tree, probes each
 * address under a busy cursor and records the firmware and model of each node that answers in the
 * table, the tree and the list. Hiding the dialog gives the busy count back, and Cancel, Esc and
 * the close box all set the program's cancel flag, which the loop reads before each probe.
 */
#include "commwindows/networkscandialog.h"

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "comm/networktree.h"
#include "comm/program.h"
#include "commwindows/busycursor.h"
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

NetworkScanDialog::NetworkScanDialog(Program &program, QWidget *parent) : QDialog(parent), m_program(program) {
    setWindowTitle(QStringLiteral("Scan Network..."));
    setObjectName(QStringLiteral("NetwScan"));

    nodeAddressDisplay = new SevenSegmentDisplay(this);
    nodeAddressDisplay->setDigitCount(3);
    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(false);
    labelMaxNode = new QLabel(this);
    foundCountLabel = new QLabel(QStringLiteral("0"), this);
    nodeList = new QListWidget(this);
    nodeList->setMinimumHeight(140);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    scanTimer = new QTimer(this);
    scanTimer->setSingleShot(true);
    // Single-shot, so one show starts one scan; runScan also stops it.
    scanTimer->setInterval(1000);

    auto *counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("Scanning Node:"), this), 0, 0);
    counts->addWidget(nodeAddressDisplay, 0, 1, 2, 1);
    counts->addWidget(new QLabel(QStringLiteral("Maximum Node:"), this), 0, 2);
    counts->addWidget(labelMaxNode, 0, 3);
    counts->addWidget(new QLabel(QStringLiteral("Nodes Found:"), this), 1, 2);
    counts->addWidget(foundCountLabel, 1, 3);
    counts->setColumnStretch(4, 1);
    counts->setHorizontalSpacing(12);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(progressBar);
    layout->addWidget(nodeList, 1);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(cancelButton, &QPushButton::clicked, this, &NetworkScanDialog::cancel);
    connect(scanTimer, &QTimer::timeout, this, &NetworkScanDialog::runScan);
}

NetworkScanDialog::~NetworkScanDialog() {
    // A window freed while it still counts (never shown to its end) gives the count back.
    if (m_counted)
        m_program.state().transferBusyCount.deref();
}

void NetworkScanDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Show events from the window system, such as a restore from minimized, neither count again
    // nor restart the scan.
    if (event->spontaneous())
        return;
    // m_counted pairs each ref with exactly one deref, whether from hiding or from the destructor.
    if (!m_counted) {
        m_program.state().transferBusyCount.ref();
        m_counted = true;
    }
    labelMaxNode->setText(QString::number(m_program.state().maxScanNode));
    foundCountLabel->setText(QStringLiteral("0"));
    nodeList->clear();
    scanTimer->start();
    // A cancel left from an earlier scan must not stop this one.
    m_program.state().scanCancelled = false;
}

void NetworkScanDialog::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous() && m_counted) {
        m_program.state().transferBusyCount.deref();
        m_counted = false;
    }
}

void NetworkScanDialog::closeEvent(QCloseEvent *event) {
    // The close box lands here; the loop stops at its next check.
    m_program.state().scanCancelled = true;
    QDialog::closeEvent(event);
}

void NetworkScanDialog::cancel() {
    m_program.state().scanCancelled = true;
    // QDialog::reject is called directly because reject is overridden to call cancel.
    QDialog::reject();
}

// Esc and the window's reject path reach the same cancel as the button.
void NetworkScanDialog::reject() { cancel(); }

void NetworkScanDialog::runScan() {
    ProgramState &state = m_program.state();
    // Maxima out of range are pulled into 1 to kMaxNetworkNodes, e.g. 0 scans address 1 only.
    const int maxNode = std::clamp(state.maxScanNode, 1, int(kMaxNetworkNodes));
    progressBar->setMaximum(maxNode);
    scanTimer->stop();
    // Every silent node costs its whole round of attempts; Cancel stays at hand.
    const BusyCursor busy(windowsWaitingWith(this));

    // Every address is cleared, not only those scanned, so nodes above a lowered maximum do not
    // remain.
    for (int address = 1; address <= kMaxNetworkNodes; ++address)
        state.networkNodes[address] = NetworkNode();
    // A rescan that finds nothing must not leave the previous scan's verdict standing.
    state.networkScanned = false;
    nodeAddressDisplay->setValue(0);

    NetworkTreeModel &tree = networkTree();
    tree.startScanTree();
    commHost().networkTreeChanged();

    // The window may be closed while a probe waits; it is then only hidden until the scan ends.
    QPointer<NetworkScanDialog> self(this);
    int found = 0;
    for (int address = 1; address <= maxNode; ++address) {
        // Lets Cancel and the close box run between probes; they may hide or free the dialog,
        // which self detects.
        QCoreApplication::processEvents();
        if (state.scanCancelled || !self) {
            if (self)
                progressBar->reset();
            // The tree was already reset, so listeners are told of the partial tree before
            // returning.
            commHost().networkTreeChanged();
            return;
        }
        nodeAddressDisplay->setValue(address);
        progressBar->setValue(address);
        // A negative result means no answer; the probe gets the cancel flag's address.
        if (probeNode(m_program.link(), address, &state.scanCancelled) < 0)
            continue;

        auto &node = state.networkNodes[address];
        state.networkScanned = true;
        node.nodeId = true;
        const CommState &comm = m_program.comm();
        int srev = comm.probeFirmware;
        // Firmware numbers are brought to three digits: 25 becomes 250, 2500 becomes 250, and 100
        // to 1000 stay as they are.
        if (srev < 100)
            srev *= 10;
        else if (srev > 1000)
            srev /= 10;
        node.srev = srev;
        node.stR1 = comm.probeModel;

        tree.addScannedNode(address, node.stR1, node.srev);

        // With the dialog gone the node is still stored and in the tree; only the labels and list
        // are skipped.
        if (!self)
            continue;
        foundCountLabel->setText(QString::number(++found));
        nodeList->addItem(QStringLiteral("Node ") + nodeNumberText(address) + QStringLiteral(": Firmware: ") +
                         nodeFirmwareText(node.srev));
        nodeList->scrollToBottom();
    }
    commHost().networkTreeChanged();
    if (!self)
        return;
    progressBar->reset();
    // Accepting ends the modal run; the hide that follows returns the busy count.
    QDialog::accept();
}

void showNetworkScan(Program &program, QWidget *parent) {
    // The dialog lives only for the modal run and is freed when exec returns.
    auto window = std::make_unique<NetworkScanDialog>(program, parent);
    window->exec();
}

}  // namespace kln2
