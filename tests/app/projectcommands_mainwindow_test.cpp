#include "mainformfixture.h"

#include "app/parametergridmodel.h"
#include "app/parametergridpage.h"
#include "app/programservices.h"
#include "app/projectcommands.h"
#include "app/recentdocuments.h"
#include "app/userinformation.h"
#include "drivemodel/prmvalues.h"
#include "platform/filedialogservice.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardItem>
#include <QStandardItemModel>

namespace kln2::test {
namespace {

constexpr FixedPoint fx(qint64 whole) { return whole * kFixedOne; }

int slotOf(const QString &id) {
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.PrmCount; ++slot)
        if (s.PrmTable[size_t(slot)] && s.PrmTable[size_t(slot)]->PARAMETER_ID == id)
            return slot;
    ADD_FAILURE() << "no parameter " << id.toStdString();
    return 0;
}

class MainWindowFiles : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        State().ShowWelcomeScreen = true;
    }
    void TearDown() override {
        MainFormFixture::TearDown();
        EXPECT_TRUE(dialogs.mismatches().isEmpty()) << dialogs.mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dialogs.scriptDone());
    }

    QString gridValue(const QString &id) const {
        const ParameterGridModel &grid = *form->Parameters()->gridModel();
        return grid.cell(grid.rowOfSlot(slotOf(id)), ParameterGridModel::WORKVALUE);
    }

    QStringList recentMenu() {
        auto *menu = form->findChild<QMenu *>(QStringLiteral("BackstageMenu"));
        EXPECT_NE(menu, nullptr);
        emit menu->aboutToShow();
        QStringList out;
        for (QAction *a : form->findChild<QMenu *>(QStringLiteral("bvgcRecentDocuments"))->actions())
            out << a->toolTip();
        return out;
    }

    ScriptedFileDialogService dialogs;
    FileDialogServiceGuard dialogGuard{&dialogs};
};

TEST_F(MainWindowFiles, SaveAsOpenAndTheRecentDocumentsGoThroughTheFileCommands) {
    createAndShow();
    const QString file = env.file(QStringLiteral("north pump.KLN2S"));
    SetParameterValue(slotOf(QStringLiteral("F013")), 0, true, fx(25));
    dialogs.then(file);
    prompts().then(pbNo, QStringLiteral("project information"));
    form->command(QStringLiteral("SaveAsButton"))->trigger();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(State().ProjectModified[0]);
    EXPECT_EQ(recentMenu(), QStringList{file});

    // The list outlives the window.
    form.reset();
    createAndShow();
    EXPECT_EQ(recentMenu(), QStringList{file});

    // Opened again with the program-memory view off: the grid still shows the file's values.
    State().OpenOverviewAfterLoad = false;
    dialogs.then(file);
    form->command(QStringLiteral("OpenButton"))->trigger();
    EXPECT_EQ(ColumnValue(slotOf(QStringLiteral("F013")), 0, false), fx(25));
    EXPECT_EQ(gridValue(QStringLiteral("F013")), QStringLiteral("25 Sec."));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KLN2 Series Dalto Software: north pump.KLN2S"));
}

TEST_F(MainWindowFiles, ProgramServicesHandTheCloseAndCommandLineToTheProjectCommands) {
    ProgramServices program;
    auto window = std::make_unique<TMainForm>(program);
    program.setMainForm(window.get());
    const QString file = env.file(QStringLiteral("kept.KLN2S"));
    dialogs.thenCancel();
    EXPECT_FALSE(program.SaveDriveFile1Click()) << "a cancelled save dialog wrote nothing";
    dialogs.then(file);
    prompts().then(pbNo, QStringLiteral("project information"));
    EXPECT_TRUE(program.SaveDriveFile1Click());
    EXPECT_EQ(State().ProjectFileName, file);

    State().ProjectFileName.clear();
    State().OpenOverviewAfterLoad = false;
    State().CommandLineFileValid = true;
    program.OpenProjectFile(file);
    EXPECT_EQ(State().ProjectFileName, file);
    EXPECT_FALSE(State().CommandLineFileValid);
    window.reset();
}

}  // namespace
}  // namespace kln2::test
