/*
 * Tests the main window's command bar and what it leads to: shortcut keys, backstage and quick
 * access items, the visual setup's terminal buttons with their configuration window, the parameter
 * grid's search and views, the help window and the help pages on disk. Commands are checked in two
 * ways: some tests take the handlers off every QAction and count which one a key or item triggers;
 * others let the handlers run and script the modal windows they open through m_windows, each entry
 * naming a window title and an action that reads its controls and closes it. HelpCommands builds a
 * small help folder and points KLN2_SHARE_DIR at it before the window is created.
 */
#include "foundation/fixedpoint.h"
#include "mainformfixture.h"

#include "comm/drivelink.h"
#include "app/aboutpage.h"
#include "widgets/programinfo.h"
#include "app/commandbar.h"
#include "app/welcomepage.h"
#include "report/linklabel.h"
#include "parameters/parametergridfilter.h"
#include "parameters/parametergridmodel.h"
#include "parameters/parametergridpage.h"
#include "parameters/parametertreemodel.h"
#include "drive/terminalconfigurationdialog.h"
#include "drive/terminalinfo.h"
#include "parameters/parametereditor.h"
#include "parameters/searchdialog.h"
#include "drive/visualpage.h"
#include "comm/commhost.h"
#include "report/helpviewer.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

namespace kln2::test {
namespace {

// Receives the addresses the desktop would open in the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every address handed to open, in order; tests compare the whole list with the one expected.
    QList<QUrl> urls;
public slots:
    // The slot's name must match the method name passed to QDesktopServices::setUrlHandler.
    void open(const QUrl &url) { urls.append(url); }
};

// The window must be the active one, since key tests send shortcuts that only fire for the active
// window.
class CommandBarTest : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        m_log.clear();
    }

    // The parameter's slot in the selected control mode; 0 when the mode does not show it.
    static int slotOf(const QString &identifier) { return findParameterById(programState(), identifier); }

    // The ASSERT stops the test on an unknown identifier instead of writing into slot 0.
    static void setValue(const QString &identifier, FixedPoint value) {
        const int slot = slotOf(identifier);
        ASSERT_GT(slot, 0) << identifier.toStdString();
        setParameterValue(slot, programState().selectedControlMode, false, value);
    }

    // What the configuration window showed for one click on a terminal button.
    struct Shown {
        QString terminal;
        QString description;
        QString programmedFor;
        bool modify = false;
    };

    // `next` is the window that "Modify Setting" opens.
    Shown clickTerminal(const char *button, bool pressModify = false, ModalScript::Action next = {}) {
        // The script is queued before the click, because the configuration window is modal and the
        // click returns only after the script has closed it; shown is filled from inside the
        // script.
        Shown shown;
        m_windows.then(QStringLiteral("Configuration"), [&shown, pressModify](QDialog &d) {
            auto &w = static_cast<TerminalConfigurationDialog &>(d);
            shown.terminal = w.terminalLabel()->text();
            shown.description = w.descriptionLabel()->text();
            shown.programmedFor = w.programmedForLabel()->text();
            // isVisibleTo reads whether the button is shown within the window, whatever the
            // window's own visibility.
            shown.modify = w.modifyButton()->isVisibleTo(&w);
            (pressModify ? w.modifyButton() : w.closeButton())->click();
        });
        // Queued after the configuration entry, so it handles the editor that Modify Setting opens
        // second.
        if (next)
            m_windows.then(QStringLiteral("Parameter Overview"), next);
        QPushButton *b = m_form->visual()->button(QString::fromLatin1(button));
        // A missing button fails this check and leaves shown empty, so the caller's comparisons
        // fail too.
        EXPECT_NE(b, nullptr) << button;
        if (b)
            b->click();
        return shown;
    }
};

