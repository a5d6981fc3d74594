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

class MainWindow : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
        log.clear();
    }
};

TEST_F(MainWindow, TabsOfTheCommandBar) {
    CommandBar *bar = form->RibbonMenu();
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

TEST_F(MainWindow, CaptionsAndHintsNameTheDriveFamily) {
    struct Row {
        const char *button;
        const char *caption;
        const char *hint;
    };
    const Row rows[] = {
        {"dxBarButton11", "KLN2 Factory reset", "KLN2 Factory reset"},
        {"dxBarButton20", "Compare to KLN2", "Compare to KLN2"},
        {"dxBarButton21", "Compare file to KLN2", "Compare file to KLN2"},
        {"dxBarButton34", "Parameters (KLN2 memory)", "Parameters (KLN2 memory)"},
        {"dxBarLargeButton4", "KLN2 Version", "Select KLN2 Firmware Version"},
        {"dxBarLargeButton5", "Communication Setup", "Communication Setup"},
        {"dxBarLargeButton6", "&Read from KLN2", "Read all parameters from the KLN2"},
        {"dxBarLargeButton7", "&Write to KLN2", "Write all parameters to the KLN2"},
        {"SetTimeDateButton", "KLN2 set Time and Date", "KLN2 set Time and Date"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.button);
        QAction *a = form->command(QString::fromLatin1(row.button));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(row.caption));
        EXPECT_EQ(a->toolTip(), QString::fromLatin1(row.hint));
    }
}

// On the smallest screen the program is used on (1024 x 768) and at the window's first size,
// every tab of the command bar and every page shows its captions whole.
TEST_F(MainWindow, CaptionsShownWholeOnASmallScreen) {
    CommandBar *bar = form->RibbonMenu();
    bar->setTabVisible(form->TestMenuTab(), true);
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        form->resize(size);
        for (int page = 0; page < form->MainPageControl()->count(); ++page) {
            form->MainPageControl()->setCurrentIndex(page);
            for (int tab = 0; tab < bar->count(); ++tab) {
                if (!bar->isTabVisible(tab))
                    continue;
                bar->setCurrentIndex(tab);
                QApplication::processEvents();
                SCOPED_TRACE(testing::Message() << "page " << page << ", tab " << bar->tabText(tab).toStdString());
                EXPECT_EQ(cutCaptions(*form).join(QLatin1Char('\n')).toStdString(), std::string());
            }
        }
    }
}

TEST_F(MainWindow, KeypadAndAutoTuningButtonsAreHidden) {
    CommandBar *bar = form->RibbonMenu();
    bar->setCurrentIndex(bar->tabIndexOf(QStringLiteral("STARTUP AND DIAGNOSTICS")));
    struct Row {
        const char *command;
        bool shown;
    };
    for (const Row &row : {Row{"dbbStat_AutoTune", false}, Row{"dlbStat_Keyp", false}, Row{"TrendRecorder", true},
                           Row{"Diagnostics", true}}) {
        SCOPED_TRACE(row.command);
        QAction *a = form->command(QString::fromLatin1(row.command));
        int buttons = 0;
        for (QToolButton *b : bar->findChildren<QToolButton *>()) {
            if (b->defaultAction() != a)
                continue;
            ++buttons;
            EXPECT_EQ(b->isVisible(), row.shown);
        }
        EXPECT_EQ(buttons, 1);
    }
}

TEST_F(MainWindow, ViewCommandsSwitchPagesAndDisableTheCurrentOne) {
    struct Row {
        const char *command;
        int page;
    };
    const Row rows[] = {{"MemorySettings1", TMainForm::ParametersPageIndex},
                        {"VisualSetupBtn", TMainForm::VisualPageIndex},
                        {"btnHelpPanel", TMainForm::HelpPageIndex},
                        {"btnWelcome", TMainForm::WelcomePageIndex}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        form->command(QString::fromLatin1(row.command))->trigger();
        EXPECT_EQ(form->MainPageControl()->currentIndex(), row.page);
        for (const Row &other : rows)
            EXPECT_EQ(form->command(QString::fromLatin1(other.command))->isEnabled(), other.page != row.page) << other.command;
    }
}

TEST_F(MainWindow, WelcomeHotSpotsOpenTheirPages) {
    form->Welcome()->HotSpot(3)->click();
    EXPECT_EQ(form->MainPageControl()->currentIndex(), int(TMainForm::HelpPageIndex));
    form->Welcome()->HotSpot(2)->click();
    EXPECT_EQ(form->MainPageControl()->currentIndex(), int(TMainForm::ParametersPageIndex));
}

