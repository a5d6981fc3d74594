/*
 * Tests the main window that MainFormFixture builds: the tabs of its command bar, command
 * captions, hints and shortcuts, page switching, the status bar panels and lamps, and the network
 * toolbar. It also has stand-alone tests of the welcome page's hot spot placement and of the
 * ribbon caption templates. MainWindowTest creates and shows the window in SetUp, then clears the
 * fixture's log. Most checks work the same way: the test sets shared state
 * (programState().commOnline, the services' multiDrop flag, a DriveLink's state), calls the
 * window's own update, and reads the result through the window's accessors. The lookups go by
 * command name (command("...")) or by page index.
 */
#include "mainformfixture.h"
#include "support/cutcaptions.h"

#include "app/commandbar.h"
#include "app/ribbontext.h"
#include "app/statuspanel.h"
#include "app/welcomepage.h"
#include "comm/drivelink.h"
#include "widgets/ledindicator.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace kln2::test {
namespace {

class MainWindowTest : public MainFormFixture {
protected:
    // Clearing the log after createAndShow drops the entries for the windows and questions of
    // start-up, so a test's log holds only what the test itself caused.
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
        m_log.clear();
    }
};

// All six tabs exist, but Preferences and TEST are hidden right after start-up, so the two lists
// are compared separately.
TEST_F(MainWindowTest, TabsOfTheCommandBar) {
    CommandBar *bar = m_form->ribbonMenu();
    QStringList titles;
    QStringList shown;
    for (int i = 0; i < bar->count(); ++i) {
        titles << bar->tabText(i);
        if (bar->isTabVisible(i))
            shown << bar->tabText(i);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("HOME"), QStringLiteral("EDIT"), QStringLiteral("STARTUP AND DIAGNOSTICS"),
                                   QStringLiteral("Preferences"), QStringLiteral("TEST"), QStringLiteral("HELP")}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("HOME"), QStringLiteral("EDIT"), QStringLiteral("STARTUP AND DIAGNOSTICS"),
                                  QStringLiteral("HELP")}));
}

// Each row names a command and gives its caption and tooltip. Most rows use the same text for
// both; SelectStarterVersion, ReadFromStarter and WriteToStarter have a longer hint, and the & in
// a caption marks its mnemonic.
TEST_F(MainWindowTest, CaptionsAndHintsNameTheDriveFamily) {
    struct Row {
        const char *button;
        const char *caption;
        const char *hint;
    };
    const Row rows[] = {
        {"FactoryResetStarter", "KLN2 Factory reset", "KLN2 Factory reset"},
        {"CompareWithStarter", "Compare to KLN2", "Compare to KLN2"},
        {"CompareFileWithStarter", "Compare file to KLN2", "Compare file to KLN2"},
        {"ReadStarterMemory", "Parameters (KLN2 memory)", "Parameters (KLN2 memory)"},
        {"SelectStarterVersion", "KLN2 Version", "Select KLN2 Firmware Version"},
        {"CommunicationSetup", "Communication Setup", "Communication Setup"},
        {"ReadFromStarter", "&Read from KLN2", "Read all parameters from the KLN2"},
        {"WriteToStarter", "&Write to KLN2", "Write all parameters to the KLN2"},
        {"SetTimeDateButton", "KLN2 set Time and Date", "KLN2 set Time and Date"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.button);
        QAction *a = m_form->command(QString::fromLatin1(row.button));
        // ASSERT_NE leaves the whole test, not just this row, so a missing command ends the check
        // at the first row that lacks one.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(row.hint));
    }
}

// On the smallest screen the program is used on (1024 x 768) and at the window's first size,
// every tab of the command bar and every page shows its captions whole.
TEST_F(MainWindowTest, CaptionsShownWholeOnASmallScreen) {
    CommandBar *bar = m_form->ribbonMenu();
    // The TEST tab is hidden at start-up, so it is made visible here to have its captions checked
    // as well.
    bar->setTabVisible(m_form->testMenuTab(), true);
    // Both sizes are checked on every page with every visible tab, so each page/tab pair is laid
    // out twice.
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        m_form->resize(size);
        for (int page = 0; page < m_form->mainPageControl()->count(); ++page) {
            m_form->mainPageControl()->setCurrentIndex(page);
            for (int tab = 0; tab < bar->count(); ++tab) {
                if (!bar->isTabVisible(tab))
                    continue;
                bar->setCurrentIndex(tab);
                // Processing events lets the new size, page and tab settle into their layout
                // before cutCaptions measures them.
                QApplication::processEvents();
                SCOPED_TRACE(testing::Message() << "page " << page << ", tab " << bar->tabText(tab).toStdString());
                // Comparing the joined list with an empty string makes a failure print every cut
                // caption, not just a count.
                EXPECT_EQ(cutCaptions(*m_form).join(QLatin1Char('\n')).toStdString(), std::string());
            }
        }
    }
}

