// Reading the starter's set into the program memory: adopting the starter's firmware and model,
// the question about unsaved work, the values in the program column and the grid, the
// drive-memory view, and the "Go!" command of a multi-drop network.

#include "drivecommandsfixture.h"

#include "comm/networktree.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QTreeWidget>

namespace kln2::test {
namespace {

// Prompt texts the read commands ask, matched exactly by the strict prompt script.
const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");
const QString kUnableToCommunicate = QStringLiteral("Unable to communicate with the KLN2.");
const QString kNetworkNotScanned = QStringLiteral("Network has not been scanned!");

// Fixture for the read commands, with a simulated starter whose values differ from the defaults.
class ReadCommand : public CommandsFixture {
protected:
    // A 4.01 KLN2-361 whose F013 and F020 differ from their defaults.
    void startChangedStarter(QList<int> nodes = {1}, int f013 = 77) {
        // Node 1 unless the caller passes other nodes. The two register commands set the values
        // that the read must carry into the program column.
        StarterSim::Setup setup;
        setup.nodes = nodes;
        setup.commands << StarterSim::setRegister(1013, f013) << StarterSim::setRegister(1020, 9);
        startSim(setup);
    }
    // True when the main window shows the parameter page, which is where a finished read leaves
    // the user.
    bool parameterPageShown() const {
        return m_form->mainPageControl()->currentIndex() == MainWindow::ParametersPageIndex;
    }
};

// The read replaces a 4.00 / KLN2-150 selection with the starter's 4.01 / KLN2-361. The untouched
// project means no save question is asked.
TEST_F(ReadCommand, TablesAdoptTheStartersFirmwareAndModelAndTakeItsValues) {
    select(kFirmware400, kKln2_150);
    startChangedStarter();
    goOnlineDirect();
    trigger("ReadFromStarter");

    const ProgramState &s = programState();
    EXPECT_EQ(s.selectedFlashIndex, kFirmware401);
    EXPECT_EQ(s.selectedFlashNumber, 401);
    EXPECT_EQ(s.selectedInverterIndex, kKln2_361 - 1);
    EXPECT_EQ(s.selectedFrameRating, 361);
    // The selection window's boxes follow the adopted selection, with the model shown at its
    // 0-based index.
    EXPECT_EQ(m_driveSelectionDialog->firmwareBox->currentIndex(), kFirmware401);
    EXPECT_EQ(m_driveSelectionDialog->modelBox->currentIndex(), kKln2_361 - 1);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(77));
    EXPECT_EQ(programValue(QStringLiteral("F020")), whole(9));
    EXPECT_EQ(programValue(QStringLiteral("F001")), whole(180));  // the KLN2-361's own default
    // The grid shows the read value with its unit text.
    EXPECT_EQ(gridCell(QStringLiteral("F013"), ParameterGridModel::WORKVALUE), QStringLiteral("77 Sec."));
    // The parameter view returns to overview mode 0 after the read.
    EXPECT_EQ(m_form->parameters()->overviewMode(), 0);
    EXPECT_TRUE(parameterPageShown());
    EXPECT_EQ(m_form->modelPanel()->text(), QStringLiteral(" KLN2-361"));
    EXPECT_EQ(m_form->firmwarePanel()->text(), QStringLiteral(" Firmware: 4.01"));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The revision register gets a value that the program answers with "not supported". Two OK prompts
// follow in order, and the selection, the program value and the modified flag all stay as they
// were.
TEST_F(ReadCommand, UnknownFirmwareIsReportedAndChangesNothing) {
    select(kFirmware400, kKln2_150);
    edit(QStringLiteral("F013"), whole(42));
    StarterSim::Setup setup;
    setup.commands << StarterSim::setRegister(programState().specialRegisters[srRevision2], 135);
    startSim(setup);
    goOnlineDirect();
    prompts().then(pbOk, QStringLiteral("Firmware Version not supported by program."));
    prompts().then(pbOk, kUnableToCommunicate);
    trigger("ReadFromStarter");
    EXPECT_EQ(programState().selectedFlashIndex, kFirmware400);
    EXPECT_EQ(programState().selectedFrameRating, 150);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
    EXPECT_TRUE(programState().projectModified[0]);
}

// Each row answers the save question differently. Only "no" lets the read go on and replace the
// program memory.
TEST_F(ReadCommand, UnsavedWorkIsOfferedForSavingFirst) {
    struct Row {
        const char *what;
        PromptButton answer;
        bool read;
    };
    // Yes saves through "Save As"; cancelling its dialog writes nothing, so the read must not go on.
    const Row rows[] = {{"abort", pbAbort, false}, {"yes, nothing saved", pbYes, false}, {"no", pbNo, true}};
    startChangedStarter();
    goOnlineDirect();
    // The same starter and link serve every row.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The selection, the edit and the file name are set again in every row, because the "no"
        // row's read replaces them.
        select(kFirmware400, kKln2_150);
        edit(QStringLiteral("F013"), whole(42));
        programState().projectFileName = QStringLiteral("/projects/pump.KLN2S");
        prompts().then(row.answer, kSaveQuestion);
        if (row.answer == pbYes)
            m_files.thenCancel();  // the save dialog
        trigger("ReadFromStarter");
        const ProgramState &s = programState();
        // When the read went through, the starter's model and F013 are in the program.
        if (row.read) {
            EXPECT_EQ(s.selectedFrameRating, 361);
            EXPECT_EQ(programValue(QStringLiteral("F013")), whole(77));
        } else {
            EXPECT_EQ(s.selectedFlashIndex, kFirmware400);
            EXPECT_EQ(s.selectedFrameRating, 150);
            EXPECT_EQ(programValue(QStringLiteral("F013")), whole(42));
            EXPECT_TRUE(s.projectModified[0]);
            // When the read was stopped, the file name is kept alongside the unchanged values.
            EXPECT_EQ(s.projectFileName, QStringLiteral("/projects/pump.KLN2S"));
        }
    }
}

TEST_F(ReadCommand, DriveMemoryViewNeedsTheLinkAndShowsTheProgramMemory) {
    prompts().then(pbOk, QStringLiteral(
                             "You are currently not connected to the KLN2.\r\rPlease establish communication in order "
                             "to read all parameters."));
    trigger("ReadStarterMemory");  // offline: no setup window, nothing else

    startChangedStarter();
    goOnlineDirect();
    // Switches to the welcome screen first, so that the page check below proves the command itself
    // changed pages.
    m_form->showWelcomeScreen();
    trigger("ReadStarterMemory");
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(77));
    EXPECT_TRUE(parameterPageShown());

