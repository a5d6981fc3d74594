/*
 * Tests for the parameter grid page: a ParameterGridModel with one row per parameter slot, a
 * ParameterGridFilter that picks the rows shown, and a ParameterTreeModel of parameter groups that
 * drives the filter. GridTest builds the page over a TestProgram, wires the rebuild signal and
 * selects firmware index 18, model 4. Tests change values through setParameterValue or
 * storeColumnValue, call updateParameterTable to refresh the cells, then read them by parameter
 * id, going from id to slot to row. GridEditTest also shows the page and drives the grid's
 * in-place editors with key events, letting queued commits and deferred deletes run before it
 * checks anything.
 */
#include "parameters/parametergridfilter.h"
#include "parameters/parametergridmodel.h"
#include "parameters/parametergridpage.h"
#include "parameters/parametertreemodel.h"
#include "comm/programmodules.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QBrush>
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>
#include <numeric>
#include <ostream>

// Defined at global scope next to QString so that gtest's printer finds it, and failed QString
// comparisons print as quoted text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kln2::test {
namespace {

// The fraction is added unscaled: fx(1, 5000) is shown as "1.5 Sec." and fx(0, 1000) as "0.1 Sec."
// in the cells below.
constexpr FixedPoint fx(qint64 whole, qint64 tenThousandths = 0) { return whole * kFixedOne + tenThousandths; }

class GridTest : public IsolatedTest {
protected:
    // Order matters: modules are initialised before the page is built, and the tablesRebuilt
    // connection exists before select() so that the rebuild select() triggers reaches the page.
    // programStarted is set before that rebuild too.
    void SetUp() override {
        initProgramModules();
        m_page = std::make_unique<ParameterGridPage>(m_program);
        m_page->resize(1200, 800);
        QObject::connect(&programEvents(), &ProgramEvents::tablesRebuilt, m_page.get(), &ParameterGridPage::tablesRebuilt);
        programState().programStarted = true;
        select(18, 4);
    }

    // The page is destroyed here, at the end of each test, instead of when the fixture object
    // itself is destroyed.
    void TearDown() override { m_page.reset(); }

    // The drive selection's way of choosing firmware index and model (1..21), then the rebuild.
    static void select(int firmwareIndex, int model) {
        // EXPECT rather than ASSERT, so a refused selection is reported and the test goes on with
        // whatever tables are loaded.
        EXPECT_TRUE(selectFirmwareAndModel(firmwareIndex, model));
    }

    // Linear scan over slots 1..prmCount, skipping empty entries. When the id is not found it
    // reports a failure and returns 0, which is never a valid slot.
    static int slotOf(const QString &id) {
        const ProgramState &s = programState();
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (s.prmTable[size_t(slot)] && s.prmTable[size_t(slot)]->parameterId == id)
                return slot;
        ADD_FAILURE() << "no parameter " << id.toStdString();
        return 0;
    }

    ParameterGridModel &grid() const { return *m_page->gridModel(); }

    // Reads the source model in its own row order and ignores the filter, so it lists rows that
    // the current view hides.
    QStringList allRowIds() const {
        QStringList ids;
        for (int r = 0; r < grid().rowCount(); ++r)
            ids << grid().cell(r, ParameterGridModel::ParameterNumber);
        return ids;
    }

    // Reads through the filter, so it gives exactly the rows the grid shows for the current tree
    // node, search or view.
    QStringList shownIds() const {
        QStringList ids;
        const ParameterGridFilter &f = *m_page->gridFilter();
        for (int r = 0; r < f.rowCount(); ++r)
            ids << f.index(r, ParameterGridModel::ParameterNumber).data().toString();
        return ids;
    }

    // Maps id to slot to source row, so it works whether or not the filter currently shows that
    // row.
    QString cell(const QString &id, ParameterGridModel::Column column) const {
        return grid().cell(grid().rowOfSlot(slotOf(id)), column);
    }

    // Returns the raw QVariant for a data role. It is invalid when the model sets nothing, which
    // is how "no colour" is checked.
    QVariant role(const QString &id, ParameterGridModel::Column column, int r) const {
        return grid().index(grid().rowOfSlot(slotOf(id)), column).data(r);
    }

