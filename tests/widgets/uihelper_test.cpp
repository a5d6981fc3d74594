/*
 * Exercises the widget helpers: combo items that carry integer values and the lookups around them,
 * casts to the edit and combo classes, disabling a panel, nested controls and the current page of
 * a tab widget, text and visibility setters that act only on a change, a key filter, and the
 * normalizing of integer and IP-address edits. The combo tests share a fixture of three items.
 * Most helpers are also called with a null widget, where they must do nothing and return their
 * default, false, 0 or -1.
 */
#include "foundation/numbertext.h"
#include "foundation/textroutines.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kln2;

namespace {

// A combo box with the items "Off" (0), "On" (1) and "Auto" (7).
class ComboHelpers : public ::testing::Test {
protected:
    QComboBox m_box;
    // Values are stored with their items, so index and value differ for Auto: index 2 holds 7.
    void SetUp() override {
        addComboItem(&m_box, QStringLiteral("Off"), 0);
        addComboItem(&m_box, QStringLiteral("On"), 1);
        addComboItem(&m_box, QStringLiteral("Auto"), 7);
    }
};

TEST_F(ComboHelpers, ItemsCarryTheirValues) {
    ASSERT_EQ(m_box.count(), 3);
    EXPECT_EQ(m_box.itemText(2), QStringLiteral("Auto"));
    // comboObjectAt gives the raw stored value, while comboValueAt gives the value or the default
    // passed last, here -5.
    EXPECT_EQ(comboObjectAt(&m_box, 2), 7);
    EXPECT_EQ(comboValueAt(&m_box, 1, -5), 1);
    EXPECT_EQ(comboValueAt(&m_box, 0, -5), 0);
}

TEST_F(ComboHelpers, MinusOneIsNeverAdded) {
    // -1 marks "no value" for addComboItem, so neither call adds an item, and a null box is
    // skipped, leaving the count at three.
    addComboItem(&m_box, QStringLiteral("-"), -1);
    addComboItem(&m_box, QStringLiteral("-"), -1);
    addComboItem(nullptr, QStringLiteral("x"), 3);
    EXPECT_EQ(m_box.count(), 3);
}

TEST_F(ComboHelpers, IndexChecksAndDefaults) {
    struct Case {
        int index;
        bool valid;
        qint64 object;
        int value;
    };
    // Each row holds the index, whether it is in range, the raw stored value (0 outside the range)
    // and comboValueAt with default -5; INT_MAX is rejected like 3.
    const Case cases[] = {{-1, false, 0, -5}, {0, true, 0, 0}, {2, true, 7, 7}, {3, false, 0, -5}, {INT_MAX, false, 0, -5}};
    for (const Case &c : cases) {
        EXPECT_EQ(isComboIndexValid(&m_box, c.index), c.valid) << c.index;
        EXPECT_EQ(comboObjectAt(&m_box, c.index), c.object) << c.index;
        EXPECT_EQ(comboValueAt(&m_box, c.index, -5), c.value) << c.index;
    }
    // An empty box has no valid index and no selection, so its selected value falls back to the
    // default.
    QComboBox empty;
    EXPECT_FALSE(isComboIndexValid(&empty, 0));
    EXPECT_FALSE(isComboIndexValid(nullptr, 0));
    EXPECT_EQ(comboObjectAt(nullptr, 0), 0);
    EXPECT_EQ(comboValueAt(nullptr, 0, -5), -5);
    EXPECT_EQ(comboSelectedValue(nullptr, -5), -5);
    EXPECT_EQ(comboSelectedValue(&empty, -5), -5);
}

TEST_F(ComboHelpers, AnItemHoldingMinusOneReadsAsTheDefault) {
    // The "no value" item that the parameter binding adds directly.
    m_box.addItem(QStringLiteral("-"), -1);
    // QComboBox::addItem gets past addComboItem's rule against -1; the helpers then read that item
    // as the default (42), and comboIndexOfValue still does not find -1.
    ASSERT_TRUE(comboSelectIndex(&m_box, 3));
    EXPECT_EQ(comboSelectedValue(&m_box, 42), 42);
    EXPECT_EQ(comboValueAt(&m_box, 3, 42), 42);
    EXPECT_EQ(comboIndexOfValue(&m_box, -1), -1);
}

TEST_F(ComboHelpers, SelectionByIndex) {
    // An index of -1 means no selection, which reads as the default.
    m_box.setCurrentIndex(-1);
    EXPECT_EQ(comboSelectedValue(&m_box, -5), -5);
    EXPECT_TRUE(comboSelectIndex(&m_box, 2));
    EXPECT_EQ(comboSelectedValue(&m_box, -5), 7);
    EXPECT_FALSE(comboSelectIndex(&m_box, 3));  // equal to the count
    EXPECT_EQ(m_box.currentIndex(), 2);
    // A failed selection leaves the current index as it was, both past the end and at -1.
    EXPECT_FALSE(comboSelectIndex(&m_box, -1));
    EXPECT_EQ(m_box.currentIndex(), 2);
    EXPECT_FALSE(comboSelectIndex(nullptr, 0));
}

TEST_F(ComboHelpers, SelectionByValue) {
    EXPECT_EQ(comboIndexOfValue(&m_box, 7), 2);
    EXPECT_EQ(comboIndexOfValue(&m_box, 5), -1);
    EXPECT_EQ(comboIndexOfValue(&m_box, -1), -1);
    EXPECT_EQ(comboIndexOfValue(nullptr, 7), -1);
    // A second item holding 7 does not change the answer: the lookup returns the first match.
    addComboItem(&m_box, QStringLiteral("Auto again"), 7);
    EXPECT_EQ(comboIndexOfValue(&m_box, 7), 2);

    m_box.setCurrentIndex(0);
    EXPECT_TRUE(selectComboValue(&m_box, 7));
    EXPECT_EQ(m_box.currentIndex(), 2);
    EXPECT_FALSE(selectComboValue(&m_box, 99));
    EXPECT_EQ(m_box.currentIndex(), 2);
    EXPECT_FALSE(selectComboValue(nullptr, 7));

    // Items without a value (added by other code) carry 0 but are not found as -1.
    m_box.addItem(QStringLiteral("plain"));
    EXPECT_EQ(comboObjectAt(&m_box, m_box.count() - 1), 0);
    // Value 0 resolves to the first matching item, Off at index 0, not the plain item at the end.
    EXPECT_EQ(comboIndexOfValue(&m_box, 0), 0);
}

// Each cast returns the same pointer only for an object of its class, and null otherwise,
// including for null input.
TEST(Casts, OnlyMatchingClasses) {
    QComboBox combo;
    QLineEdit edit;
    QLabel label;
    EXPECT_EQ(asComboBox(&combo), &combo);
    EXPECT_EQ(asComboBox(&edit), nullptr);
    EXPECT_EQ(asComboBox(nullptr), nullptr);
    EXPECT_EQ(asEdit(&edit), &edit);
    EXPECT_EQ(asEdit(&label), nullptr);
    EXPECT_EQ(asEdit(nullptr), nullptr);
}

// A panel holding an edit, a button and a group box with a label and an edit inside.
struct Panel {
    // panel comes first because the other members are created with it as parent; the inner widgets
    // belong to the group, which lets the tests tell direct children from nested ones.
    QWidget panel;
    QLineEdit *edit = new QLineEdit(&panel);
    QPushButton *button = new QPushButton(&panel);
    QGroupBox *group = new QGroupBox(&panel);
    QLabel *innerLabel = new QLabel(group);
    QLineEdit *innerEdit = new QLineEdit(group);
};

// Qt sets WA_ForceDisabled only on a widget disabled itself, so this tells its own state apart
// from one inherited from a disabled parent, which isEnabled would not.
bool ownEnabled(const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

TEST(Enabling, DirectChildrenOnlyWithoutRecursion) {
    Panel p;
    // With the recursion flag false, the panel and its direct children are disabled while the
    // group's children keep their own state.
    setPanelDisabled(&p.panel, true, false);
    EXPECT_FALSE(ownEnabled(&p.panel));
    EXPECT_FALSE(ownEnabled(p.edit));
    EXPECT_FALSE(ownEnabled(p.button));
    EXPECT_FALSE(ownEnabled(p.group));
    EXPECT_TRUE(ownEnabled(p.innerLabel));
    EXPECT_TRUE(ownEnabled(p.innerEdit));
    // A disabled edit gets the application's disabled text colour in its active palette group.
    EXPECT_EQ(p.edit->palette().color(QPalette::Active, QPalette::Text),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));

    setPanelDisabled(&p.panel, false, false);
    EXPECT_TRUE(p.panel.isEnabled());
    EXPECT_TRUE(p.edit->isEnabled());
    EXPECT_TRUE(p.innerEdit->isEnabled());
    // Re-enabling sets the text colour to black rather than back to the application palette.
    EXPECT_EQ(p.edit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
}

TEST(Enabling, RecursionReachesNestedControls) {
    Panel p;
    // With recursion on, the widgets inside the group are disabled as well and get the same
    // disabled text colour.
    setControlsDisabled(&p.panel, true, true);
    EXPECT_FALSE(ownEnabled(p.group));
    EXPECT_FALSE(ownEnabled(p.innerLabel));
    EXPECT_FALSE(ownEnabled(p.innerEdit));
    EXPECT_EQ(p.innerEdit->palette().color(QPalette::Active, QPalette::Text),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    setControlsDisabled(&p.panel, false, true);
    EXPECT_TRUE(p.innerLabel->isEnabled());
    EXPECT_TRUE(p.innerEdit->isEnabled());
    setControlsDisabled(nullptr, true, true);
}

TEST(Enabling, AWindowOwnedByTheControlIsLeftAlone) {
    Panel p;
    QDialog dialog(&p.panel);
    // The dialog is a separate window parented to the panel; the recursion must leave it enabled.
    setControlsDisabled(&p.panel, true, true);
    EXPECT_TRUE(ownEnabled(&dialog));
}

TEST(Enabling, PageControlActsOnTheCurrentPage) {
    QTabWidget pages;
    auto *first = new QWidget;
    auto *second = new QWidget;
    auto *firstEdit = new QLineEdit(first);
    auto *secondEdit = new QLineEdit(second);
    pages.addTab(first, QStringLiteral("1"));
    pages.addTab(second, QStringLiteral("2"));
    pages.setCurrentIndex(1);
    // Only the tab widget, the current page (index 1) and its contents are disabled; the first
    // page keeps its own state.
    setPageControlDisabled(&pages, true, true);
    EXPECT_FALSE(ownEnabled(&pages));
    EXPECT_FALSE(ownEnabled(second));
    EXPECT_FALSE(ownEnabled(secondEdit));
    EXPECT_TRUE(ownEnabled(first));
    EXPECT_TRUE(ownEnabled(firstEdit));
    setPageControlDisabled(&pages, false, true);
    EXPECT_TRUE(secondEdit->isEnabled());
}

TEST(Enabling, PageControlWithoutPagesIsNotTouched) {
    QTabWidget pages;
    // A tab widget with no pages is left enabled.
    setPageControlDisabled(&pages, true, true);
    EXPECT_TRUE(ownEnabled(&pages));
    setPageControlDisabled(nullptr, true, true);
}

TEST(TextAndVisibility, TextIsSetOnlyWhenItDiffers) {
    QLineEdit edit;
    int changes = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    // textChanged counts real changes: an equal text emits nothing, while a change of case counts
    // as a change.
    setTextIfChanged(&edit, QStringLiteral("Online"));
    setTextIfChanged(&edit, QStringLiteral("Online"));
    EXPECT_EQ(changes, 1);
    setTextIfChanged(&edit, QStringLiteral("ONLINE"));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(edit.text(), QStringLiteral("ONLINE"));

    // Setting the same text again would move the cursor and drop the user's selection.
    edit.setSelection(1, 3);
    setTextIfChanged(&edit, QStringLiteral("ONLINE"));
    EXPECT_TRUE(edit.hasSelectedText());

    QLabel label;
    QPushButton button;
    QGroupBox group;
    QWidget window;
    // A label and a button take the text, a group box its title and a plain widget its window
    // title.
    setTextIfChanged(&label, QStringLiteral("a"));
    setTextIfChanged(&button, QStringLiteral("b"));
    setTextIfChanged(&group, QStringLiteral("c"));
    setTextIfChanged(&window, QStringLiteral("d"));
    setTextIfChanged(nullptr, QStringLiteral("e"));
    EXPECT_EQ(label.text(), QStringLiteral("a"));
    EXPECT_EQ(button.text(), QStringLiteral("b"));
    EXPECT_EQ(group.title(), QStringLiteral("c"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("d"));
}

TEST(TextAndVisibility, VisibilityFollowsTheWidgetsOwnFlag) {
    QWidget parent;
    auto *child = new QWidget(&parent);
    // The helper works on the widget's own hidden flag: isHidden follows it, while isVisible also
    // needs shown ancestors.
    setVisibleIfChanged(child, false);
    EXPECT_TRUE(child->isHidden());
    setVisibleIfChanged(child, true);
    EXPECT_FALSE(child->isHidden());
    // The parent is not shown, so the child is not visible, but it is not hidden either.
    EXPECT_FALSE(child->isVisible());
    setVisibleIfChanged(nullptr, true);
}

TEST(Keys, KeyFilterDropsKeysOutsideTheSet) {
    // Backspace is in the set, so it passes like the digits.
    const CharSet digits = makeCharSet(u"0123456789\b");
    struct Case {
        char16_t key;
        bool allowed;
    };
    const Case cases[] = {{u'5', true}, {u'\b', true}, {u'a', false}, {u'.', false}, {0x2713, false}, {0x135, false}};
    for (const Case &c : cases) {
        QChar key(c.key);
        // keyFilter returns whether the key is allowed and, when it is not, clears the key to
        // QChar(0) through its reference, as with characters above Latin-1.
        EXPECT_EQ(keyFilter(key, digits), c.allowed) << int(c.key);
        EXPECT_EQ(key, c.allowed ? QChar(c.key) : QChar(0)) << int(c.key);
    }
}

TEST(Edits, NormalizeIntEdit) {
    struct Case {
        const char *text;
        const char *expected;
    };
    // With default 7 and range 1..254, numbers are clamped ("300" to 254, "0" and "-5" to 1),
    // spaces are ignored, and empty or non-numeric text takes the default.
    const Case cases[] = {{" 300 ", "254"}, {"0", "1"}, {"abc", "7"}, {"", "7"}, {"12", "12"}, {"-5", "1"}};
    for (const Case &c : cases) {
        QLineEdit edit(QString::fromLatin1(c.text));
        normalizeIntEdit(&edit, 7, 1, 254, kInvariantForm);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.expected)) << c.text;
    }
    normalizeIntEdit(nullptr, 7, 1, 254, kInvariantForm);
}

TEST(Edits, NormalizeIpEdit) {
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"10.1.300", "10.1.255.0"},
        {"  192 . 168.1.7.9  ", "192.168.1.7"},
        {"   ", "127.0.0.1"},
        {"", "127.0.0.1"},
        {"a.b.c.d", "0.0.0.0"},
        {"1..3", "1.0.3.0"},
        {"-5.256.7.8", "0.255.7.8"},
        {"10", "10.0.0.0"},
        {"10.0.0.1.", "10.0.0.1"},
    };
    for (const Case &c : cases) {
        QLineEdit edit(QString::fromLatin1(c.text));
        normalizeIpEdit(&edit, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.expected)) << c.text;
    }
    normalizeIpEdit(nullptr, QStringLiteral("127.0.0.1"));
}

}  // namespace
