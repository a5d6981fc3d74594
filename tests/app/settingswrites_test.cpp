// The program's change sets reach the settings file in one write each: the start, the options'
// Accept and the program's end, and none where nothing changed. The writes are counted where the
// settings store replaces the file.

#include "app/mainwindow.h"
#include "comm/programmodules.h"
#include "app/programpropertiesdialog.h"
#include "widgets/programinfo.h"
#include "app/programservices.h"
#include "comm/drivelink.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "platform/inistore.h"
#include "platform/paths.h"
#include "widgets/modalrunner.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <functional>
#include <memory>

namespace kln2::test {
namespace {

// The program as its body builds it, as far as settings go: the link, the services that reach it,
// the main window and the options window.
struct ProgramRun {
    TestProgram program;
    ProgramServices services;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ProgramPropertiesDialog> options;
    ModalScript windows;

    // The constructor registers the modules, hands the program to the services and builds the
    // options window, but leaves the main window to start(), so a row can count the writes made by
    // a start itself.
    ProgramRun() {
        initProgramModules();
        services.setProgram(&program.program());
        options = std::make_unique<ProgramPropertiesDialog>(program);
    }
    // This runs while the main window still exists and clears the services' pointer to it. Members
    // are destroyed in reverse order, so mainWindow goes before services.
    ~ProgramRun() { services.setMainForm(nullptr); }

    // The window is registered with the services and the program is marked started before the
    // window is shown. A row counts its writes around this whole call.
    void start() {
        mainWindow = std::make_unique<MainWindow>(program, services);
        services.setMainForm(mainWindow.get());
        programState().programStarted = true;
        mainWindow->show();
    }

    // The OK answer to the end question is queued before close() because the prompts are strict. A
    // hidden window afterwards shows that the end was accepted.
    void end(ScriptedPromptService &prompts) {
        prompts.then(pbOk, QStringLiteral("End Software?"));
        mainWindow->close();
        ASSERT_FALSE(mainWindow->isVisible());
    }

    // The handler runs inside the options window's own modal loop: it applies the edit, then
    // presses save.
    void accept(const std::function<void(ProgramPropertiesDialog &)> &edit) {
        windows.then(QStringLiteral("Program Properties"), [edit](QDialog &d) {
            auto &w = static_cast<ProgramPropertiesDialog &>(d);
            edit(w);
            w.saveButton()->click();
        });
        showModal(*options);
    }