// Every key of the command map reaches its own command and no other, whichever tab is shown;
// the keys of hidden commands reach nothing.
TEST_F(CommandBarTest, EveryShortcutReachesItsCommand) {
    struct Row {
        const char *keys;
        const char *command;  // nullptr: nothing may run
    };
    // The last two keys belong to no visible command and must trigger nothing.
    const Row rows[] = {
        {"Ctrl+O", "OpenButton"},          {"F5", "ReadFromStarter"},     {"F6", "WriteToStarter"},
        {"Ctrl+U", "VisualSetupBtn"},      {"Alt+Q", "Quick"},              {"Alt+C", "CompareWithStarter"},
        {"Ctrl+Alt+C", "CompareFileWithStarter"},   {"Alt+F", "search"},             {"Alt+T", "TrendRecorder"},
        {"Alt+M", "MonitorPanel"},         {"Alt+D", "Diagnostics"},        {"F1", "Contents1"},
        {"Alt+X", "ExitProgram"},          {"Ctrl+Alt+V", "ReadStarterMemory"}, {"Alt+E", "btnSim"},
        {"Alt+U", "DriveSetupExamples"},   {"Alt+K", nullptr},              {"Alt+A", nullptr},
    };
    // The commands' own handlers are taken off: this is about which command a key reaches.
    QHash<QAction *, int> triggered;
    // Visible commands are enabled so a disabled state cannot hide which command a key reaches;
    // hidden ones keep their state, so their keys must reach nothing.
    for (QAction *a : m_form->commands()) {
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        if (a->isVisible())
            a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, m_form.get(), [&triggered, a] { ++triggered[a]; });
    }
    CommandBar *bar = m_form->ribbonMenu();
    // The same keys are tried on the home, EDIT and HELP tabs, since a shortcut must not depend on
    // the tab shown.
    for (int tab : {m_form->homeTab(), bar->tabIndexOf(QStringLiteral("EDIT")), bar->tabIndexOf(QStringLiteral("HELP"))}) {
        bar->setCurrentIndex(tab);
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.keys << " on tab " << bar->tabText(tab).toStdString());
            // Cleared per key, so reached lists only that key's commands; a key that triggered two
            // commands lists both and fails.
            triggered.clear();
            QTest::keySequence(m_form.get(), QKeySequence(QString::fromLatin1(row.keys)));
            QStringList reached;
            for (auto it = triggered.cbegin(); it != triggered.cend(); ++it)
                reached << it.key()->objectName();
            EXPECT_EQ(reached, row.command ? QStringList{QString::fromLatin1(row.command)} : QStringList{});
        }
    }
}

// Every item of the backstage ("FILE" and its Help tab) and of the quick access bar reaches its
// own command of the map, and no other.
TEST_F(CommandBarTest, BackstageAndQuickAccessItemsReachTheirCommands) {
    // The same handler swap as in EveryShortcutReachesItsCommand.
    QHash<QAction *, int> triggered;
    for (QAction *a : m_form->commands()) {
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        if (a->isVisible())
            a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, m_form.get(), [&triggered, a] { ++triggered[a]; });
    }
    const auto reached = [&triggered] {
        QStringList names;
        for (auto it = triggered.cbegin(); it != triggered.cend(); ++it)
            names << it.key()->objectName();
        return names;
    };
    auto *file = m_form->findChild<QToolButton *>(QStringLiteral("FileMenuButton"));
    ASSERT_NE(file, nullptr);
    // Matches the caption exactly, & of the mnemonic included; nullptr when no item carries it.
    const auto item = [](const QMenu *menu, const QString &caption) -> QAction * {
        for (QAction *a : menu->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    };

    struct Row {
        const char *menu;  // nullptr: the backstage itself
        const char *caption;
        const char *command;
    };
    const Row backstage[] = {
        {nullptr, "&New", "NewButton"},
        {nullptr, "&Open", "OpenButton"},
        {nullptr, "Open &Backup...", "LoadBackupfile1"},
        {nullptr, "&Save", "SaveButton"},
        {nullptr, "Save As...", "SaveAsButton"},
        {nullptr, "Project &Info", "ProjectInfoButton"},
        {nullptr, "&Print", "PrintButton"},
        {nullptr, "Properties", "Programsetup1"},
        {"Help", "Program Help", "Contents1"},
        {"Help", "Product Documentation", "btnHelpPanel"},
        {"Help", "Documentation", "btnHelpPanel"},
        {"Help", "Check for Update", "CheckforUpdates"},
        {nullptr, "About", "AboutButton"},
        {nullptr, "Exit", "ExitProgram"},
    };
    // Help rows first find the Help submenu by its caption; two of its items lead to the same
    // btnHelpPanel command.
    for (const Row &row : backstage) {
        SCOPED_TRACE(testing::Message() << (row.menu ? row.menu : "FILE") << " / " << row.caption);
        const QMenu *menu = file->menu();
        if (row.menu) {
            QAction *sub = item(menu, QString::fromLatin1(row.menu));
            ASSERT_TRUE(sub && sub->menu());
            menu = sub->menu();
        }
        QAction *a = item(menu, QString::fromLatin1(row.caption));
        ASSERT_NE(a, nullptr);
        // trigger() on a disabled action does nothing, so each item must be enabled for the
        // reached check to mean anything.
        EXPECT_TRUE(a->isEnabled());
        triggered.clear();
        a->trigger();
        EXPECT_EQ(reached(), QStringList{QString::fromLatin1(row.command)});
    }

    const struct {
        const char *caption;
        const char *command;
    } quickAccess[] = {{"&Open", "OpenButton"}, {"&Save", "SaveButton"}, {"Project &Info", "ProjectInfoButton"}};
    auto *bar = m_form->findChild<QWidget *>(QStringLiteral("QuickAccessBar"));
    ASSERT_NE(bar, nullptr);
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>();
    // Exactly three buttons, compared in the order findChildren returns them.
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(quickAccess[i].caption);
        EXPECT_TRUE(buttons[i]->isVisible());
        EXPECT_EQ(buttons[i]->defaultAction()->text(), QString::fromLatin1(quickAccess[i].caption));
        triggered.clear();
        // A click goes through the button's default action, so it must reach the command the
        // caption belongs to.
        buttons[i]->click();
        EXPECT_EQ(reached(), QStringList{QString::fromLatin1(quickAccess[i].command)});
    }
}

