// The node tree window (picker and plain view), offscreen.

#include "comm/commstate.h"
#include "comm/networktree.h"
#include "commwindows/nodepicker.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace kln2 {
namespace {

// Starts from freshly initialised program and comm state, with two nodes preset as scanned, so
// that the tree window is tested without running a scan.
class NodeTreeWindow : public test::IsolatedTest {
protected:
    void SetUp() override {
        InitProgramState();
        InitCommState();
        auto &nodes = State().NetworkNodes;
        // As the tree texts below show, node 3 is a 4.01 KLN2-361 and node 12 is a 3.00 KLN2-18.
        nodes[3] = STAT_REC{true, 401, QStringLiteral("KLN2-361")};
        nodes[12] = STAT_REC{true, 300, QStringLiteral("KLN2-18")};
        State().NetworkScanned = true;
    }

    // Finds the item whose text matches exactly anywhere in the tree. It returns nullptr when
    // there is none, so callers can assert on it.
    QTreeWidgetItem *itemWithText(const QString &text) const {
        const auto found = window.NETWORK->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Clicks an item the way a user would, by pressing and releasing at its centre in viewport
    // coordinates. It scrolls first because visualItemRect gives no usable rectangle for an item
    // outside the view.
    void press(QTreeWidgetItem *item) {
        window.NETWORK->scrollToItem(item);
        const QRect box = window.NETWORK->visualItemRect(item);
        QTest::mousePress(window.NETWORK->viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseRelease(window.NETWORK->viewport(), Qt::LeftButton, {}, box.center());
    }

    TNwT window;
};

// In plain view mode the title reads "Network Tree" and the select button is hidden.
TEST_F(NodeTreeWindow, TreeShowsTheFoundNodesWithTheirFirmware) {
    CommStateData().NodePickerMode = false;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Network Tree");
    EXPECT_TRUE(window.SelectDrive->isHidden());
    ASSERT_EQ(window.NETWORK->topLevelItemCount(), 1);
    QTreeWidgetItem *root = window.NETWORK->topLevelItem(0);
    EXPECT_EQ(root->text(0), "KLN2 Network");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->data(0, kNetworkImageRole).toInt(), 10);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "003 : KLN2-361");
    EXPECT_EQ(root->child(1)->text(0), "012 : KLN2-18");
    // In this state each node has its firmware line as the only child.
    ASSERT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(root->child(0)->child(0)->text(0), "003: Firmware: 4.01");
    EXPECT_EQ(root->child(1)->child(0)->text(0), "012: Firmware: 3.00");
    window.hide();
}

// Under German the revision 401 is written with a decimal comma. The default locale is reset
// before the assertion, so that a failure cannot leave German in place for later tests.
TEST_F(NodeTreeWindow, FirmwareTextFollowsTheUsersLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    window.RebuildTree();
    QLocale::setDefault(QLocale::c());
    EXPECT_NE(itemWithText(QStringLiteral("003: Firmware: 4,01")), nullptr);
}

// The presses run in order: the node line picks 12, the root resets the pick to -1, and a firmware
// line picks the node it belongs to.
TEST_F(NodeTreeWindow, PickerTakesTheAddressOfTheNodeOrItsFirmwareLine) {
    CommStateData().NodePickerMode = true;
    window.show();
    EXPECT_FALSE(window.SelectDrive->isHidden());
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
        EXPECT_EQ(CommStateData().PickedNodeAddress, c.picked) << c.pressed;
    }
    window.hide();
}

TEST_F(NodeTreeWindow, SelectWithoutANodeInformsAndStaysOpen) {
    CommStateData().NodePickerMode = true;
    window.show();
    press(itemWithText(QStringLiteral("KLN2 Network")));
    // The Ok answer is queued before the prompt appears, so the information box does not block the
    // test.
    prompts().then(pbOk);
    window.SelectDriveClick();
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Please select Network node first!"});
    EXPECT_EQ(prompts().shown()[0].kind, PromptKind::Information);
    EXPECT_TRUE(window.isVisible());
    window.hide();
}

// The timer fires inside SelectNetworkNode's modal loop, where the window carries the picker
// title. Picker mode is still set after the call returns.
TEST_F(NodeTreeWindow, SelectNetworkNodeReturnsTheChosenNode) {
    QTimer::singleShot(0, &window, [this] {
        EXPECT_EQ(window.windowTitle(), "Select Network Node");
        press(itemWithText(QStringLiteral("012 : KLN2-18")));
        window.SelectDrive->click();
    });
    EXPECT_EQ(SelectNetworkNode(), 12);
    EXPECT_TRUE(CommStateData().NodePickerMode);
}

// Pressing the root after a node clears the pick, so closing returns -1 rather than 3.
TEST_F(NodeTreeWindow, ClosingThePickerChoosesNothing) {
    QTimer::singleShot(0, &window, [this] {
        press(itemWithText(QStringLiteral("003 : KLN2-361")));
        press(itemWithText(QStringLiteral("KLN2 Network")));
        window.CloseButton->click();
    });
    EXPECT_EQ(SelectNetworkNode(), -1);
}

// The address is read from the leading digits of either a node line or a child line, so both "254
// : " and "007: " parse. Text without a leading number, or empty text, gives -1.
TEST_F(NodeTreeWindow, NodeAddressOfText) {
    EXPECT_EQ(NodeAddressOfText(QStringLiteral("254 : KLN2-900")), 254);
    EXPECT_EQ(NodeAddressOfText(QStringLiteral("007: Parameters")), 7);
    EXPECT_EQ(NodeAddressOfText(QStringLiteral("KLN2 Network")), -1);
    EXPECT_EQ(NodeAddressOfText(QString()), -1);
}

}  // namespace
}  // namespace kln2