    // The link's settings with another baud rate, not yet stored.
    void changeTheLink() {
        DriveLinkSettings settings = program.program().link().settings();
        // The end-of-program row expects index 3 under SETUP/BAUDRATE in the file.
        settings.baudIndex = 3;
        program.program().link().setSettings(settings);
    }
};

// Reads one value straight from the settings file on disk. The key path is built as
// SettingsSection builds it for this path and section, and the raw text is decoded as IniStore
// decodes it. An unreadable file or a missing key gives nullopt.
std::optional<QString> stored(const QString &path, const QString &section, const QString &name) {
    SettingsSection reg;
    reg.setPath(path);
    QFile file(paths::settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QString> raw = IniDocument::parse(file.readAll()).raw(reg.keyPath(section), name);
    return raw ? IniStore::decodeValue(*raw) : std::nullopt;
}

TEST(SettingsWrites, EachChangeSetOfTheProgramIsOneWriteOfTheFile) {
    struct Row {
        const char *name;
        std::function<void(ProgramRun &, ScriptedPromptService &)> before;  // not counted
        std::function<void(ProgramRun &, ScriptedPromptService &)> act;     // counted
        int writes;
        std::function<void()> check;  // what the file holds afterwards
    };
    const auto start = [](ProgramRun &run, ScriptedPromptService &) { run.start(); };
    // A row can use this as both before and act; the second accept then finds L22 already stored
    // and has nothing to write.
    const auto tickL22 = [](ProgramRun &run, ScriptedPromptService &) {
        run.accept([](ProgramPropertiesDialog &w) { w.box(QStringLiteral("L22"))->setChecked(true); });
    };
    const auto nothing = [](ProgramRun &, ScriptedPromptService &) {};
    const Row rows[] = {
        {"the first start", nothing, start, 1,
         [] {
             EXPECT_EQ(stored(kRegSetupPath, QStringLiteral("PROGRAM"), QStringLiteral("VERSION")),
                       kProgramVersion);
         }},
        {"a start like the one before",
         [](ProgramRun &run, ScriptedPromptService &) {
             // A first start writes the file. Dropping the window leaves that file in place, so
             // the counted second start finds nothing to change.
             run.start();
             run.mainWindow.reset();
         },
         start, 0, [] {}},
        {"the options accepted with a box ticked", nothing, tickL22, 1,
         [] { EXPECT_EQ(stored(kRegSetupPath, QStringLiteral("PRG"), QStringLiteral("L22")), QStringLiteral("1")); }},
        {"the options accepted as they were stored", tickL22, tickL22, 0, [] {}},
        {"the program's end with the link and the search changed",
         [](ProgramRun &run, ScriptedPromptService &) {
             // The start stores the current values first; the link and the search text change
             // afterwards, so only the end has something to write.
             run.start();
             run.changeTheLink();
             programState().searchText = QStringLiteral("Ramp");
         },
         [](ProgramRun &run, ScriptedPromptService &prompts) { run.end(prompts); }, 1,
         [] {
             EXPECT_EQ(stored(kRegComPath, QStringLiteral("SETUP"), QStringLiteral("BAUDRATE")), QStringLiteral("3"));
             EXPECT_EQ(stored(kRegSetupPath, QStringLiteral("FHIS"), QStringLiteral("SF")), QStringLiteral("Ramp"));
         }},
        {"the program's end with nothing changed",
         [](ProgramRun &run, ScriptedPromptService &) {
             // The link settings and search text are written as they stand, so the end finds the
             // file already holding them.
             run.start();
             saveDriveLinkSettings(run.program.program().link().settings());
             SettingsSection setup;
             setup.setPath(kRegSetupPath);
             setup.writeString(QStringLiteral("FHIS"), QStringLiteral("SF"), programState().searchText);
         },
         [](ProgramRun &run, ScriptedPromptService &prompts) { run.end(prompts); }, 0, [] {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own environment and a fresh ProgramRun, so check() sees only what that
        // row wrote.
        IsolatedEnvironment env;
        env.prompts().setStrict(true);
        ProgramRun run;
        row.before(run, env.prompts());
        int writes = 0;
        {
            // The override counts every file replacement and still performs it, so check() can
            // read the real result. Its scope covers act only, so the writes of before and of the
            // destruction of run are not counted.
            const IniStore::WriterOverride count([&writes](const QString &file, const QByteArray &text) {
                ++writes;
                return IniStore::writeFile(file, text);
            });
            row.act(run, env.prompts());
        }
        EXPECT_EQ(writes, row.writes);
        row.check();
        // Strict prompts record an unscripted prompt as a mismatch. Finished scripts show that
        // every queued answer and window step was reached.
        EXPECT_TRUE(env.prompts().mismatches().isEmpty()) << env.prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(env.prompts().scriptDone());
        EXPECT_TRUE(run.windows.scriptDone());
    }
}

// The program's end cannot leave a failure to the event loop, which has stopped by then: the user
// hears of it before the program ends, and the file stays as it was.
TEST(SettingsWrites, AnEndTheFileCannotTakeIsToldBeforeTheProgramEnds) {
    IsolatedEnvironment env;
    env.prompts().setStrict(true);
    ProgramRun run;
    run.start();
    run.changeTheLink();
    const QString file = paths::settingsFile();
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // These bytes are kept so the file can be compared after the failed write.
    const QByteArray before = stored.readAll();
    stored.close();

    const ObeyFilePermissions obey;
    const QString folder = QFileInfo(file).absolutePath();
    // Without write permission on the folder, the store cannot replace the file there. The owner
    // keeps read and execute so the old file can still be read.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The answers are used in order: the end question first, then the failure notice, which must
    // come during close().
    env.prompts().then(pbOk, QStringLiteral("End Software?"));
    env.prompts().then(pbOk, QStringLiteral("The settings could not be saved"));
    run.mainWindow->close();
    const QStringList told = env.prompts().shownTexts();
    // Write permission is given back right after close(), before any check runs.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(run.mainWindow->isVisible());
    // The expected notice combines the file path with the system's text for the refused write.
    EXPECT_EQ(told, (QStringList{QStringLiteral("End Software?"), settingsNotSavedText(file, QStringLiteral("Permission denied"))}));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
    EXPECT_TRUE(env.prompts().mismatches().isEmpty()) << env.prompts().mismatches().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace kln2::test