TEST_F(MainWindowTest, KeypadAndAutoTuningButtonsAreHidden) {
    CommandBar *bar = m_form->ribbonMenu();
    // Showing the STARTUP AND DIAGNOSTICS tab first matters, because isVisible is false for any
    // button on a hidden tab whatever its own state.
    bar->setCurrentIndex(bar->tabIndexOf(QStringLiteral("STARTUP AND DIAGNOSTICS")));
    struct Row {
        const char *command;
        bool shown;
    };
    for (const Row &row : {Row{"dbbStat_AutoTune", false}, Row{"dlbStat_Keyp", false}, Row{"TrendRecorder", true},
                           Row{"Diagnostics", true}}) {
        SCOPED_TRACE(row.command);
        QAction *a = m_form->command(QString::fromLatin1(row.command));
        int buttons = 0;
        // Buttons are matched by their default action, so the count below also catches a command
        // that has no button or has two of them.
        for (QToolButton *b : bar->findChildren<QToolButton *>()) {
            if (b->defaultAction() != a)
                continue;
            ++buttons;
            EXPECT_EQ(b->isVisible(), row.shown);
        }
        EXPECT_EQ(buttons, 1);
    }
}

// After each view command is triggered, exactly that command is disabled and the other three are
// enabled. The rows are walked in order, so each step re-enables the command of the page that was
// left.
TEST_F(MainWindowTest, ViewCommandsSwitchPagesAndDisableTheCurrentOne) {
    struct Row {
        const char *command;
        int page;
    };
    const Row rows[] = {{"MemorySettings1", MainWindow::ParametersPageIndex},
                        {"VisualSetupBtn", MainWindow::VisualPageIndex},
                        {"btnHelpPanel", MainWindow::HelpPageIndex},
                        {"btnWelcome", MainWindow::WelcomePageIndex}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        m_form->command(QString::fromLatin1(row.command))->trigger();
        EXPECT_EQ(m_form->mainPageControl()->currentIndex(), row.page);
        for (const Row &other : rows)
            EXPECT_EQ(m_form->command(QString::fromLatin1(other.command))->isEnabled(), other.page != row.page) << other.command;
    }
}

TEST_F(MainWindowTest, WelcomeHotSpotsOpenTheirPages) {
    // Hot spot 3 opens the help page and hot spot 2 opens the parameters page.
    m_form->welcome()->hotSpot(3)->click();
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::HelpPageIndex));
    m_form->welcome()->hotSpot(2)->click();
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));
}

TEST_F(MainWindowTest, ShortcutsReachTheCommandsFromAnyTab) {
    struct Row {
        const char *command;
        const char *keys;
    };
    // Each key sequence is compared through QKeySequence, so "Ctrl+Alt+C" matches however the
    // action stores its modifiers.
    const Row rows[] = {{"ExitProgram", "Alt+X"},         {"VisualSetupBtn", "Ctrl+U"},  {"ReadFromStarter", "F5"},
                        {"WriteToStarter", "F6"},       {"OpenButton", "Ctrl+O"},      {"Quick", "Alt+Q"},
                        {"CompareWithStarter", "Alt+C"},        {"CompareFileWithStarter", "Ctrl+Alt+C"}, {"search", "Alt+F"},
                        {"TrendRecorder", "Alt+T"},        {"MonitorPanel", "Alt+M"},     {"Diagnostics", "Alt+D"},
                        {"Contents1", "F1"},               {"ReadStarterMemory", "Ctrl+Alt+V"}};
    QSet<QString> seen;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        QAction *a = m_form->command(QString::fromLatin1(row.command));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(row.keys)));
        // The action must sit in the main window's own action list rather than only on a tab's
        // button, so the shortcut fires whichever tab is current.
        EXPECT_TRUE(m_form->actions().contains(a)) << "the shortcut works whichever tab is shown";
        // The seen set spans all rows, so the check fails when any two rows share a key sequence.
        EXPECT_FALSE(seen.contains(QString::fromLatin1(row.keys))) << "one command per key";
        seen.insert(QString::fromLatin1(row.keys));
    }
}

