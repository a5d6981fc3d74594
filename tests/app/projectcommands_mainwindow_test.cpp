/*
 * Drives the project commands through the real main window and through ProgramServices, with the
 * file dialogs and questions answered from scripts instead of by a user. MainWindowFiles shows the
 * welcome screen in every test, and its TearDown fails a test whose scripted file dialogs did not
 * match or were left unused. The first test saves, rebuilds the window and opens the file again,
 * checking the recent-documents menu and the grid at each step. The second test reaches the same
 * commands through ProgramServices, with no window commands triggered.
 */
#include "foundation/fixedpoint.h"
#include "mainformfixture.h"

#include "parameters/parametergridmodel.h"
#include "parameters/parametergridpage.h"
#include "app/programservices.h"
#include "project/projectcommands.h"
#include "project/recentdocuments.h"
#include "project/projectinformationdialog.h"
#include "drivemodel/parametervalues.h"
#include "platform/filedialogservice.h"
#include "support/testprogram.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardItem>
#include <QStandardItemModel>

namespace kln2::test {
namespace {

// A whole number in fixed point: fx(25) is 25 * kFixedOne, the value the grid shows as "25 Sec."
// for F013.
constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }

// Scans slots 1 to prmCount, skipping empty entries. An unknown id records a test failure and
// returns 0, so the test runs on instead of stopping here.
int slotOf(const QString &id) {
    const ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (s.prmTable[size_t(slot)] && s.prmTable[size_t(slot)]->parameterId == id)
            return slot;
    ADD_FAILURE() << "no parameter " << id.toStdString();
    return 0;
}

class MainWindowFiles : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        programState().showWelcomeScreen = true;
    }
    // Runs after the base teardown, so the window is already gone when the unused or mismatched
    // dialog answers are reported.
    void TearDown() override {
        MainFormFixture::TearDown();
        EXPECT_TRUE(m_dialogs.mismatches().isEmpty()) << m_dialogs.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m_dialogs.scriptDone());
    }

    // Reads the text of the work-value cell in the grid row that shows the parameter's slot, units
    // included.
    QString gridValue(const QString &id) const {
        const ParameterGridModel &grid = *m_form->parameters()->gridModel();
        return grid.cell(grid.rowOfSlot(slotOf(id)), ParameterGridModel::WORKVALUE);
    }

    // Emitting aboutToShow makes the backstage menu fill its recent-documents submenu, as opening
    // it would. Each action's tooltip holds the full path that the test compares against.
    QStringList recentMenu() {
        auto *menu = m_form->findChild<QMenu *>(QStringLiteral("BackstageMenu"));
        EXPECT_NE(menu, nullptr);
        emit menu->aboutToShow();
        QStringList out;
        for (QAction *a : m_form->findChild<QMenu *>(QStringLiteral("bvgcRecentDocuments"))->actions())
            out << a->toolTip();
        return out;
    }

    ScriptedFileDialogService m_dialogs;
    // Installs m_dialogs as the file dialog service. Declared after it, so it is destroyed first
    // and never points at a destroyed script.
    FileDialogServiceGuard m_dialogGuard{&m_dialogs};
};

TEST_F(MainWindowFiles, SaveAsOpenAndTheRecentDocumentsGoThroughTheFileCommands) {
    createAndShow();
    const QString file = m_env.file(QStringLiteral("north pump.KLN2S"));
    setParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(25));
    // Answers the save dialog with the file, and then says No to the project information question
    // that the save asks.
    m_dialogs.then(file);
    prompts().then(pbNo, QStringLiteral("project information"));
    m_form->command(QStringLiteral("SaveAsButton"))->trigger();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(programState().projectModified[0]);
    EXPECT_EQ(recentMenu(), QStringList{file});

    // The list outlives the window.
    m_form.reset();
    createAndShow();
    EXPECT_EQ(recentMenu(), QStringList{file});

    // Opened again with the program-memory view off: the grid still shows the file's values.
    programState().openOverviewAfterLoad = false;
    m_dialogs.then(file);
    m_form->command(QStringLiteral("OpenButton"))->trigger();
    EXPECT_EQ(columnValue(slotOf(QStringLiteral("F013")), 0, false), fx(25));
    EXPECT_EQ(gridValue(QStringLiteral("F013")), QStringLiteral("25 Sec."));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("KLN2 Series Dalto Software: north pump.KLN2S"));
}

TEST_F(MainWindowFiles, ProgramServicesHandTheCloseAndCommandLineToTheProjectCommands) {
    TestProgram testProgram;
    ProgramServices program;
    program.setProgram(&testProgram.program());
    auto window = std::make_unique<MainWindow>(testProgram, program);
    program.setMainForm(window.get());
    const QString file = m_env.file(QStringLiteral("kept.KLN2S"));
    // The cancelled dialog is scripted first, so the first save returns false and sets no project
    // file name.
    m_dialogs.thenCancel();
    EXPECT_FALSE(program.saveProjectUnderNewName()) << "a cancelled save dialog wrote nothing";
    m_dialogs.then(file);
    prompts().then(pbNo, QStringLiteral("project information"));
    EXPECT_TRUE(program.saveProjectUnderNewName());
    EXPECT_EQ(programState().projectFileName, file);

    programState().projectFileName.clear();
    programState().openOverviewAfterLoad = false;
    // Opening a file through ProgramServices clears this flag, as the expectation below shows.
    programState().commandLineFileValid = true;
    program.openProjectFile(file);
    EXPECT_EQ(programState().projectFileName, file);
    EXPECT_FALSE(programState().commandLineFileValid);
    window.reset();
}

}  // namespace
}  // namespace kln2::test