// What the backstage's own items do: the documents page by both its names, and the About tab with
// the program's name, version, the maker's address as a link label and the legal notice.
TEST_F(CommandBarTest, BackstageHelpAndAboutShowTheirPages) {
    auto *file = m_form->findChild<QToolButton *>(QStringLiteral("FileMenuButton"));
    ASSERT_NE(file, nullptr);
    auto *help = file->menu()->findChild<QMenu *>(QStringLiteral("BackstageHelp"));
    ASSERT_NE(help, nullptr);
    // Both documentation items must show the help page; btnWelcome moves away first, so each row
    // proves the move on its own.
    for (const char *name : {"BackstageProductDocumentation", "BackstageDocumentation"}) {
        SCOPED_TRACE(name);
        m_form->command(QStringLiteral("btnWelcome"))->trigger();
        QAction *a = nullptr;
        for (QAction *candidate : help->actions())
            if (candidate->objectName() == QLatin1String(name))
                a = candidate;
        ASSERT_NE(a, nullptr);
        a->trigger();
        EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::HelpPageIndex));
    }
    LinkLabel *web = m_form->webAddressLink();
    ASSERT_NE(web, nullptr);
    // The link's target is its own text, which must be an https address.
    EXPECT_EQ(web->url(), web->text());
    EXPECT_TRUE(web->text().startsWith(QStringLiteral("https://")));

    // The About script checks the labels and rejects the dialog; scriptDone then proves the window
    // was opened.
    m_windows.then(QStringLiteral("About"), [web](QDialog &d) {
        auto &about = static_cast<AboutPage &>(d);
        EXPECT_EQ(about.programNameLabel()->text(), QStringLiteral("KLN2 Series Dalto Software"));
        EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("1.2.0.3"));
        EXPECT_EQ(about.urlLink()->text(), web->text());
        EXPECT_EQ(about.urlLink()->url(), web->text());
        EXPECT_TRUE(about.urlLink()->font().underline());
        EXPECT_FALSE(about.noticeLabel()->text().isEmpty());
        d.reject();
    });
    m_form->command(QStringLiteral("AboutButton"))->trigger();
    EXPECT_TRUE(m_windows.scriptDone());

    // The welcome page's address is a link label too, naming the same address.
    LinkLabel *url = m_form->welcome()->url();
    // The welcome page names the same address, in the same underlined link style.
    EXPECT_EQ(url->text(), web->text());
    EXPECT_EQ(url->url(), web->text());
    EXPECT_TRUE(url->font().underline());
}

