// Started by hand under Xvfb: the link taken away as a user meets it, with the program's own
// message boxes and error dialog; a picture of the screen is taken whenever a box is up (then it
// is answered with its default button, Abort in the error dialog) and at the end of each case.
//
//     linkloss_probe OUTPUT_PREFIX
//
// Cases: the monitor, trend and status windows with the simulator killed, a whole-set write with
// the simulator killed, and the trend recorder against a starter that floods every answer.

#include "comm/programmodules.h"
#include "app/programservices.h"
#include "app/mainwindow.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/parametertransfer.h"
#include "commwindows/commerrordialog.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "monitor/monitorpanel.h"
#include "support/starter_sim.h"
#include "trend/trendstate.h"
#include "trend/trendrecorderwindow.h"
#include "widgets/messageboxpromptservice.h"
#include "widgets/uihelper.h"
#include "support/testprogram.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace kln2;
using kln2::test::StarterSim;

namespace {

QString g_prefix;
int g_shot = 0;

void shoot(const QString &what) {
    QApplication::processEvents();
    const QString file = QStringLiteral("%1-%2-%3.png").arg(g_prefix).arg(++g_shot, 2, 10, QLatin1Char('0')).arg(what);
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    std::printf("%s\n", qPrintable(file));
}

// Takes a picture of every box that comes up and answers it as Return would.
class BoxWatcher : public QObject {
public:
    explicit BoxWatcher(const QString &what) : m_what(what) {
        m_timer.setInterval(400);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box == m_last || !(qobject_cast<QMessageBox *>(box) || qobject_cast<CommErrorDialog *>(box)))
                return;
            m_last = box;
            shoot(m_what + QStringLiteral("-box"));
            if (auto *error = qobject_cast<CommErrorDialog *>(box))
                error->abortButton->click();
            else
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            QTimer::singleShot(100, this, [this] { m_last = nullptr; });
        });
        m_timer.start();
    }

private:
    QString m_what;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

void runFor(int ms, const std::function<bool()> &done = {}) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: linkloss_probe OUTPUT_PREFIX\n");
        return 2;
    }
    g_prefix = QString::fromLocal8Bit(argv[1]);
    MessageBoxPromptService boxes;
    PromptServiceGuard guard(&boxes);
    initProgramModules();
    selectFirmwareAndModel(18, 14);
    programState().showScanResults = false;
    programState().programStarted = true;
    ProgramServices services;
    DriveLink link;
    kln2::test::TestProgram program(link);
    services.setProgram(&program.program());
    MainWindow form(program, services);
    services.setMainForm(&form);
    CommErrorDialog errorWindow(program);
    form.setGeometry(0, 0, 1600, 1000);
    form.show();

    std::unique_ptr<StarterSim> sim;
    const auto online = [&](const QStringList &faults = {}) {
        StarterSim::Setup setup;
        setup.commands = faults;
        sim = std::make_unique<StarterSim>(setup);
        if (!sim->start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim->errorText()));
            std::exit(1);
        }
        DriveLinkSettings s;
        s.medium = 1;
        s.tcpHost = QStringLiteral("127.0.0.1");
        s.tcpPort = sim->port();
        s.tcpRequestDelay = 5;
        s.tcpResponseTimeout = 25;
        link.setSettings(s);
        programState().deviceAddress = 1;
        link.openCommunications();
    };
    const auto killAfter = [&](int ms) { QTimer::singleShot(ms, [&] { sim->kill(); }); };

    {
        online();
        MonitorPanel w(program, &form);
        w.show();
        selectComboValue(w.signalSelector(1), 2);
        selectComboValue(w.signalSelector(2), 5);
        BoxWatcher watch(QStringLiteral("monitor"));
        killAfter(2500);
        QTimer::singleShot(1500, [] { shoot(QStringLiteral("monitor-running")); });
        w.start();
        runFor(800);
        shoot(QStringLiteral("monitor-after"));
        w.close();
    }
    {
        online();
        TrendRecorderWindow w(form.program(), &form);
        w.show();
        selectComboValue(w.channel(1).signal, 2);
        selectComboValue(w.channel(2).signal, 3);
        BoxWatcher watch(QStringLiteral("trend"));
        killAfter(3000);
        w.start();
        runFor(800);
        shoot(QStringLiteral("trend-after"));
        w.close();
    }
    {
        online();
        StatusWindow w(program, &form);
        w.show();
        BoxWatcher watch(QStringLiteral("status"));
        killAfter(1500);
        w.start();
        runFor(800);
        shoot(QStringLiteral("status-after"));
        w.close();
    }
    {
        online({StarterSim::delay(40)});
        BoxWatcher watch(QStringLiteral("write"));
        killAfter(1500);
        transmitAllParameters(link, programState().selectedControlMode, kTransferAll);
        runFor(800);
        shoot(QStringLiteral("write-after"));
    }
    {
        online();
        TrendRecorderWindow w(form.program(), &form);
        w.show();
        selectComboValue(w.channel(1).signal, 2);
        BoxWatcher watch(QStringLiteral("flood"));
        QTimer::singleShot(2000, [&] { sim->setControl({StarterSim::flood(3000)}); });
        // Each flooded read fails only after its retries (about 2.5 s with these settings).
        QTimer::singleShot(8000, [] { shoot(QStringLiteral("flood-running")); });
        QTimer::singleShot(9000, [&] { w.stop(); });
        w.start();
        runFor(500);
        w.close();
    }
    link.closeCommunications();
    return 0;
}
