/*
 * Shows the nodes of the last network scan in a tree dialog that doubles as a modal node picker.
 * All its state goes through the Program it was built with: the node list comes from the program
 * state, and the picker mode and picked address sit in the program's CommState. selectNetworkNode
 * resets the pick, turns picker mode on and runs the registered dialog modally. Presses and
 * keyboard moves in the tree update the pick, and a press beside the items clears it. The Select
 * button accepts only while an address is held.
 */
#include "commwindows/nodepickerdialog.h"

#include "comm/commstate.h"
#include "comm/networktree.h"
#include "comm/program.h"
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
// Overwritten by every constructor, so the most recently built dialog is the one nodePickerDialog
// returns.
NodePickerDialog *g_nwT = nullptr;
}  // namespace

NodePickerDialog &nodePickerDialog() {
    if (!g_nwT)
        fatalProgramError(QStringLiteral("The network tree window does not exist."));
    return *g_nwT;
}

bool hasNodePickerDialog() { return g_nwT != nullptr; }

// Example: "012 : …" gives 12, and text whose first three characters do not form a number gives
// -1.
int nodeAddressOfText(const QString &text) {
    bool ok = false;
    const int address = text.left(3).toInt(&ok);
    return ok ? address : -1;
}

int selectNetworkNode() {
    // The window is fetched first, so a missing window is fatal before any CommState is touched.
    // Its program's CommState is the one that receives the pick.
    NodePickerDialog &window = nodePickerDialog();
    CommState &comm = window.program().comm();
    // Resetting here means the returned value can only come from a pick made during this showing.
    comm.pickedNodeAddress = -1;
    comm.nodePickerMode = true;
    window.setWindowTitle(QStringLiteral("Select Network Node"));
    showModal(window);
    return comm.pickedNodeAddress;
}

// The program reference is kept for the dialog's lifetime, and every later method reads the comm
// and node state through it.
NodePickerDialog::NodePickerDialog(Program &program, QWidget *parent) : QDialog(parent), m_program(program) {
    setWindowTitle(QStringLiteral("Network Tree"));
    setObjectName(QStringLiteral("NwT"));
    networkTree = new QTreeWidget(this);
    networkTree->setHeaderHidden(true);
    networkTree->setMinimumSize(300, 280);
    networkTree->viewport()->installEventFilter(this);
    selectButton = new QPushButton(QStringLiteral("&Select node"), this);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(selectButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(networkTree);
    layout->addLayout(buttons);

    connect(selectButton, &QPushButton::clicked, this, &NodePickerDialog::selectNode);
    connect(closeButton, &QPushButton::clicked, this, &NodePickerDialog::cancel);
    connect(networkTree, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) { pickFrom(item); });
    // Choosing with the keyboard picks the same way a click does.
    connect(networkTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { pickFrom(current); });
    g_nwT = this;
}

// Cleared only while the pointer still names this dialog, so an older instance going away keeps a
// newer registration.
NodePickerDialog::~NodePickerDialog() {
    if (g_nwT == this)
        g_nwT = nullptr;
}

// Outside picker mode the Select button is hidden and the title is reset, since selectNetworkNode
// sets its own title and leaves it.
void NodePickerDialog::showEvent(QShowEvent *event) {
    const bool picker = m_program.comm().nodePickerMode;
    selectButton->setVisible(picker);
    if (!picker)
        setWindowTitle(QStringLiteral("Network Tree"));
    rebuildTree();
    QDialog::showEvent(event);
}

void NodePickerDialog::rebuildTree() {
    // With signals blocked, neither clear() nor setCurrentItem(nullptr) calls pickFrom during the
    // rebuild.
    const QSignalBlocker quiet(networkTree);
    networkTree->clear();
    auto *root = new QTreeWidgetItem(networkTree, {QString(kNetworkRootText)});
    root->setIcon(0, networkTreeIcon(kNetworkRootImage));
    root->setData(0, kNetworkImageRole, kNetworkRootImage);
    const auto &nodes = m_program.state().networkNodes;
    // Addresses 1 through kMaxNetworkNodes are checked, and a zero nodeId marks an empty slot. The
    // firmware child repeats the node number at the start, so nodeAddressOfText reads the same
    // address from it.
    for (int address = 1; address <= kMaxNetworkNodes; ++address) {
        if (!nodes[address].nodeId)
            continue;
        const QString number = nodeNumberText(address);
        auto *node = new QTreeWidgetItem(root, {number + QStringLiteral(" : ") + nodes[address].stR1});
        node->setIcon(0, networkTreeIcon(kNetworkNodeImage));
        node->setData(0, kNetworkImageRole, kNetworkNodeImage);
        new QTreeWidgetItem(node, {number + QStringLiteral(": Firmware: ") + nodeFirmwareText(nodes[address].srev)});
    }
    root->setExpanded(true);
    // No item is current after a rebuild, so the first click or arrow key is always a change that
    // reaches pickFrom.
    networkTree->setCurrentItem(nullptr);
}

void NodePickerDialog::pickFrom(const QTreeWidgetItem *item) {
    CommState &comm = m_program.comm();
    if (!comm.nodePickerMode)
        return;
    // Dropped first, so the root line or a node line without " KLN2" leaves the pick at -1.
    comm.pickedNodeAddress = -1;
    if (!item)
        return;
    const QString text = item->text(0);
    if (text.contains(QStringLiteral(" KLN2"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral(": Firmware: "), Qt::CaseInsensitive))
        comm.pickedNodeAddress = nodeAddressOfText(text);
}

bool NodePickerDialog::eventFilter(QObject *watched, QEvent *event) {
    // A press beside every item takes the choice back, as a press on an item replaces it.
    if (watched == networkTree->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        CommState &comm = m_program.comm();
        if (!networkTree->itemAt(mouse->position().toPoint()) && comm.nodePickerMode)
            comm.pickedNodeAddress = -1;
    }
    // The press is passed on rather than consumed, so the tree still selects what was hit.
    return QDialog::eventFilter(watched, event);
}

void NodePickerDialog::selectNode() {
    if (m_program.comm().pickedNodeAddress < 0) {
        showMessage(PromptKind::Information, QStringLiteral("Please select Network node first!"));
        return;
    }
    // Accepting returns control to showModal in selectNetworkNode, which then reads
    // pickedNodeAddress.
    accept();
}

void NodePickerDialog::cancel() { reject(); }

}  // namespace kln2