TEST_F(MainWindowTest, StatusBarPanels) {
    struct Row {
        const char *what;
        bool online;
        bool multiDrop;
        QString link;
    };
    // The four link states: the panel text always starts with a blank, then shows ONLINE or
    // OFFLINE followed by SINGLE or NETWORK.
    const Row rows[] = {{"offline", false, false, QStringLiteral(" OFFLINE, SINGLE")},
                        {"online", true, false, QStringLiteral(" ONLINE, SINGLE")},
                        {"offline network", false, true, QStringLiteral(" OFFLINE, NETWORK")},
                        {"online network", true, true, QStringLiteral(" ONLINE, NETWORK")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        programState().commOnline = row.online;
        m_services.multiDrop = row.multiDrop;
        // The lamp is shown and lit again before every row, so what is checked comes from this
        // row's updateStatusBar and not from the row before.
        m_form->heartbeatLed()->show();
        m_form->heartbeatLed()->setLit(true);
        m_form->updateStatusBar();
        EXPECT_EQ(m_form->linkPanel()->text(), row.link);
        // The heartbeat lamp is hidden and dark when offline or on a multi-drop link. For example,
        // "online network" gives dimmed = true, so the lamp must be neither visible nor lit.
        const bool dimmed = !row.online || row.multiDrop;
        EXPECT_EQ(m_form->heartbeatLed()->isVisible(), !dimmed);
        EXPECT_EQ(m_form->heartbeatLed()->isLit(), !dimmed);
    }
    // The model panel's text starts with a blank. Its tooltip is that text without the blank,
    // followed by " (Click to change)".
    const QString model = m_form->modelPanel()->text().mid(1);
    EXPECT_TRUE(m_form->modelPanel()->text().startsWith(QLatin1Char(' ')));
    EXPECT_EQ(m_form->modelPanel()->toolTip(), model + QStringLiteral(" (Click to change)"));
    EXPECT_TRUE(m_form->firmwarePanel()->text().startsWith(QStringLiteral(" Firmware: ")));
    // The update panel is hidden at start-up but already carries its caption.
    EXPECT_FALSE(m_form->updatePanel()->isVisible());
    EXPECT_EQ(m_form->updatePanel()->text(), QStringLiteral("Update Available"));
}

// Going offline hides the alarm and trip lamps but leaves them lit, unlike the heartbeat lamp,
// which is also put out.
TEST_F(MainWindowTest, AlarmAndTripLampsAreOnlyHidden) {
    m_form->alarmLed()->show();
    m_form->alarmLed()->setLit(true);
    m_form->tripLed()->show();
    m_form->tripLed()->setLit(true);
    programState().commOnline = false;
    m_form->updateStatusBar();
    EXPECT_FALSE(m_form->alarmLed()->isVisible());
    EXPECT_FALSE(m_form->tripLed()->isVisible());
    EXPECT_TRUE(m_form->alarmLed()->isLit());
    EXPECT_TRUE(m_form->tripLed()->isLit());
    EXPECT_EQ(m_form->heartbeatLed()->toolTip(), QStringLiteral("Serial Heartbeat"));
    EXPECT_EQ(m_form->alarmLed()->toolTip(), QStringLiteral("Last Alarm"));
    EXPECT_EQ(m_form->tripLed()->toolTip(), QStringLiteral("Last Trip"));
}

TEST_F(MainWindowTest, NetworkToolbarOnlyOnAMultiDropLink) {
    EXPECT_FALSE(m_form->networkBar()->isVisible());
    EXPECT_EQ(m_form->network()->currentText(), QStringLiteral("KLN2 Network"));

    // The first window is destroyed before the flag is set and a new window is built, so the
    // toolbar is checked on a window created with multiDrop already true.
    m_form.reset();
    m_services.multiDrop = true;
    createAndShow();
    EXPECT_TRUE(m_form->networkBar()->isVisible());
}

TEST(WelcomeHotSpots, PositionsRoundHalvesToEven) {
    struct Row {
        QSize page;
        int left;
        std::array<int, 4> tops;
    };
    const Row rows[] = {
        {{1000, 590}, 669, {177, 233, 286, 346}},
        {{1001, 591}, 670, {178, 234, 286, 346}},  // 669.5, 177.5, 233.5, 286.5, 346.5
        {{1003, 593}, 670, {178, 234, 288, 348}},  // 670.5, 178.5, 234.5, 287.5, 347.5
        {{1600, 900}, 969, {332, 388, 441, 501}},
        {{800, 400}, 569, {82, 138, 191, 251}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.page.width() << "x" << row.page.height());
        const auto positions = WelcomePage::hotSpotPositions(row.page);
        // All four hot spots share one left edge and differ only in their tops.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(positions[i].x(), row.left);
            EXPECT_EQ(positions[i].y(), row.tops[i]);
        }
    }
}