    // A starter that does not answer ends the view without a word.
    m_sim->setControl({StarterSim::silence()});
    trigger("ReadStarterMemory");
    // The only prompt shown is still the offline message from the start.
    EXPECT_EQ(prompts().shown().size(), 1);
}

// Adds a scanned two-node network and a way to choose entries in the main window's network
// selector.
class NetworkCommands : public ReadCommand {
protected:
    // Nodes 3 and 12 with different F013 values, scanned.
    void scanTwoNodes() {
        StarterSim::Setup setup;
        setup.nodes = {3, 12};
        // The third argument of setRegister picks the node, giving node 3 and node 12 different
        // F013 values.
        setup.commands << StarterSim::setRegister(1013, 33, 3) << StarterSim::setRegister(1013, 112, 12);
        startSim(setup);
        goOnlineDirect(true);
        // The scan limit must reach node 12, or that node would not be found.
        programState().maxScanNode = 12;
        m_commands->scanNetwork();
        // A failed ASSERT here only leaves this helper, so the calling test still runs and reports
        // its own failures.
        ASSERT_TRUE(programState().networkScanned);
    }
    // Picks the item of the main window's network selector whose text starts with `text`.
    void chooseInNetworkSelector(const QString &text) {
        // The combo box lists one level of the tree at a time. To select a nested item, the root
        // is set to the item's parent, the row is chosen, and then the root is put back. The
        // choice survives the root being reset.
        NetworkTreeModel &tree = networkTree();
        const auto found =
            tree.match(tree.index(0, 0), Qt::DisplayRole, text, -1, Qt::MatchStartsWith | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QComboBox &combo = *m_form->network();
        const QModelIndex item = found.first();
        combo.setRootModelIndex(item.parent());
        combo.setCurrentIndex(item.row());
        combo.setRootModelIndex(QModelIndex());
        // Confirms that the combo's current text is exactly the matched item's text.
        ASSERT_EQ(combo.currentText(), item.data().toString());
    }
};

// Choosing node 12's parameter entry and pressing Go reads from that node alone, sets it as the
// device address, and shows the parameter page.
TEST_F(NetworkCommands, GoLoadsTheChosenNode) {
    scanTwoNodes();
    chooseInNetworkSelector(QStringLiteral("012: Parameters"));
    const int before = requestCount();
    trigger("GoNetwork");
    EXPECT_EQ(programState().deviceAddress, 12);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(112));
    EXPECT_TRUE(parameterPageShown());
    // Every request after the snapshot is addressed to node 12.
    for (const QString &r : requestsFrom(before))
        EXPECT_TRUE(r.startsWith(QStringLiteral("12:"))) << r.toStdString();

