// Times the program's start from the main window's show until the event loop is free again, the
// start-up update check included, against an update server that takes the connection and never
// answers (a firewall that swallows the request), and with the update check switched off, in the
// same run. Prints both medians and their ratio: a silent server must cost the start nothing
// worth noticing. Build with CMAKE_BUILD_TYPE=Release and without the sanitizers for figures that
// mean something.
//
//   bench-update-startup [runs]      (default 10)

#include "app/mainwindow.h"
#include "widgets/programinfo.h"
#include "comm/programmodules.h"
#include "app/programservices.h"
#include "app/updatedialog.h"
#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "foundation/settingsstore.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kln2;

namespace {

const QString kNotification = QStringLiteral("AutomaticUpdate\\UpdateNotification");

// Takes every connection and never says a word.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                socket->setParent(this);
        });
    }
};

// One start: the main window with its update dialog, shown; milliseconds until the loop is free.
double startOnce(Program &program, bool checkOn) {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeBoolean(kNotification, QStringLiteral("UpdateNotification"), checkOn);
    ProgramServices services;
    services.setProgram(&program);
    MainWindow window(program, services);
    services.setMainForm(&window);
    UpdateDialog update;
    window.setUpdateDialog(&update);
    const auto start = std::chrono::steady_clock::now();
    window.show();
    QApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    if (checkOn != update.updateClient().backgroundCheckRunning())
        std::fprintf(stderr, "the start-up check is %s\n", checkOn ? "not running" : "running");
    window.setUpdateDialog(nullptr);
    services.setMainForm(nullptr);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    QApplication app(argc, argv);
    ScriptedPromptService prompts;  // any question would be a fault here: it is counted, not shown
    PromptServiceGuard guard(&prompts);
    int runs = 10;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));

    SilentServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"),
                    QStringLiteral("https://127.0.0.1:%1/update/QS/KLN2NDALTO/KLN2NDALTO.INF").arg(server.serverPort()));
    reg.writeString(kNotification, QStringLiteral("FirstTimeStartID"), kUpdateStartKey);
    reg.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true);  // the welcome page, no start-up questions

    initProgramModules();
    DriveLink link;
    Program program(programState(), programEvents(), fileState(), link, busOwner(), commStateData());
    programState().programStarted = true;
    startOnce(program, false);  // warm-up

    std::vector<double> silent;
    std::vector<double> off;
    for (int run = 0; run < runs; ++run) {
        silent.push_back(startOnce(program, true));
        off.push_back(startOnce(program, false));
    }
    if (!prompts.shown().isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(prompts.shown().first().text));
        return 1;
    }
    const double withSilent = median(silent);
    const double withoutCheck = median(off);
    std::printf("starts: %d each\n", runs);
    std::printf("median start with a silent update server: %.1f ms; with the check switched off: %.1f ms; "
                "ratio %.2f (target < 2 s, ratio near 1)\n",
                withSilent, withoutCheck, withSilent / withoutCheck);
    return 0;
}
