/*
 * Shows the nodes of the last network scan in a tree dialog that also works as a modal node
 * picker. The constructor registers the dialog as the instance NwT returns. SelectNetworkNode
 * clears PickedNodeAddress, switches on picker mode and runs the dialog modally. While it runs,
 * presses and keyboard moves write the address of the chosen line into CommStateData, and a press
 * on empty space clears it. The Select button closes the dialog only while an address is held.
 */
#include "commwindows/nodepicker.h"

#include "comm/commstate.h"
#include "comm/networktree.h"
#include "commwindows/networktreeicons.h"
#include "drivemodel/programstate.h"
#include "platform/fatal.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kln2 {

namespace {
// Each constructor overwrites it, so the instance built last is the one NwT returns.
TNwT *g_nwT = nullptr;
}  // namespace

TNwT &NwT() {
    if (!g_nwT)
        fatalProgramError(QStringLiteral("The network tree window does not exist."));
    return *g_nwT;
}

bool HasNwT() { return g_nwT != nullptr; }

// Example: a text starting "005" gives 5, and a text whose first three characters are not a number
// gives -1.
int NodeAddressOfText(const QString &text) {
    bool ok = false;
    const int address = text.left(3).toInt(&ok);
    return ok ? address : -1;
}

int SelectNetworkNode() {
    auto &comm = CommStateData();
    // The choice is cleared before showing, so only a pick made during this showing can be
    // returned.
    comm.PickedNodeAddress = -1;
    comm.NodePickerMode = true;
    TNwT &window = NwT();
    window.setWindowTitle(QStringLiteral("Select Network Node"));
    showModal(window);
    return comm.PickedNodeAddress;
}

TNwT::TNwT(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Network Tree"));
    setObjectName(QStringLiteral("NwT"));
    NETWORK = new QTreeWidget(this);
    NETWORK->setHeaderHidden(true);
    NETWORK->setMinimumSize(300, 280);
    NETWORK->viewport()->installEventFilter(this);
    SelectDrive = new QPushButton(QStringLiteral("&Select node"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SelectDrive);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NETWORK);
    layout->addLayout(buttons);

    connect(SelectDrive, &QPushButton::clicked, this, &TNwT::SelectDriveClick);
    connect(CloseButton, &QPushButton::clicked, this, &TNwT::CloseButtonClick);
    connect(NETWORK, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { pickFrom(item); });
    // Choosing with the keyboard picks the same way a click does.
    connect(NETWORK, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { pickFrom(current); });
    g_nwT = this;
}

// The pointer is cleared only while it still names this window, so destroying an older instance
// keeps a newer registration.
TNwT::~TNwT() {
    if (g_nwT == this)
        g_nwT = nullptr;
}

// The Select button appears only in picker mode. The plain title returns when the tree is shown
// just for viewing, because SelectNetworkNode leaves its own title behind.
void TNwT::showEvent(QShowEvent *event) {
    const bool picker = CommStateData().NodePickerMode;
    SelectDrive->setVisible(picker);
    if (!picker)
        setWindowTitle(QStringLiteral("Network Tree"));
    RebuildTree();
    QDialog::showEvent(event);
}

void TNwT::RebuildTree() {
    // Signals stay blocked while the tree is cleared and refilled, so neither the clearing nor the
    // final setCurrentItem(nullptr) reaches pickFrom.
    const QSignalBlocker quiet(NETWORK);
    NETWORK->clear();
    auto *root = new QTreeWidgetItem(NETWORK, {QString(kNetworkRootText)});
    root->setIcon(0, NetworkTreeIcon(kNetworkRootImage));
    root->setData(0, kNetworkImageRole, kNetworkRootImage);
    const auto &nodes = State().NetworkNodes;
    // Addresses run from 1 through kMaxNetworkNodes, and slots with a zero NODE_ID are skipped.
    // Each node also gets a firmware child whose text starts with the same number, so either line
    // yields the node's address.
    for (int address = 1; address <= kMaxNetworkNodes; ++address) {
        if (!nodes[address].NODE_ID)
            continue;
        const QString number = NodeNumberText(address);
        auto *node = new QTreeWidgetItem(root, {number + QStringLiteral(" : ") + nodes[address].STR1});
        node->setIcon(0, NetworkTreeIcon(kNetworkNodeImage));
        node->setData(0, kNetworkImageRole, kNetworkNodeImage);
        new QTreeWidgetItem(node, {number + QStringLiteral(": Firmware: ") + NodeFirmwareText(nodes[address].SREV)});
    }
    root->setExpanded(true);
    // With no current item, the first press or arrow key always changes the current item and so
    // reaches pickFrom.
    NETWORK->setCurrentItem(nullptr);
}

void TNwT::pickFrom(const QTreeWidgetItem *item) {
    if (!CommStateData().NodePickerMode)
        return;
    auto &comm = CommStateData();
    // The previous pick is dropped first, so a line that names no node (the root, or a node line
    // without " KLN2") leaves -1.
    comm.PickedNodeAddress = -1;
    if (!item)
        return;
    const QString text = item->text(0);
    if (text.contains(QStringLiteral(" KLN2"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral(": Firmware: "), Qt::CaseInsensitive))
        comm.PickedNodeAddress = NodeAddressOfText(text);
}

bool TNwT::eventFilter(QObject *watched, QEvent *event) {
    // A press beside every item takes the choice back, as a press on an item replaces it.
    if (watched == NETWORK->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!NETWORK->itemAt(mouse->position().toPoint()) && CommStateData().NodePickerMode)
            CommStateData().PickedNodeAddress = -1;
    }
    return QDialog::eventFilter(watched, event);
}

void TNwT::SelectDriveClick() {
    if (CommStateData().PickedNodeAddress < 0) {
        showMessage(PromptKind::Information, QStringLiteral("Please select Network node first!"));
        return;
    }
    // Accepting ends showModal in SelectNetworkNode, which then returns the held address.
    accept();
}

void TNwT::CloseButtonClick() { reject(); }

}  // namespace kln2