    // The root and a firmware node are no action.
    for (const QString &node : {QStringLiteral("KLN2 Network"), QStringLiteral("003: Firmware")}) {
        chooseInNetworkSelector(node);
        const int count = requestCount();
        trigger("GoNetwork");
        EXPECT_EQ(requestCount(), count) << node.toStdString();
        EXPECT_EQ(programState().deviceAddress, 12);
    }
    // None of the Go presses asked a question.
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// On a scanned network, the read asks for the node in the picker. Node 3's F013 then reaches the
// program, and only node 3 is addressed.
TEST_F(NetworkCommands, ReadAsksForTheNodeOfTheScannedNetwork) {
    scanTwoNodes();
    m_windows.then(QStringLiteral("Select Network Node"), [this](QDialog &) {
        const auto items = m_nodePicker->networkTree->findItems(QStringLiteral("003 : KLN2-361"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        m_nodePicker->networkTree->setCurrentItem(items.first());
        m_nodePicker->selectButton->click();
    });
    const int before = requestCount();
    trigger("ReadFromStarter");
    EXPECT_EQ(programState().deviceAddress, 3);
    EXPECT_EQ(programValue(QStringLiteral("F013")), whole(33));
    for (const QString &r : requestsFrom(before))
        EXPECT_TRUE(r.startsWith(QStringLiteral("3:"))) << r.toStdString();

    // Closing the picker ends the command.
    m_windows.then(QStringLiteral("Select Network Node"), [this](QDialog &) { m_nodePicker->closeButton->click(); });
    const int count = requestCount();
    trigger("ReadFromStarter");
    EXPECT_EQ(requestCount(), count);
}

// Online on an unscanned multi-drop link, each of the six commands asks to scan. Answering no ends
// it before any request is sent.
TEST_F(NetworkCommands, WithoutAScanEveryNodeCommandEndsQuietly) {
    startSim(nodesSetup({3}));
    goOnlineDirect(true);
    for (const char *command : {"ReadFromStarter", "WriteToStarter", "CompareWithStarter", "ReadStarterMemory",
                                "FactoryResetStarter", "SetTimeDateButton"}) {
        SCOPED_TRACE(command);
        prompts().then(pbNo, kNetworkNotScanned);
        trigger(command);
    }
    EXPECT_EQ(requestCount(), 0);
}

}  // namespace
}  // namespace kln2::test