// The maker's web address under the backstage's Help goes to the browser, and the backstage menu
// closes with its Help menu, as after any of its commands.
TEST_F(CommandBarTest, TheBackstageWebAddressOpensAndTheMenuCloses) {
    UrlCatcher browser;
    // https addresses go to the catcher instead of a browser; the scope guard removes it even when
    // an ASSERT returns early.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
    auto *file = m_form->findChild<QToolButton *>(QStringLiteral("FileMenuButton"));
    ASSERT_NE(file, nullptr);
    QMenu *menu = file->menu();
    auto *help = menu->findChild<QMenu *>(QStringLiteral("BackstageHelp"));
    ASSERT_NE(help, nullptr);
    LinkLabel *web = m_form->webAddressLink();
    ASSERT_NE(web, nullptr);

    // The menu and its Help submenu are opened as a user opens them and must be on screen before
    // the click.
    menu->popup(file->mapToGlobal(QPoint(0, file->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(help->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    ASSERT_TRUE(web->isVisible());

    QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, web->rect().center());
    // The click must pass kMakerWebAddress once and close both menus.
    EXPECT_EQ(browser.urls, QList<QUrl>{QUrl(kMakerWebAddress)});
    EXPECT_FALSE(help->isVisible());
    EXPECT_FALSE(menu->isVisible());
}

// Commands shown but without a window yet stay disabled until wireCommand gives them a handler.
TEST_F(CommandBarTest, CommandsWaitingForTheirWindowsCannotBeUsed) {
    // Windows that are not part of this program build yet: shown, but never usable.
    for (const char *name : {"FactoryTest", "ReadFromStarter", "Preview_report"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_form->command(QString::fromLatin1(name))->isEnabled());
    }
    int ran = 0;
    // wireCommand connects the handler and enables the named command, returning it; an unknown
    // name gives nullptr.
    QAction *a = m_form->wireCommand(QStringLiteral("FactoryTest"), [&ran] { ++ran; });
    ASSERT_EQ(a, m_form->command(QStringLiteral("FactoryTest")));
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(m_form->wireCommand(QStringLiteral("NoSuchCommand"), [] {}), nullptr);
}

// A command's hint goes to the hint panel, not the status bar's message, which would hide the
// link, model and firmware panels.
TEST_F(CommandBarTest, HintsOfCommandsLeaveTheStatusPanelsInPlace) {
    CommandBar *bar = m_form->ribbonMenu();
    bar->setCurrentIndex(m_form->homeTab());
    QAction *read = m_form->command(QStringLiteral("ReadFromStarter"));
    QToolButton *button = nullptr;
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->defaultAction() == read && b->isVisible())
            button = b;
    ASSERT_NE(button, nullptr);

    // What the button does while the mouse rests on it.
    read->showStatusText(button);
    EXPECT_EQ(m_form->hintPanel()->text(), QStringLiteral("Read all parameters from the KLN2"));
    EXPECT_TRUE(m_form->statusBar()->currentMessage().isEmpty());
    for (QWidget *panel : std::initializer_list<QWidget *>{m_form->linkPanel(), m_form->modelPanel(), m_form->firmwarePanel()})
        EXPECT_TRUE(panel->isVisible()) << panel->objectName().toStdString();

    // And when it leaves.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(button, &leave);
    EXPECT_TRUE(m_form->hintPanel()->text().isEmpty());
    EXPECT_TRUE(m_form->linkPanel()->isVisible());
}

TEST_F(CommandBarTest, TerminalsShowWhatTheyAreProgrammedFor) {
    struct Row {
        const char *what;
        const char *identifier;  // nullptr: an "Info" terminal without a parameter
        FixedPoint value;
        const char *button;
        Shown expected;
    };
    // The two relay ratings differ only in Form-C or Form-A; lines are joined with \n.
    const QString formC = QStringLiteral("Programmable Relay Output Form-C\nRating: 240 VAC, 5 A and 1200 VA");
    const Row rows[] = {
        {"motor current has no name of its own", "F001", 30 * kFixedOne, "F001",
         {QStringLiteral("F01 Motor FLA"), QStringLiteral("Motor FLA"), QStringLiteral("F001 = 30 A."), true}},
        {"relay 1", "F060", 1 * kFixedOne, "R1",
         {QStringLiteral("Relay Output 1"), formC,
          QStringLiteral("F060 = Run / Stop (Changes on Start Command, resets on Stop)"), true}},
        {"relay 2", "F061", 2 * kFixedOne, "R2",
         {QStringLiteral("Relay Output 2"), formC, QStringLiteral("F061 = At Speed / Stop"), true}},
        {"relay 3 is form A", "F062", 5 * kFixedOne, "R3",
         {QStringLiteral("Relay Output 3"),
          QStringLiteral("Programmable Relay Output Form-A\nRating: 240 VAC, 5 A and 1200 VA"),
          QStringLiteral("F062 = Short SCR Trip"), true}},
        {"analog output off", "F108", 0, "AnalogOutput",
         {QStringLiteral("Analog Output (4-20mA)"), QStringLiteral("Analog Output\nRating: 4-20mA"),
          QStringLiteral("F108 = Off"), true}},
        {"analog output power", "F108", 9 * kFixedOne, "AnalogOutput",
         {QStringLiteral("Analog Output (4-20mA)"), QStringLiteral("Analog Output\nRating: 4-20mA"),
          QStringLiteral("F108 = Power"), true}},
        {"input power", nullptr, 0, "InputPower",
         {QStringLiteral("Input Power"), QStringLiteral("Connect three phase input power to R/L1, S/L2 and T/L3."),
          QStringLiteral("N/A"), false}},
        {"motor connection", nullptr, 0, "OutputPower",
         {QStringLiteral("AC Motor Connection"), QStringLiteral("Connect Motor to U/T1, V/T2 and W/T3."),
          QStringLiteral("N/A"), false}},
        {"triac", nullptr, 0, "ISO1",
         {QStringLiteral("Optically Isolated Triac Output"),
          QStringLiteral("Optically isolated Triac output is dedicated as a fault indicator.\n10 - 250 VAC/DC, 50 mA "
                         "(maximum)."),
          QStringLiteral("\"Any Trip\", duplicating the Relay setting #16"), false}},
    };
    m_form->command(QStringLiteral("VisualSetupBtn"))->trigger();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Info terminals have no parameter to set.
        if (row.identifier)
            setValue(QString::fromLatin1(row.identifier), row.value);
        const Shown shown = clickTerminal(row.button);
        EXPECT_EQ(shown.terminal, row.expected.terminal);
        EXPECT_EQ(shown.description, row.expected.description);
        EXPECT_EQ(shown.programmedFor, row.expected.programmedFor);
        EXPECT_EQ(shown.modify, row.expected.modify);
        // The summary must not depend on letter case: mid(4) drops the four-letter identifier, so
        // "F001 = 30 A." is checked as "f001" + " = 30 A.".
        if (row.identifier) {
            EXPECT_EQ(terminalParameterSummary(programState(), QString::fromLatin1(row.identifier).toLower()),
                      QString::fromLatin1(row.identifier).toLower() + row.expected.programmedFor.mid(4))
                << "the identifier's letter case does not matter";
        }
    }
    // Control power is checked apart by parts only: it names A1 and A2 and has exactly two line
    // breaks, so three lines.
    const Shown control = clickTerminal("ControlPower");
    EXPECT_EQ(control.terminal, QStringLiteral("Control Power"));
    EXPECT_TRUE(control.description.contains(QStringLiteral("A1 and A2")));
    EXPECT_EQ(control.description.count(QLatin1Char('\n')), 2);
}

// The second tooltip is read after leaving for the welcome page and opening the visual setup
// again, so it must follow the new value.
TEST_F(CommandBarTest, TerminalHintsFollowTheProgrammedValues) {
    setValue(QStringLiteral("F060"), 2 * kFixedOne);
    setValue(QStringLiteral("F001"), 41 * kFixedOne);
    m_form->command(QStringLiteral("VisualSetupBtn"))->trigger();
    EXPECT_EQ(m_form->visual()->button(QStringLiteral("R1"))->toolTip(), QStringLiteral("F060 = At Speed / Stop"));
    EXPECT_EQ(m_form->visual()->button(QStringLiteral("F001"))->toolTip(), QStringLiteral("F001 = 41 A."));

    setValue(QStringLiteral("F060"), 3 * kFixedOne);
    m_form->command(QStringLiteral("btnWelcome"))->trigger();
    m_form->command(QStringLiteral("VisualSetupBtn"))->trigger();
    EXPECT_EQ(m_form->visual()->button(QStringLiteral("R1"))->toolTip(), QStringLiteral("F060 = At Speed / End of Decel"));
}

// A terminal whose parameter the selected control mode does not show: nothing programmed, and
// "Modify Setting" finds no parameter.
TEST_F(CommandBarTest, TerminalWithoutAvailableParameter) {
    const int slot = slotOf(QStringLiteral("F108"));
    ASSERT_GT(slot, 0);
    // Hiding the parameter in the selected mode's column makes findParameterById give 0, which the
    // ASSERT confirms.
    parameterRecord(slot)->visibleM1[size_t(settingColumnOf(programState().selectedControlMode))] = false;
    ASSERT_EQ(findParameterById(programState(), QStringLiteral("F108")), 0);

    // Modify Setting on such a terminal must answer with this message instead of opening the
    // editor.
    prompts().then(pbOk, QStringLiteral("Error: Related parameter can't be found."));
    const Shown shown = clickTerminal("AnalogOutput", true);
    EXPECT_EQ(shown.programmedFor, QStringLiteral("N/A"));
    EXPECT_TRUE(shown.modify);
    EXPECT_TRUE(prompts().scriptDone());
}

// A separate link, program and editor serve as the group editor, so Modify Setting and the grid's
// double-click open the same window.
TEST_F(CommandBarTest, ModifySettingOpensTheEditorPageOfAGridDoubleClick) {
    DriveLink link;
    TestProgram program(link);
    ParameterEditor editor(program);
    m_form->setGroupEditor(&editor);
    struct Page {
        QStringList tabs;
        QStringList labels;
        QString labelStyle;
    };
    // Records the tab captions, every Lbl_ label as name=text and the last label's style sheet,
    // checks that the first tab is selected, then rejects.
    auto capture = [](Page &page) {
        return [&page](QDialog &d) {
            auto &w = static_cast<ParameterEditor &>(d);
            for (int i = 0; i < w.parameterTabs()->count(); ++i)
                page.tabs << w.parameterTabs()->tabText(i);
            for (QLabel *l : w.findChildren<QLabel *>())
                if (l->objectName().startsWith(QStringLiteral("Lbl_"))) {
                    page.labels << l->objectName() + QLatin1Char('=') + l->text();
                    page.labelStyle = l->styleSheet();
                }
            EXPECT_EQ(w.parameterTabs()->currentIndex(), 0);
            w.reject();
        };
    };

    for (const char *terminal : {"R2", "F001"}) {
        SCOPED_TRACE(terminal);
        Page fromTerminal;
        Page fromGrid;
        clickTerminal(terminal, true, capture(fromTerminal));

        // R2 is relay 2, programmed by F061; the motor current button shares the F001 name.
        const int slot = slotOf(terminal == QLatin1String("R2") ? QStringLiteral("F061") : QStringLiteral("F001"));
        ParameterGridPage *grid = m_form->parameters();
        m_form->command(QStringLiteral("MemorySettings1"))->trigger();
        // Root node 0 lists every parameter, so the slot has a row; mapFromSource gives an invalid
        // index when the filter hides it.
        grid->selectTreeNode(0);
        grid->onGroupNodeClicked();
        const int sourceRow = grid->gridModel()->rowOfSlot(slot);
        const QModelIndex cell = grid->gridFilter()->mapFromSource(grid->gridModel()->index(sourceRow, 0));
        ASSERT_TRUE(cell.isValid());
        m_windows.then(QStringLiteral("Parameter Overview"), capture(fromGrid));
        grid->onCellDoubleClicked(cell);

        EXPECT_FALSE(fromTerminal.tabs.isEmpty());
        EXPECT_EQ(fromTerminal.tabs, fromGrid.tabs);
        EXPECT_EQ(fromTerminal.labels, fromGrid.labels);
        EXPECT_EQ(fromTerminal.labelStyle, fromGrid.labelStyle);
        // The editor must show the label of the terminal's own parameter, e.g. "Lbl_12=" for slot
        // 12.
        EXPECT_TRUE(fromTerminal.labels.join(QString()).contains(QStringLiteral("Lbl_%1=").arg(slot)));
    }
    EXPECT_TRUE(m_windows.scriptDone());
    // Unset before the editor on the stack is destroyed.
    m_form->setGroupEditor(nullptr);
}

// Button Gn opens group node n-1 of the tree; tags 1, 4 and 6 are sampled, and the visual setup is
// opened again each time since a click leaves it.
TEST_F(CommandBarTest, GroupButtonsOpenTheirGroupsInTheParameterPage) {
    m_form->command(QStringLiteral("VisualSetupBtn"))->trigger();
    const ParameterTreeModel *tree = m_form->parameters()->treeModel();
    // Guards the tag - 1 index below.
    ASSERT_GE(tree->groupNodeIndex().size(), size_t(VisualPage::kGroupButtons));
    for (int tag : {1, 4, 6}) {
        SCOPED_TRACE(tag);
        m_form->command(QStringLiteral("VisualSetupBtn"))->trigger();
        QPushButton *g = m_form->visual()->button(QStringLiteral("G%1").arg(tag));
        ASSERT_TRUE(g && g->isVisible());
        const QModelIndex node = tree->node(tree->groupNodeIndex()[size_t(tag - 1)]);
        EXPECT_EQ(g->text(), node.data().toString());
        g->click();
        EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));
        EXPECT_EQ(m_form->parameters()->selectedStateIndex(), ParameterTreeModel::stateIndexOf(node));
    }
}