    // A user's change of the program value, as the editors store it.
    static void edit(const QString &id, FixedPoint value) {
        // Writes under the currently selected control mode with the flag set to true. It does not
        // refresh the grid; tests call updateParameterTable for that.
        setParameterValue(slotOf(id), programState().selectedControlMode, true, value);
    }

    // Absolute node indexes used below: 0 is the root, 1..17 are the groups, and the last one is
    // "Modified".
    void showTreeNode(int absoluteIndex) { m_page->selectTreeNode(absoluteIndex); }

    // Declared before m_page, so it is built before the page that is constructed from it and
    // destroyed after it.
    TestProgram m_program;
    std::unique_ptr<ParameterGridPage> m_page;
};

// The identifiers of a drive's parameters, from the drive model's own reference listing.
QStringList referenceIds(int firmwareIndex, int model) {
    // Each non-empty line is ';'-separated and the id is its third field. A line with fewer fields
    // yields an empty id through value(2).
    QFile f(sourceDir() + QStringLiteral("/tests/drivemodel/data/params-firmware%1-model%2.txt").arg(firmwareIndex).arg(model));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QStringList ids;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            ids << QString::fromLatin1(line.split(';').value(2));
    return ids;
}

TEST_F(GridTest, RowsFollowTheMainListOfTheSelectedFirmwareInTableOrder) {
    // Event records (application 0), the timer values and the revision word (no application)
    // are never listed; "System Settings 2" exists from firmware index 8 on.
    const QStringList neverListed = {QStringLiteral("F006"), QStringLiteral("F007"), QStringLiteral("F008"),
                                     QStringLiteral("F009"), QStringLiteral("F055"), QStringLiteral("F056"),
                                     QStringLiteral("F057"), QStringLiteral("F058"), QStringLiteral("F059"),
                                     QStringLiteral("F081")};
    struct Case {
        int firmwareIndex;
        int model;
        int rows;
        bool settings2;
    };
    // Firmware index 0 lacks F113 ("System Settings 2"), which leaves 93 rows; the later firmware
    // indexes list 94.
    for (const Case &c : {Case{0, 1, 93, false}, Case{8, 10, 94, true}, Case{13, 21, 94, true}, Case{18, 4, 94, true}}) {
        SCOPED_TRACE(testing::Message() << "firmware index " << c.firmwareIndex << ", model " << c.model);
        select(c.firmwareIndex, c.model);
        QStringList expected = referenceIds(c.firmwareIndex, c.model);
        // removeAll drops every copy, so a reference id listed twice is still removed.
        for (const QString &id : neverListed)
            expected.removeAll(id);
        if (!c.settings2)
            expected.removeAll(QStringLiteral("F113"));
        EXPECT_EQ(grid().rowCount(), c.rows);
        EXPECT_EQ(allRowIds(), expected);

        // The filter path is checked as well as the model: selecting the root must show the same
        // ordered list.
        showTreeNode(0);
        EXPECT_EQ(shownIds(), expected) << "the root lists every parameter of the firmware";
    }
}

TEST_F(GridTest, RowCellsCarryTheTextsTheGridShowsAndFiltersBy) {
    // 1.5 s differs from the 0.8 s default, which is what sets the modified flag to "1" further
    // down.
    edit(QStringLiteral("F023"), fx(1, 5000));
    // Cells are computed only by this refresh; edit() alone leaves them as they were.
    m_page->updateParameterTable(0, 1, false, 0);
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::Title), QStringLiteral("Kick Time"));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::WORKVALUE), QStringLiteral("1.5 Sec."));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::DEFAULTSETTING), QStringLiteral("0.8 Sec."));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::PrmAddressInfo), QStringLiteral("1023 (03FFh)"));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::PRMNUM), QString::number(slotOf(QStringLiteral("F023"))));
    // The search text is id, title and value, each followed by a space. Search patterns with a
    // trailing space depend on that.
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::PRMSEARCH), QStringLiteral("F023 Kick Time 1.5 Sec. "));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::MODIFIED_FLAG_PRM_DEF), QStringLiteral("1"));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::TreeGroupIndex), QStringLiteral("2"));
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::CTRLMODE0), QStringLiteral("4"));

    // A disabled value reads "Off" without units; a list value carries its item text.
    EXPECT_EQ(cell(QStringLiteral("F022"), ParameterGridModel::WORKVALUE), QStringLiteral("Off"));
    EXPECT_FALSE(cell(QStringLiteral("F003"), ParameterGridModel::Description).isEmpty());

    // A monitor-only parameter: default "--", never marked modified.
    const QString modbus = QStringLiteral("F069");
    // ASSERT, because the checks that follow only make sense for a monitor-only row.
    ASSERT_TRUE(parameterRecord(slotOf(modbus))->monitorOnly);
    // Written straight into column 0. Even with a value of 17, the row's default stays "--" and
    // its modified flag "0".
    storeColumnValue(slotOf(modbus), 0, false, fx(17));
    m_page->updateParameterTable(0, 1, false, 0);
    EXPECT_EQ(cell(modbus, ParameterGridModel::DEFAULTSETTING), QStringLiteral("--"));
    EXPECT_EQ(cell(modbus, ParameterGridModel::MODIFIED_FLAG_PRM_DEF), QStringLiteral("0"));
    EXPECT_EQ(cell(modbus, ParameterGridModel::PRMDISPLAYFLAG), QStringLiteral("2"));
}