TEST(WelcomeHotSpots, FollowTheResize) {
    WelcomePage page;
    page.resize(1201, 700);
    page.show();
    // The expected places come from the page's actual size after resize and show, so this checks
    // that the hot spots are moved to match that size.
    const auto expected = WelcomePage::hotSpotPositions(page.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.hotSpot(i)->pos(), expected[static_cast<size_t>(i)]);
}

TEST(RibbonText, Templates) {
    QAction a(QStringLiteral("old"));
    a.setToolTip(QStringLiteral("old hint"));
    struct Row {
        const char *what;
        QString templ;
        bool hintOnly;
        bool result;
        QString caption;
        QString hint;
    };
    // The rows run in order on one action, so a row that changes nothing leaves the previous row's
    // texts. "Hint only" keeps the caption "Communication Setup" and sets only the tooltip.
    // "Blanks" returns false and keeps both texts. %p1% and %P1% both take the first value, while
    // %p2%, which has no value, is left as written.
    const Row rows[] = {
        {"placeholder", QStringLiteral("Compare to %p1%"), false, true, QStringLiteral("Compare to KLN2"),
         QStringLiteral("Compare to KLN2")},
        {"capital P", QStringLiteral("%P1% Version"), false, true, QStringLiteral("KLN2 Version"), QStringLiteral("KLN2 Version")},
        {"no placeholder", QStringLiteral("Communication Setup"), false, true, QStringLiteral("Communication Setup"),
         QStringLiteral("Communication Setup")},
        {"hint only", QStringLiteral("Select %p1% Firmware Version"), true, true, QStringLiteral("Communication Setup"),
         QStringLiteral("Select KLN2 Firmware Version")},
        {"blanks", QStringLiteral("   "), false, false, QStringLiteral("Communication Setup"),
         QStringLiteral("Select KLN2 Firmware Version")},
        {"trimmed", QStringLiteral("  %p1% Factory reset "), false, true, QStringLiteral("KLN2 Factory reset"),
         QStringLiteral("KLN2 Factory reset")},
        {"second value stays", QStringLiteral("%p1% and %p2%"), false, true, QStringLiteral("KLN2 and %p2%"),
         QStringLiteral("KLN2 and %p2%")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(formatRibbonButtonText(&a, row.templ, {QStringLiteral("KLN2")}, row.hintOnly), row.result);
        EXPECT_EQ(a.text(), row.caption);
        EXPECT_EQ(a.toolTip(), row.hint);
    }
    // A null action gives false from setRibbonButtonText.
    EXPECT_FALSE(setRibbonButtonText(nullptr, QStringLiteral("x"), false));
}

}  // namespace
}  // namespace kln2::test

namespace kln2::test {
namespace {

// The window's texts are made stale first, so the expected texts can only come from closing a
// separately constructed DriveLink, which the test expects the window to show.
TEST_F(MainWindowTest, ShowsTheLinkStateTheDriveLinkReports) {
    DriveLink link;
    QAction *oln = m_form->command(QStringLiteral("OLN"));
    oln->setText(QStringLiteral("stale"));
    m_form->linkPanel()->setText(QStringLiteral("stale"));

    link.closeCommunications();

    EXPECT_EQ(oln->text(), QStringLiteral("&OFFLINE"));
    EXPECT_EQ(oln->toolTip(), QStringLiteral("Click here to go Online!"));
    EXPECT_EQ(m_form->linkPanel()->text(), QStringLiteral(" OFFLINE, SINGLE"));
}

}  // namespace
}  // namespace kln2::test