TEST_F(CommandBarTest, SearchFiltersTheGridAsASearchText) {
    ParameterGridPage *grid = m_form->parameters();
    programState().searchText = QStringLiteral("old");
    // Every parameter of the firmware, as the tree's root lists them.
    grid->selectTreeNode(0);
    grid->onGroupNodeClicked();
    const int everyParameter = grid->gridFilter()->rowCount();
    grid->selectTreeNode(1);
    grid->onGroupNodeClicked();
    const int allRows = grid->gridFilter()->rowCount();

    // Close changes nothing.
    m_windows.then(QStringLiteral("Parameter Search"), [](QDialog &d) {
        auto &w = static_cast<SearchDialog &>(d);
        EXPECT_EQ(w.searchBox()->currentText(), QStringLiteral("old"));
        w.searchBox()->setEditText(QStringLiteral("Relay"));
        w.closeButton()->click();
    });
    m_form->command(QStringLiteral("search"))->trigger();
    EXPECT_EQ(programState().searchText, QStringLiteral("old"));
    EXPECT_FALSE(m_form->searchDialog()->searchAccepted());
    EXPECT_TRUE(grid->searchEdit()->text().isEmpty());
    EXPECT_EQ(grid->gridFilter()->rowCount(), allRows);
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::WelcomePageIndex));

    // Enter typed as a user types it, into the window (the keys go wherever the window has its
    // focus): the box's text is searched for, the window closes and the grid shows the search.
    struct Row {
        const char *what;
        QString typed;  // replaces the selected text the window opens with
        QString text;
    };
    const Row rows[] = {
        {"a word", QStringLiteral("relay"), QStringLiteral("relay")},
        {"nothing", QString(), QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        programState().searchText = QStringLiteral("old");
        bool closedByEnter = false;
        m_windows.then(QStringLiteral("Parameter Search"), [&row, &closedByEnter](QDialog &d) {
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            QWindow *window = d.windowHandle();
            // The window opens with "old" selected, so Backspace alone empties it and any typed
            // letter replaces it.
            if (row.typed.isEmpty())
                QTest::keyClick(window, Qt::Key_Backspace);
            for (QChar c : row.typed)
                QTest::keyClick(window, c.toLatin1());
            // Enter must search and close the window in one keystroke; closedByEnter records that
            // the window was gone right after it.
            QTest::keyClick(window, Qt::Key_Return);
            closedByEnter = !d.isVisible();
        });
        m_form->command(QStringLiteral("search"))->trigger();
        EXPECT_TRUE(closedByEnter);
        EXPECT_EQ(programState().searchText, row.text);
        EXPECT_TRUE(m_form->searchDialog()->searchAccepted());
        EXPECT_EQ(m_form->parameters()->overviewMode(), 9);
        EXPECT_EQ(grid->searchEdit()->text(), row.text);
        EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));
        const int shown = grid->gridFilter()->rowCount();
        EXPECT_GT(shown, 0);
        if (row.text.isEmpty()) {
            // An empty search is no filter: every parameter is listed.
            EXPECT_EQ(shown, everyParameter) << "an empty search lists every parameter";
            continue;
        }
        EXPECT_LT(shown, everyParameter);
        // Each row shown must hold the text, in any letter case, in at least one column.
        for (int r = 0; r < shown; ++r) {
            const int slot = grid->slotAtViewRow(r);
            SCOPED_TRACE(parameterRecord(slot)->title.toStdString());
            bool found = false;
            for (int c = 0; c < grid->gridFilter()->columnCount(); ++c)
                found = found || grid->gridFilter()->index(r, c).data().toString().contains(row.text, Qt::CaseInsensitive);
            EXPECT_TRUE(found);
        }
    }
    // Three windows: the closed one and one per row.
    EXPECT_EQ(m_windows.shown().size(), 3);
}