TEST_F(GridTest, TreeHoldsTheGroupsInOrderThenModified) {
    const ParameterTreeModel &tree = *m_page->treeModel();
    const QModelIndex root = tree.rootNode();
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.data().toString(), QStringLiteral("KLN2 Parameters"));
    EXPECT_EQ(ParameterTreeModel::stateIndexOf(root), 0);

    // Seventeen groups and then "Modified". "System Settings" appears four times as separate
    // nodes, so the titles are compared by position.
    const QStringList titles = {
        QStringLiteral("Motor Overload Information"), QStringLiteral("Starting and Stopping Modes"),
        QStringLiteral("Line Voltage"), QStringLiteral("Phase Current"), QStringLiteral("Inhibits"),
        QStringLiteral("Miscellaneous"), QStringLiteral("Relays"), QStringLiteral("System Settings"),
        QStringLiteral("Communications"), QStringLiteral("System Settings"), QStringLiteral("Calendar"),
        QStringLiteral("System Settings"), QStringLiteral("Run Time"), QStringLiteral("Phase Protection"),
        QStringLiteral("Power"), QStringLiteral("Analog Output"), QStringLiteral("System Settings"),
        QStringLiteral("Modified")};
    ASSERT_EQ(tree.rowCount(root), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        const QModelIndex node = tree.index(i, 0, root);
        EXPECT_EQ(node.data().toString(), titles[i]) << i;
        // Group nodes carry state index 1..17 and "Modified" carries 29999. No node has children.
        EXPECT_EQ(ParameterTreeModel::stateIndexOf(node), i + 1 < titles.size() ? i + 1 : 29999) << i;
        EXPECT_EQ(tree.rowCount(node), 0);
    }
    // iota fills 1..17: the absolute indexes of the group nodes, in tree order.
    std::vector<int> nodes(17);
    std::iota(nodes.begin(), nodes.end(), 1);
    EXPECT_EQ(tree.groupNodeIndex(), nodes);

    // After a rebuild the first group is selected and the root expanded.
    EXPECT_EQ(m_page->parameterGroupTree()->currentIndex(), tree.node(1));
    EXPECT_TRUE(m_page->parameterGroupTree()->isExpanded(root));
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("F001"), QStringLiteral("F002"), QStringLiteral("F003"),
                                       QStringLiteral("F004"), QStringLiteral("F005")}));
}

TEST_F(GridTest, EachGroupNodeListsExactlyItsGroup) {
    const ParameterTreeModel &tree = *m_page->treeModel();
    // For each group, every shown row has intTreeMainIndex equal to the node, and overviewMode
    // stays 0.
    for (int node = 1; node <= 17; ++node) {
        showTreeNode(node);
        const QStringList ids = shownIds();
        EXPECT_FALSE(ids.isEmpty()) << node;
        for (const QString &id : ids)
            EXPECT_EQ(parameterRecord(slotOf(id))->intTreeMainIndex, node) << id.toStdString();
        EXPECT_EQ(m_page->overviewMode(), 0);
    }
    // The last node is "Modified", which switches overviewMode to 5.
    showTreeNode(tree.nodeCount() - 1);
    EXPECT_EQ(m_page->overviewMode(), 5);
}

