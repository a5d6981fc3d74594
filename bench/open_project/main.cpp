// Times opening a project file until the parameter grid shows all of it: the save question (not
// asked, nothing is modified), both passes of the reader, the table rebuild for the file's model,
// the copy into the program memory, the grid refill, the choice of the "all parameters" view (the
// tree's top node) and the paint of the grid with every row of that view in sight (the page is
// tall enough for all of them). Two files of different drive models are opened in turn, so that
// every open rebuilds the tables as a real one does. Prints the median time. Build with
// CMAKE_BUILD_TYPE=Release and without the sanitizers for figures that mean something.
//
//   bench-open-project [runs]      (default 200)

#include "parameters/parametergridpage.h"
#include "comm/programmodules.h"
#include "project/projectcommands.h"
#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kln2;

namespace {

// The main window's part of an open, reduced to the parameter page.
class GridHost : public ProjectCommandsHost {
public:
    explicit GridHost(ParameterGridPage &page) : m_page(page) {}
    void showProgramMemory() override { m_page.showProgramMemory(); }
    void parameterValuesChanged() override {
        m_page.updateParameterTable(m_page.selectedStateIndex(), 1, false, m_page.overviewMode());
    }

private:
    ParameterGridPage &m_page;
};

void select(int firmwareIndex, int model) {
    selectFirmwareAndModel(firmwareIndex, model);
}

// A project of that selection with a few values off their defaults.
bool writeProject(const QString &file, int firmwareIndex, int model) {
    select(firmwareIndex, model);
    const int column = programState().selectedControlMode;
    const ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *rec = s.prmTable[size_t(slot)].get();
        if (rec && rec->parameterId == QStringLiteral("F013"))
            setParameterValue(slot, column, true, 25 * kFixedOne);
        if (rec && rec->parameterId == QStringLiteral("F023"))
            setParameterValue(slot, column, true, 15000);
    }
    return writeProjectFile(programState().prmTable, file);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ScriptedPromptService prompts;  // any question would be a fault here: it is counted, not shown
    PromptServiceGuard guard(&prompts);

    int runs = 200;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));

    initProgramModules();
    ProgramState &s = programState();
    QTemporaryDir dir;
    const QString files[2] = {dir.filePath(QStringLiteral("pump 150.KLN2S")), dir.filePath(QStringLiteral("fan 361.KLN2S"))};
    for (int i = 0; i < 3; ++i)
        prompts.then(pbNo);
    if (!writeProject(files[0], 18, 10) || !writeProject(files[1], 15, 14)) {
        std::fprintf(stderr, "the project files could not be written\n");
        return 1;
    }
    prompts.clear();

    // The page and the commands are handed what is program-wide as in the program; the link
    // never opens.
    DriveLink link;
    Program program(s, programEvents(), fileState(), link, busOwner(), commStateData());
    ParameterGridPage page(program);
    page.resize(1400, 900);
    page.show();
    QTableView &grid = *page.parameterGrid();
    QObject::connect(&programEvents(), &ProgramEvents::tablesRebuilt, &page, &ParameterGridPage::tablesRebuilt);
    s.programStarted = true;
    s.openOverviewAfterRead = false;  // no information window
    s.openOverviewAfterLoad = true;   // the program-memory view, as after a real open
    select(0, 1);
    GridHost host(page);
    ProjectCommands commands(program, host, nullptr, nullptr);
    QApplication::processEvents();
    // The page made tall enough for every row of the all-parameters view of either file.
    int mostRows = 0;
    for (const QString &file : files) {
        commands.openProjectFile(file);
        page.selectTreeNode(0);
        QApplication::processEvents();
        mostRows = std::max(mostRows, grid.model()->rowCount());
    }
    const int rowHeight = grid.verticalHeader()->defaultSectionSize();
    page.resize(1400, page.height() - grid.viewport()->height() + (mostRows + 2) * rowHeight);
    QApplication::processEvents();

    std::vector<double> millis;
    millis.reserve(size_t(runs));
    for (int run = 0; run < runs; ++run) {
        s.projectModified.fill(false);
        const auto start = std::chrono::steady_clock::now();
        commands.openProjectFile(files[run % 2]);
        page.selectTreeNode(0);
        grid.viewport()->repaint();
        QApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (s.projectFileName != files[run % 2]) {
            std::fprintf(stderr, "run %d: the project did not open\n", run);
            return 1;
        }
        // Every row of the view was in sight when the grid was painted.
        const int rows = grid.model()->rowCount();
        if (rows < 50 || grid.rowViewportPosition(rows - 1) + grid.rowHeight(rows - 1) > grid.viewport()->height()) {
            std::fprintf(stderr, "run %d: %d rows, not all of them painted\n", run, rows);
            return 1;
        }
    }
    if (!prompts.shown().isEmpty()) {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(prompts.shown().first().text));
        return 1;
    }
    std::sort(millis.begin(), millis.end());
    std::printf("opens: %zu, all %d rows of the all-parameters view painted\n", millis.size(), grid.model()->rowCount());
    std::printf("median open-to-grid-ready: %.2f ms (target < 20 ms), 95th percentile %.2f ms, min %.2f ms\n",
                millis[millis.size() / 2], millis[millis.size() * 95 / 100], millis.front());
    return 0;
}