TEST_F(CommandBarTest, ParametersLeadBackFromEveryOtherViewOfTheGrid) {
    ParameterGridPage *grid = m_form->parameters();
    QAction *parameters = m_form->command(QStringLiteral("MemorySettings1"));
    parameters->trigger();
    ASSERT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));
    // Parameters is disabled while the grid already shows the program memory.
    EXPECT_FALSE(parameters->isEnabled()) << "the program memory is what the page shows";

    struct Row {
        const char *what;
        std::function<void()> view;
    };
    const Row rows[] = {
        {"comparison with the starter",
         [grid] {
             grid->setOverviewMode(2);
             grid->showDriveSettingOverview();
             grid->updateParameterTable(grid->selectedStateIndex(), 1, false, 2);
         }},
        {"modified parameters", [this] { m_form->command(QStringLiteral("ModifiedParameters"))->trigger(); }},
        {"typed search", [grid] { grid->searchEdit()->setText(QStringLiteral("Relay")); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        row.view();
        EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::ParametersPageIndex));
        EXPECT_TRUE(parameters->isEnabled());
        // From each other view Parameters is usable again, returns to mode 0 with the starter
        // column hidden, and is disabled once more.
        parameters->trigger();
        EXPECT_EQ(m_form->parameters()->overviewMode(), 0);
        EXPECT_TRUE(grid->parameterGrid()->isColumnHidden(ParameterGridModel::DriveSetting));
        EXPECT_FALSE(parameters->isEnabled());
    }
}