TEST_F(GridTest, ModifiedViewListsExactlyTheEditedRows) {
    edit(QStringLiteral("F013"), fx(25));
    edit(QStringLiteral("F024"), fx(1));
    edit(QStringLiteral("F103"), fx(80));
    // F019 is edited twice and ends on its default of 50, so it must not be listed. F069 is
    // monitor-only and stays out even though it is stored with the flag set.
    edit(QStringLiteral("F019"), fx(60));
    edit(QStringLiteral("F019"), fx(50));  // back to its default
    storeColumnValue(slotOf(QStringLiteral("F069")), 0, true, fx(9));  // monitor-only
    m_page->showModifiedParameters();

    EXPECT_EQ(m_page->overviewMode(), 5);
    EXPECT_EQ(m_page->parameterGroupTree()->currentIndex().data().toString(), QStringLiteral("Modified"));
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("F013"), QStringLiteral("F024"), QStringLiteral("F103")}));

    // Restoring a value while the view is shown takes its row out.
    edit(QStringLiteral("F024"), fx(0));
    // 29999 and mode 5 are the Modified view's state index and overview mode, so this refresh
    // refilters that view.
    m_page->updateParameterTable(29999, 1, false, 5);
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("F013"), QStringLiteral("F103")}));
}

TEST_F(GridTest, ColoursMarkChangedProgramValuesAndDifferingStarterValues) {
    edit(QStringLiteral("F013"), fx(25));
    // A comparison: the starter's values in the transfer column, two of them different.
    const ProgramState &s = programState();
    // Copies every program value into the transfer column, so only the two overrides below differ.
    // F013 was already 25 when copied, so setting its transfer value to 10 makes it differ.
    for (int slot = 1; slot <= s.prmCount; ++slot)
        copyColumnValueRaw(slot, 0, kTransferColumn, false);
    storeColumnValue(slotOf(QStringLiteral("F014")), kTransferColumn, false, fx(400));
    storeColumnValue(slotOf(QStringLiteral("F013")), kTransferColumn, false, fx(10));
    m_page->showDriveSettingOverview();
    // The same refresh the comparison command makes once the starter's values are in (see the next
    // test).
    m_page->updateParameterTable(0, 1, true, 2);

    const QColor red(255, 0, 0), yellow(255, 255, 0), grey(128, 128, 128);
    using C = ParameterGridModel;
    // F013's program value was changed, giving red with white text. Its starter value differs,
    // giving yellow in the drive column.
    EXPECT_EQ(role(QStringLiteral("F013"), C::WORKVALUE, Qt::BackgroundRole).value<QBrush>().color(), red);
    EXPECT_EQ(role(QStringLiteral("F013"), C::WORKVALUE, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
    EXPECT_EQ(role(QStringLiteral("F013"), C::DriveSetting, Qt::BackgroundRole).value<QBrush>().color(), yellow);
    EXPECT_EQ(role(QStringLiteral("F014"), C::DriveSetting, Qt::BackgroundRole).value<QBrush>().color(), yellow);
    EXPECT_EQ(role(QStringLiteral("F014"), C::DriveSetting, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    EXPECT_EQ(cell(QStringLiteral("F014"), C::DriveSetting), QStringLiteral("400 %"));
    // F014's program value is unchanged, so only its drive cell is coloured. F015 matches on both
    // sides and gets no background.
    EXPECT_FALSE(role(QStringLiteral("F014"), C::WORKVALUE, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(role(QStringLiteral("F015"), C::DriveSetting, Qt::BackgroundRole).isValid());

    // Read-only rows: number, title and value in grey.
    for (C::Column column : {C::ParameterNumber, C::Title, C::WORKVALUE})
        EXPECT_EQ(role(QStringLiteral("F069"), column, Qt::ForegroundRole).value<QBrush>().color(), grey) << column;
    EXPECT_FALSE(role(QStringLiteral("F015"), C::Title, Qt::ForegroundRole).isValid());

    // The drive columns are shown in a comparison and hidden again by the program-memory view.
    EXPECT_FALSE(m_page->parameterGrid()->isColumnHidden(C::DriveSetting));
    EXPECT_FALSE(m_page->parameterGrid()->isColumnHidden(C::Description2));
    // The program-memory view hides the drive columns again and resets the overview mode to 0.
    m_page->showProgramMemory();
    EXPECT_TRUE(m_page->parameterGrid()->isColumnHidden(C::DriveSetting));
    EXPECT_TRUE(m_page->parameterGrid()->isColumnHidden(C::Description2));
    EXPECT_EQ(m_page->overviewMode(), 0);
}

TEST_F(GridTest, ComparisonWhileModifiedIsSelectedListsEveryRow) {
    m_page->showModifiedParameters();
    // Nothing has been edited, so the Modified view starts empty.
    ASSERT_TRUE(shownIds().isEmpty());
    // What the comparison command does once the starter's values are in.
    m_page->showDriveSettingOverview();
    // The refresh is made with the still-selected state index, 29999. In comparison mode it lists
    // all 94 rows rather than the modified ones.
    m_page->updateParameterTable(m_page->selectedStateIndex(), 1, true, 2);
    EXPECT_EQ(m_page->selectedStateIndex(), 29999);
    EXPECT_EQ(shownIds().size(), 94);
    EXPECT_FALSE(m_page->parameterGrid()->isColumnHidden(ParameterGridModel::DriveSetting));
}

TEST_F(GridTest, SearchFindsByNumberTitleValueAndInfoWithWildcards) {
    struct Case {
        const char *text;
        QStringList ids;
    };
    // Matching ignores case. "_" and "#" act as wildcards. The trailing space in "F02_ " must meet
    // the space after an id in the search text, which gives exactly F020..F029.
    const Case cases[] = {
        {"kick", {QStringLiteral("F022"), QStringLiteral("F023")}},
        {"KICK TIME", {QStringLiteral("F023")}},
        {"F02_ ", {QStringLiteral("F020"), QStringLiteral("F021"), QStringLiteral("F022"), QStringLiteral("F023"),
                   QStringLiteral("F024"), QStringLiteral("F025"), QStringLiteral("F026"), QStringLiteral("F027"),
                   QStringLiteral("F028"), QStringLiteral("F029")}},
        {"Ramp#2 ", {QStringLiteral("F015"), QStringLiteral("F016"), QStringLiteral("F017"), QStringLiteral("F018")}},
        {"no such parameter", {}},
    };
    for (const Case &c : cases) {
        m_page->searchEdit()->setText(QString::fromLatin1(c.text));
        // Any non-empty search switches to overview mode 9.
        EXPECT_EQ(m_page->overviewMode(), 9);
        EXPECT_EQ(shownIds(), c.ids) << c.text;
    }
    // After clearing, every accessible parameter is listed again: 94 on this firmware.
    m_page->clearSearch();
    EXPECT_TRUE(m_page->searchEdit()->text().isEmpty());
    EXPECT_EQ(shownIds().size(), 94) << "an empty search lists every accessible parameter";
}

TEST_F(GridTest, SearchBoxNeverTakesTheWildcardKeys) {
    m_page->show();
    // Typed keys go through the box's key handling, which drops '#' and '_' so "k#i_ck" ends as
    // "kick". setText, used in the test before, bypasses that.
    QTest::keyClicks(m_page->searchEdit(), QStringLiteral("k#i_ck"));
    EXPECT_EQ(m_page->searchEdit()->text(), QStringLiteral("kick"));
}

TEST_F(GridTest, AdvancedParametersNeedFactoryAccessOutsideTheModifiedView) {
    const int slot = slotOf(QStringLiteral("F023"));
    // Marks F023 as advanced, and its control-mode cell reads "F" after the refresh.
    parameterRecord(slot)->advanced = 1;
    edit(QStringLiteral("F023"), fx(1));
    m_page->updateParameterTable(0, 1, true, 0);
    EXPECT_EQ(cell(QStringLiteral("F023"), ParameterGridModel::CTRLMODE0), QStringLiteral("F"));

    struct View {
        const char *name;
        std::function<void()> show;
    };
    const View views[] = {
        {"all groups", [&] { showTreeNode(0); }},
        {"its group", [&] { showTreeNode(2); }},
        {"search", [&] { m_page->searchEdit()->setText(QStringLiteral("kick")); }},
    };
    for (bool factory : {false, true}) {
        programState().factoryAccess = factory;
        for (const View &v : views) {
            // Each view starts from a cleared search and node 1, so every show() changes the
            // filter from the same known state.
            m_page->searchEdit()->clear();
            showTreeNode(1);
            v.show();
            EXPECT_EQ(shownIds().contains(QStringLiteral("F023")), factory) << v.name << " factory " << factory;
        }
        m_page->searchEdit()->clear();
        // The Modified view lists an edited advanced parameter with or without factory access.
        m_page->showModifiedParameters();
        EXPECT_TRUE(shownIds().contains(QStringLiteral("F023"))) << "modified view, factory " << factory;
    }
}

TEST_F(GridTest, FocusedRowSetsTheSelectedParameter) {
    showTreeNode(2);
    // Row 3 of the filter for group 2 is F013. Focusing any cell of that row sets the selected
    // slot.
    m_page->parameterGrid()->setCurrentIndex(m_page->gridFilter()->index(3, ParameterGridModel::Title));
    EXPECT_EQ(m_page->selectedParameterIndex(), slotOf(QStringLiteral("F013")));
    // With no current index the selection falls back to -1.
    m_page->parameterGrid()->setCurrentIndex(QModelIndex());
    EXPECT_EQ(m_page->selectedParameterIndex(), -1);
}

TEST_F(GridTest, EditRefusesWithoutSelectionAndForReadOnlyOrAdvancedParameters) {
    // One OK is queued for each of the three refusals, which must come in this order: no
    // selection, read-only, advanced.
    prompts().then(pbOk).then(pbOk).then(pbOk);
    m_page->setSelectedParameterIndex(-1);
    m_page->editSelectedParameter();
    m_page->setSelectedParameterIndex(slotOf(QStringLiteral("F069")));
    m_page->editSelectedParameter();
    parameterRecord(slotOf(QStringLiteral("F023")))->advanced = 1;
    m_page->setSelectedParameterIndex(slotOf(QStringLiteral("F023")));
    m_page->editSelectedParameter();
    EXPECT_EQ(prompts().shownTexts(),
              (QStringList{QStringLiteral("Please select parameter from overview."),
                           QStringLiteral("The selected parameter is read-only and cannot be modified."),
                           QStringLiteral("The selected parameter requires factory access.")}));

    int edited = 0;
    m_page->setGroupEditor([&](int slot) {
        edited = slot;
        setParameterValue(slot, 0, true, fx(30));
    });
    m_page->setSelectedParameterIndex(slotOf(QStringLiteral("F013")));
    m_page->editSelectedParameter();
    EXPECT_EQ(edited, slotOf(QStringLiteral("F013")));
    EXPECT_EQ(cell(QStringLiteral("F013"), ParameterGridModel::WORKVALUE), QStringLiteral("30 Sec."))
        << "the row changed in the editor is redrawn";
}

TEST_F(GridTest, RestoreAsksAndPutsEveryValueBackToItsDefault) {
    edit(QStringLiteral("F013"), fx(25));
    // Answering No must leave values alone. The cell still shows the 10 s default because edit()
    // did not refresh it; after the refresh it shows the kept 25 s, and the project stays
    // modified.
    prompts().then(pbNo, QStringLiteral("Restore program parameters to factory default values, are you sure?"));
    m_page->restoreFactoryDefaults();
    EXPECT_EQ(cell(QStringLiteral("F013"), ParameterGridModel::WORKVALUE), QStringLiteral("10 Sec."));
    m_page->updateParameterTable(0, 1, false, 0);
    EXPECT_EQ(cell(QStringLiteral("F013"), ParameterGridModel::WORKVALUE), QStringLiteral("25 Sec."));
    EXPECT_TRUE(programState().projectModified[0]);

    // Yes restores the defaults, redraws, and clears the project's modified flag.
    prompts().then(pbYes);
    m_page->restoreFactoryDefaults();
    EXPECT_EQ(cell(QStringLiteral("F013"), ParameterGridModel::WORKVALUE), QStringLiteral("10 Sec."));
    EXPECT_FALSE(programState().projectModified[0]);
    // Two prompts in total: offline, restore asks nothing about the starter.
    EXPECT_EQ(prompts().shown().size(), 2) << "offline, no question about the starter";
}

// ---- Editing a value in its cell

class GridEditTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // Cleared so that each test can see its own edit set the flag.
        programState().projectModified.fill(false);
        // The page is shown so in-place editors can open, and the root node makes every row
        // reachable.
        m_page->show();
        showTreeNode(0);
    }

    QModelIndex valueCell(const QString &id) const {
        // The view displays the filter, so the source index is mapped through it before it is used
        // with the view.
        return m_page->gridFilter()->mapFromSource(
            grid().index(grid().rowOfSlot(slotOf(id)), ParameterGridModel::WORKVALUE));
    }

    // Opens the cell's editor; nullptr when the cell cannot be edited.
    template <typename Editor>
    Editor *open(const QString &id) {
        // Making the cell current first, then editing it, opens its editor. findChild returns
        // nullptr when the delegate opened none.
        m_page->parameterGrid()->setCurrentIndex(valueCell(id));
        m_page->parameterGrid()->edit(valueCell(id));
        return m_page->parameterGrid()->viewport()->findChild<Editor *>();
    }

    void type(const QString &id, const QString &keys) {
        QLineEdit *editor = open<QLineEdit>(id);
        ASSERT_NE(editor, nullptr) << id.toStdString();
        // Select-all and Backspace clear the shown value, so the keys replace it instead of being
        // appended.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, keys);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }

    // Lets queued commits run and closed editors go.
    static void settle() {
        QCoreApplication::processEvents();
        // Sent explicitly because processEvents alone leaves deleteLater'd editors alive, and the
        // leftover-editor check relies on them being gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Column 0 (the program values), read with the flag false.
    FixedPoint program(const QString &id) const { return columnValue(slotOf(id), 0, false); }
};

TEST_F(GridEditTest, TypedValuesKeepToRangeStepAndOff) {
    struct Case {
        const char *id;
        const char *keys;
        FixedPoint stored;
        const char *shown;
    };
    // F023 keeps to 0.1..2 s: 5 gives 2.0 and 0.05 gives 0.1. F022 reads "Off" at 0. F106 has no
    // "Off", so "o" leaves 0.01. F074 goes in steps of 5: 102 becomes 100, with one warning.
    const Case cases[] = {
        {"F023", "5", fx(2), "2.0 Sec."},              // above the maximum
        {"F023", "0.05", fx(0, 1000), "0.1 Sec."},     // below the minimum
        {"F023", "1.3", fx(1, 3000), "1.3 Sec."},
        {"F022", "50", fx(50), "50 %"},
        {"F022", "o", fx(0), "Off"},                   // a letter of "Off" makes the edit show it
        {"F106", "o", fx(0, 100), "0.01"},             // no "Off" here: the edit keeps a number in range
        {"F074", "102", fx(100), "100"},               // CT value in steps of 5
    };
    // Only one prompt is queued, and its text must contain "increments of 5". Any other prompt
    // would show up in the texts checked below.
    prompts().then(pbOk, QStringLiteral("increments of 5"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id + std::string(" ") + c.keys);
        type(QString::fromLatin1(c.id), QString::fromLatin1(c.keys));
        EXPECT_EQ(program(QString::fromLatin1(c.id)), c.stored);
        EXPECT_EQ(cell(QString::fromLatin1(c.id), ParameterGridModel::WORKVALUE), QString::fromLatin1(c.shown));
    }
    EXPECT_TRUE(programState().projectModified[0]);
    // Only the value off the step is reported, once.
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{QStringLiteral("Parameter has to be set in increments of 5, the value entered will be "
                                         "automatically adjusted.")});
}

// Enter ends an in-place edit once: the view is never handed an editor it already let go.
TEST_F(GridEditTest, EnterCommitsTheEditOnce) {
    int stores = 0;
    // Counts the delegate's commitData signals. Each Enter must commit exactly once, so two edits
    // give 2.
    QObject::connect(m_page->parameterGrid()->itemDelegate(), &QAbstractItemDelegate::commitData, m_page.get(),
                     [&stores] { ++stores; });
    // A second commit from a closed editor would make Qt warn about the editor, so any such
    // warning fails the test.
    const QStringList warnings = qtWarningsDuring([this] {
        type(QStringLiteral("F023"), QStringLiteral("1.3"));
        type(QStringLiteral("F022"), QStringLiteral("50"));
    });
    EXPECT_EQ(program(QStringLiteral("F023")), fx(1, 3000));
    EXPECT_EQ(program(QStringLiteral("F022")), fx(50));
    EXPECT_EQ(stores, 2);
    EXPECT_TRUE(warnings.filter(QStringLiteral("editor")).isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    // After settling, no line editor is left in the viewport.
    EXPECT_EQ(m_page->parameterGrid()->viewport()->findChildren<QLineEdit *>().size(), 0);
}

TEST_F(GridEditTest, ListValueIsChosenAmongTheEnabledItems) {
    const QString id = QStringLiteral("F003");
    QComboBox *box = open<QComboBox>(id);
    ASSERT_NE(box, nullptr);
    // The item is looked up by text, and the stored code comes from its item data, so the test
    // does not depend on the item's position.
    const int item = box->findText(QStringLiteral("20"), Qt::MatchStartsWith);
    ASSERT_GE(item, 0) << "overload class 20";
    box->setCurrentIndex(item);
    // Item data and text are read before Return, because the box is gone after settle().
    const int code = box->itemData(item).toInt();
    const QString text = box->itemText(item);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(program(id), fx(code));
    EXPECT_EQ(cell(id, ParameterGridModel::Description), text);
    EXPECT_TRUE(programState().projectModified[0]);
}

TEST_F(GridEditTest, ReadOnlyRowsCannotBeEditedInPlace) {
    // F069 is read-only: no editor opens and its value cell is not editable. Title cells are never
    // editable.
    EXPECT_EQ(open<QLineEdit>(QStringLiteral("F069")), nullptr);
    EXPECT_FALSE(m_page->gridFilter()->flags(valueCell(QStringLiteral("F069"))) & Qt::ItemIsEditable);
    EXPECT_FALSE(m_page->gridFilter()->flags(valueCell(QStringLiteral("F013")).siblingAtColumn(ParameterGridModel::Title)) &
                 Qt::ItemIsEditable);
}

TEST_F(GridEditTest, AnEditRedrawsOnlyTheRowsThatChanged) {
    // A single value edit must give exactly one dataChanged limited to F013's row, with no model
    // reset and no filter layout change.
    QSignalSpy changed(m_page->gridModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m_page->gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy layout(m_page->gridFilter(), &QAbstractItemModel::layoutChanged);
    type(QStringLiteral("F013"), QStringLiteral("30"));
    EXPECT_EQ(program(QStringLiteral("F013")), fx(30));
    ASSERT_EQ(changed.size(), 1);
    const int row = grid().rowOfSlot(slotOf(QStringLiteral("F013")));
    EXPECT_EQ(changed[0][0].toModelIndex().row(), row);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), row);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(layout.size(), 0);

    // The service factor moves the Motor FLA limits: a Motor FLA at its maximum is redrawn too.
    changed.clear();
    const FixedPoint fla = programState().motorFlaMaximum;
    // F001 is put at its maximum so that a larger service factor in F002 can move the limits that
    // F001 is checked against.
    setParameterValue(slotOf(QStringLiteral("F001")), 0, true, fla);
    m_page->updateParameterTable(0, 1, false, 0);
    // Cleared again because the refresh above also emits dataChanged.
    changed.clear();
    QComboBox *box = open<QComboBox>(QStringLiteral("F002"));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(box->count() - 1);  // the largest service factor
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    QSet<int> rows;
    for (const auto &args : changed)
        rows << args[0].toModelIndex().row();
    EXPECT_TRUE(rows.contains(grid().rowOfSlot(slotOf(QStringLiteral("F002")))));
    // F001's row is required only when the new limits actually changed its value. In any case no
    // more than these two rows are redrawn.
    if (program(QStringLiteral("F001")) != fla) {
        EXPECT_TRUE(rows.contains(grid().rowOfSlot(slotOf(QStringLiteral("F001")))));
    }
    EXPECT_LE(rows.size(), 2);
}

}  // namespace
}  // namespace kln2::test
