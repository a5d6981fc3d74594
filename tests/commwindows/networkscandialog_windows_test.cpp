// The node tree window (picker and plain view), offscreen.

#include "comm/commstate.h"
#include "comm/networktree.h"
#include "commwindows/nodepickerdialog.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace kln2 {
namespace {

// Starts from initialised program and comm state with two nodes preset and marked as scanned, so
// that the picker dialog is tested without a scan.
class NodeTreeWindow : public test::IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        initCommState();
        auto &nodes = programState().networkNodes;
        // As the tree texts below show, node 3 is a 4.01 KLN2-361 and node 12 is a 3.00 KLN2-18.
        nodes[3] = NetworkNode{true, 401, QStringLiteral("KLN2-361")};
        nodes[12] = NetworkNode{true, 300, QStringLiteral("KLN2-18")};
        programState().networkScanned = true;
    }

    // Finds an item by exact text anywhere in the tree, or returns nullptr, so callers can assert
    // on it.
    QTreeWidgetItem *itemWithText(const QString &text) const {
        const auto found = m_window.networkTree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Clicks the item as a user would, by pressing and releasing at its centre in viewport
    // coordinates. It scrolls first so the item has a visible rectangle.
    void press(QTreeWidgetItem *item) {
        m_window.networkTree->scrollToItem(item);
        const QRect box = m_window.networkTree->visualItemRect(item);
        QTest::mousePress(m_window.networkTree->viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseRelease(m_window.networkTree->viewport(), Qt::LeftButton, {}, box.center());
    }

    test::TestProgram m_program;
    // Declared after m_program, so the dialog is built from an already constructed program.
    NodePickerDialog m_window{m_program};
};

// Plain view mode uses the "Network Tree" title and hides the select button.
TEST_F(NodeTreeWindow, TreeShowsTheFoundNodesWithTheirFirmware) {
    commStateData().nodePickerMode = false;
    m_window.show();
    EXPECT_EQ(m_window.windowTitle(), "Network Tree");
    EXPECT_TRUE(m_window.selectButton->isHidden());
    ASSERT_EQ(m_window.networkTree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = m_window.networkTree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "KLN2 Network");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->data(0, kNetworkImageRole).toInt(), 10);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "003 : KLN2-361");
    EXPECT_EQ(root->child(1)->text(0), "012 : KLN2-18");
    ASSERT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(root->child(0)->child(0)->text(0), "003: Firmware: 4.01");
    EXPECT_EQ(root->child(1)->child(0)->text(0), "012: Firmware: 3.00");
    m_window.hide();
}

// The default locale goes back to C before the assertion, so a failure cannot leave German active
// for later tests.
TEST_F(NodeTreeWindow, FirmwareTextFollowsTheUsersLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_window.rebuildTree();
    QLocale::setDefault(QLocale::c());
    EXPECT_NE(itemWithText(QStringLiteral("003: Firmware: 4,01")), nullptr);
}

// The presses run in sequence: the node line picks 12, the root resets the pick to -1, and the
// firmware line picks its node 3.
TEST_F(NodeTreeWindow, PickerTakesTheAddressOfTheNodeOrItsFirmwareLine) {
    commStateData().nodePickerMode = true;
    m_window.show();
    EXPECT_FALSE(m_window.selectButton->isHidden());
    struct Case {
        const char *pressed;
        int picked;
    } cases[] = {
        {"012 : KLN2-18", 12},
        {"KLN2 Network", -1},
        {"003: Firmware: 4.01", 3},
    };
    for (const auto &c : cases) {
        QTreeWidgetItem *item = itemWithText(QString::fromLatin1(c.pressed));
        ASSERT_NE(item, nullptr) << c.pressed;
        press(item);
        EXPECT_EQ(commStateData().pickedNodeAddress, c.picked) << c.pressed;
    }
    m_window.hide();
}

TEST_F(NodeTreeWindow, SelectWithoutANodeInformsAndStaysOpen) {
    commStateData().nodePickerMode = true;
    m_window.show();
    press(itemWithText(QStringLiteral("KLN2 Network")));
    // The Ok answer is queued first, so the information box does not block the call below.
    prompts().then(pbOk);
    m_window.selectNode();
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Please select Network node first!"});
    EXPECT_EQ(prompts().shown()[0].kind, PromptKind::Information);
    EXPECT_TRUE(m_window.isVisible());
    m_window.hide();
}

// The timer fires inside selectNetworkNode's modal loop, where the title is the picker's. Picker
// mode stays set after the call returns.
TEST_F(NodeTreeWindow, SelectNetworkNodeReturnsTheChosenNode) {
    QTimer::singleShot(0, &m_window, [this] {
        EXPECT_EQ(m_window.windowTitle(), "Select Network Node");
        press(itemWithText(QStringLiteral("012 : KLN2-18")));
        m_window.selectButton->click();
    });
    EXPECT_EQ(selectNetworkNode(), 12);
    EXPECT_TRUE(commStateData().nodePickerMode);
}

// Pressing the root after node 3 clears the pick, so closing yields -1.
TEST_F(NodeTreeWindow, ClosingThePickerChoosesNothing) {
    QTimer::singleShot(0, &m_window, [this] {
        press(itemWithText(QStringLiteral("003 : KLN2-361")));
        press(itemWithText(QStringLiteral("KLN2 Network")));
        m_window.closeButton->click();
    });
    EXPECT_EQ(selectNetworkNode(), -1);
}

// The address is read from the leading digits of a node line or a child line. A text with no
// leading number, or an empty text, gives -1.
TEST_F(NodeTreeWindow, NodeAddressOfText) {
    EXPECT_EQ(nodeAddressOfText(QStringLiteral("254 : KLN2-900")), 254);
    EXPECT_EQ(nodeAddressOfText(QStringLiteral("007: Parameters")), 7);
    EXPECT_EQ(nodeAddressOfText(QStringLiteral("KLN2 Network")), -1);
    EXPECT_EQ(nodeAddressOfText(QString()), -1);
}

}  // namespace
}  // namespace kln2