// A search box that still shows a text while the grid is no longer filtered by it misleads.
TEST_F(CommandBarTest, SearchBoxEmptiesWhenTheGridLeavesTheSearch) {
    ParameterGridPage *grid = m_form->parameters();
    m_form->command(QStringLiteral("MemorySettings1"))->trigger();
    const int allRows = grid->gridFilter()->rowCount();
    struct Row {
        const char *what;
        std::function<void()> leave;
    };
    const Row rows[] = {
        {"program memory (as after Go! on a node)", [this] { m_form->showProgramMemory(); }},
        {"a group of the tree", [grid] {
             grid->selectTreeNode(2);
             grid->onGroupNodeClicked();
         }},
        {"modified parameters", [this] { m_form->command(QStringLiteral("ModifiedParameters"))->trigger(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the program memory with a typed search showing, then leaves it in
        // its own way.
        m_form->showProgramMemory();
        grid->searchEdit()->setText(QStringLiteral("Relay"));
        ASSERT_EQ(m_form->parameters()->overviewMode(), 9);
        ASSERT_LT(grid->gridFilter()->rowCount(), allRows);
        row.leave();
        EXPECT_NE(m_form->parameters()->overviewMode(), 9);
        EXPECT_TRUE(grid->searchEdit()->text().isEmpty());
    }
    // Leaving the box after typing keeps the search that is shown.
    m_form->showProgramMemory();
    grid->searchEdit()->setText(QStringLiteral("Relay"));
    // Finishing the edit is not leaving the search: text and mode stay.
    grid->onSearchEditFinished();
    EXPECT_EQ(grid->searchEdit()->text(), QStringLiteral("Relay"));
    EXPECT_EQ(m_form->parameters()->overviewMode(), 9);
}

// The stale hover shows on a real window system (run the test with QT_QPA_PLATFORM=xcb under
// Xvfb to see it fail without the mend); offscreen, Qt clears it by itself.
TEST_F(CommandBarTest, FileButtonIsNotLeftHighlightedWhenItsMenuCloses) {
    auto *file = m_form->findChild<QToolButton *>(QStringLiteral("FileMenuButton"));
    ASSERT_NE(file, nullptr);
    // The pointer is on the button when the menu opens and somewhere else when it closes.
    QCursor::setPos(file->mapToGlobal(file->rect().center()));
    // Set by hand: offscreen there is no real pointer to put the button under the mouse.
    file->setAttribute(Qt::WA_UnderMouse, true);
    // After 100 ms the pointer moves away and the menu closes; showMenu returns only once the menu
    // has closed, so the checks see the button afterwards.
    QTimer::singleShot(100, file, [file] {
        QCursor::setPos(file->window()->mapToGlobal(QPoint(600, 400)));
        file->menu()->close();
    });
    file->showMenu();
    QTest::qWait(50);
    EXPECT_FALSE(file->testAttribute(Qt::WA_UnderMouse));
    EXPECT_FALSE(file->isDown());
    EXPECT_FALSE(file->hasFocus());
}

// The help folder of a share folder made for the test; the main window finds it when created.
class HelpCommands : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        // The old value, and whether there was one, are kept so TearDown can restore or unset the
        // variable.
        m_had = qEnvironmentVariableIsSet("KLN2_SHARE_DIR");
        m_saved = qgetenv("KLN2_SHARE_DIR");
        const QString share = m_env.file(QStringLiteral("share"));
        const QString help = share + QStringLiteral("/help/KLN2_32");
        QDir().mkpath(help);
        // Each page's only text is "<topic> page", which shownPage reads back after trimming.
        for (const char *topic : {"contents", "Monitor_Panel", "Program_Setup"}) {
            QFile page(help + QLatin1Char('/') + QString::fromLatin1(topic) + QStringLiteral(".htm"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(QStringLiteral("<html><body><h1>%1 page</h1></body></html>").arg(QString::fromLatin1(topic)).toUtf8());
        }
        // Set before createAndShow, since the window looks for the folder when created.
        qputenv("KLN2_SHARE_DIR", share.toLocal8Bit());
        createAndShow();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    }
    void TearDown() override {
        // The help window is deleted before the fixture's TearDown.
        if (m_form && m_form->helpViewer()->window())
            delete m_form->helpViewer()->window();
        MainFormFixture::TearDown();
        if (m_had)
            qputenv("KLN2_SHARE_DIR", m_saved);
        else
            qunsetenv("KLN2_SHARE_DIR");
    }

    QString shownPage() const {
        const HelpWindow *w = m_form->helpViewer()->window();
        // Empty when no help window exists or it is hidden.
        return w && w->isVisible() ? w->browser()->toPlainText().trimmed() : QString();
    }

    bool m_had = false;
    QByteArray m_saved;
};

TEST_F(HelpCommands, HelpKeyAndWindowsOpenTheirTopics) {
    EXPECT_TRUE(m_form->command(QStringLiteral("Contents1"))->isEnabled());
    struct Row {
        const char *what;
        std::function<void()> ask;
        QString page;
    };
    // A topic given with an extension opens the .htm page of the same name.
    const Row rows[] = {
        {"program help key", [this] { QTest::keyClick(m_form.get(), Qt::Key_F1); }, QStringLiteral("contents page")},
        {"a window's topic", [] { commHost().getHelp(QStringLiteral("Monitor_Panel")); }, QStringLiteral("Monitor_Panel page")},
        {"topic with an extension", [] { commHost().getHelp(QStringLiteral("Program_Setup.hlp")); },
         QStringLiteral("Program_Setup page")},
        {"the help page's link", [this] { m_form->command(QStringLiteral("Contents1"))->trigger(); },
         QStringLiteral("contents page")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Hidden before each ask, so a page read afterwards can only have come from that ask.
        if (HelpWindow *w = m_form->helpViewer()->window())
            w->hide();
        row.ask();
        EXPECT_EQ(shownPage(), row.page);
    }
    // A topic without a page shows nothing and asks nothing.
    m_form->helpViewer()->window()->hide();
    commHost().getHelp(QStringLiteral("No_Such_Topic"));
    EXPECT_TRUE(shownPage().isEmpty());
}

// The help pages name buttons by the captions a user reads on them: "Test", not the "&Test" of
// the button's mnemonic.
TEST(HelpPages, ShowNoMnemonicMarks) {
    // Reads the help pages in the source tree, not the folder HelpCommands writes.
    const QDir pages(sourceDir() + QStringLiteral("/share/help/KLN2_32"));
    const QStringList files = pages.entryList({QStringLiteral("*.htm")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    // An & followed by a letter in the text as shown, after HTML entities are decoded.
    static const QRegularExpression mnemonic(QStringLiteral("&[A-Za-z]"));
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(pages.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QTextDocument page;
        page.setHtml(QString::fromUtf8(file.readAll()));
        const QString shown = page.toPlainText();
        const QRegularExpressionMatch found = mnemonic.match(shown);
        // Prints 50 characters from 20 before the match to show where it was.
        EXPECT_FALSE(found.hasMatch()) << shown.mid(qMax(0, int(found.capturedStart()) - 20), 50).toStdString();
    }
}

}  // namespace
}  // namespace kln2::test

#include "commandbar_test.moc"