TEST_F(MainWindow, ShortcutsReachTheCommandsFromAnyTab) {
    struct Row {
        const char *command;
        const char *keys;
    };
    const Row rows[] = {{"ExitProgram", "Alt+X"},         {"VisualSetupBtn", "Ctrl+U"},  {"dxBarLargeButton6", "F5"},
                        {"dxBarLargeButton7", "F6"},       {"OpenButton", "Ctrl+O"},      {"Quick", "Alt+Q"},
                        {"dxBarButton20", "Alt+C"},        {"dxBarButton21", "Ctrl+Alt+C"}, {"search", "Alt+F"},
                        {"TrendRecorder", "Alt+T"},        {"MonitorPanel", "Alt+M"},     {"Diagnostics", "Alt+D"},
                        {"Contents1", "F1"},               {"dxBarButton34", "Ctrl+Alt+V"}};
    QSet<QString> seen;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.command);
        QAction *a = form->command(QString::fromLatin1(row.command));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(row.keys)));
        EXPECT_TRUE(form->actions().contains(a)) << "the shortcut works whichever tab is shown";
        EXPECT_FALSE(seen.contains(QString::fromLatin1(row.keys))) << "one command per key";
        seen.insert(QString::fromLatin1(row.keys));
    }
}

TEST_F(MainWindow, StatusBarPanels) {
    struct Row {
        const char *what;
        bool online;
        bool multiDrop;
        QString link;
    };
    const Row rows[] = {{"offline", false, false, QStringLiteral(" OFFLINE, SINGLE")},
                        {"online", true, false, QStringLiteral(" ONLINE, SINGLE")},
                        {"offline network", false, true, QStringLiteral(" OFFLINE, NETWORK")},
                        {"online network", true, true, QStringLiteral(" ONLINE, NETWORK")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        State().CommOnline = row.online;
        services.multiDrop = row.multiDrop;
        form->HEARTBEAT()->show();
        form->HEARTBEAT()->setLit(true);
        form->UpdateStatusBar();
        EXPECT_EQ(form->StatusPanel1()->text(), row.link);
        const bool dimmed = !row.online || row.multiDrop;
        EXPECT_EQ(form->HEARTBEAT()->isVisible(), !dimmed);
        EXPECT_EQ(form->HEARTBEAT()->isLit(), !dimmed);
    }
    const QString model = form->StatusPanel2()->text().mid(1);
    EXPECT_TRUE(form->StatusPanel2()->text().startsWith(QLatin1Char(' ')));
    EXPECT_EQ(form->StatusPanel2()->toolTip(), model + QStringLiteral(" (Click to change)"));
    EXPECT_TRUE(form->StatusPanel3()->text().startsWith(QStringLiteral(" Firmware: ")));
    EXPECT_FALSE(form->STATUSPANEL4()->isVisible());
    EXPECT_EQ(form->STATUSPANEL4()->text(), QStringLiteral("Update Available"));
}

TEST_F(MainWindow, AlarmAndTripLampsAreOnlyHidden) {
    form->ilrAlrm()->show();
    form->ilrAlrm()->setLit(true);
    form->ilrTrip()->show();
    form->ilrTrip()->setLit(true);
    State().CommOnline = false;
    form->UpdateStatusBar();
    EXPECT_FALSE(form->ilrAlrm()->isVisible());
    EXPECT_FALSE(form->ilrTrip()->isVisible());
    EXPECT_TRUE(form->ilrAlrm()->isLit());
    EXPECT_TRUE(form->ilrTrip()->isLit());
    EXPECT_EQ(form->HEARTBEAT()->toolTip(), QStringLiteral("Serial Heartbeat"));
    EXPECT_EQ(form->ilrAlrm()->toolTip(), QStringLiteral("Last Alarm"));
    EXPECT_EQ(form->ilrTrip()->toolTip(), QStringLiteral("Last Trip"));
}

TEST_F(MainWindow, NetworkToolbarOnlyOnAMultiDropLink) {
    EXPECT_FALSE(form->NetworkBar()->isVisible());
    EXPECT_EQ(form->Network()->currentText(), QStringLiteral("KLN2 Network"));

    form.reset();
    services.multiDrop = true;
    createAndShow();
    EXPECT_TRUE(form->NetworkBar()->isVisible());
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
        const auto positions = WelcomePage::HotSpotPositions(row.page);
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
    const auto expected = WelcomePage::HotSpotPositions(page.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page.HotSpot(i)->pos(), expected[static_cast<size_t>(i)]);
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
        EXPECT_EQ(FormatRibbonButtonText(&a, row.templ, {QStringLiteral("KLN2")}, row.hintOnly), row.result);
        EXPECT_EQ(a.text(), row.caption);
        EXPECT_EQ(a.toolTip(), row.hint);
    }
    EXPECT_FALSE(SetRibbonButtonText(nullptr, QStringLiteral("x"), false));
}

}  // namespace
}  // namespace kln2::test

namespace kln2::test {
namespace {

TEST_F(MainWindow, ShowsTheLinkStateTheDriveLinkReports) {
    DriveLink link;
    QAction *oln = form->command(QStringLiteral("OLN"));
    oln->setText(QStringLiteral("stale"));
    form->StatusPanel1()->setText(QStringLiteral("stale"));

    link.Close_Communications();

    EXPECT_EQ(oln->text(), QStringLiteral("&OFFLINE"));
    EXPECT_EQ(oln->toolTip(), QStringLiteral("Click here to go Online!"));
    EXPECT_EQ(form->StatusPanel1()->text(), QStringLiteral(" OFFLINE, SINGLE"));
}

}  // namespace
}  // namespace kln2::test
