// Started by hand under Xvfb: the update dialog against a local HTTPS server with a private
// certificate authority, walked through its pages as a user would, with a picture of the screen
// saved at each step.
//
//     update_probe OUTPUT_PREFIX          the walk through the dialog
//     update_probe serve FOLDER           only the server, for the program itself: writes the
//                                         settings that point the program at it into the
//                                         settings file of $XDG_CONFIG_HOME and serves until killed;
//                                         the update is version 1.3.0.0 of the files in FOLDER
//                                         (each under its own name), or a sample when FOLDER
//                                         holds none

#include "widgets/programinfo.h"
#include "app/updatedialog.h"
#include "foundation/settingsstore.h"
#include "support/updateserver.h"
#include "widgets/messageboxpromptservice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace kln2;
using namespace kln2::test;

namespace {

const QString kControlPath = QStringLiteral("update/QS/KLN2NDALTO/KLN2NDALTO.INF");

void publish(UpdateServer &server, bool badHash) {
    server.requireLogin(kUpdateUserName, kUpdatePassword);
    const QList<ServedFile> files = {
        {QStringLiteral("kln2dalto-1.3.0.0.bin"), QByteArray(40 * 1024 * 1024, 'k'), badHash ? QByteArray(64, 'a') : QByteArray(), -1},
        {QStringLiteral("help/kln2dalto.htm"), QByteArray("<html>help</html>"), {}, -1},
        {QStringLiteral("docs/KLN2 User Manual.pdf"), QByteArray(3 * 1024 * 1024, 'm'), {}, -1},
    };
    server.addFile(kControlPath,
                   updateControlText(QStringLiteral("1.3.0.0"),
                                     QStringLiteral("Version 1.3.0.0\n\n- The trend recorder keeps up to 50,000 samples per "
                                                    "channel.\n- New gauges on the monitor panel.\n- The status window "
                                                    "reads the fault history in two requests."),
                                     files));
    for (const ServedFile &f : files)
        server.addFile(QStringLiteral("update/QS/KLN2NDALTO/") + f.name.section(QLatin1Char('/'), -1), f.content);
}

void pointAt(const UpdateServer &server, const TestCertificates &certs) {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("URL"), server.url(kControlPath));
    reg.writeString(QStringLiteral("AutomaticUpdate\\Server"), QStringLiteral("CAFILE"), certs.caFile());
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // The message boxes the user sees, as the program shows them.
    MessageBoxPromptService boxes;
    PromptServiceGuard boxesShown(&boxes);
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_probe OUTPUT_PREFIX | update_probe serve FOLDER\n");
        return 2;
    }
    TestCertificates certs;
    if (!certs.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(certs.errorText()));
        return 1;
    }
    UpdateServer server(certs);
    publish(server, false);
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorText()));
        return 1;
    }
    pointAt(server, certs);
    if (QByteArray(argv[1]) == "serve") {
        const QDir folder(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        QList<ServedFile> files;
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile f(folder.filePath(name));
            if (argc > 2 && f.open(QIODevice::ReadOnly))
                files.append({name, f.readAll(), {}, -1});
        }
        if (!files.isEmpty()) {
            server.addFile(kControlPath, updateControlText(QStringLiteral("1.3.0.0"), QStringLiteral("Files of ") + folder.path(), files));
            for (const ServedFile &f : files)
                server.addFile(QStringLiteral("update/QS/KLN2NDALTO/") + f.name, f.content);
        }
        std::fprintf(stdout, "serving %s (%lld file(s) from %s)\n", qPrintable(server.url(kControlPath)),
                     static_cast<long long>(files.size()), qPrintable(folder.path()));
        std::fflush(stdout);
        return app.exec();
    }

    const QString prefix = QString::fromLocal8Bit(argv[1]);
    auto shot = [&prefix](const char *name) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->repaint();
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + QString::fromLatin1(name) + QStringLiteral(".png"));
        std::fprintf(stderr, "saved %s\n", name);
    };

    UpdateDialog dialog;
    dialog.initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                        UpdateDialog::infoFileUrl(), kUpdateStartKey);
    dialog.updateClient().programFolder = QStringLiteral("/nonexistent-program-folder");

    // One step each time the pilot ticks, once the page it waits for is shown.
    struct Step {
        int page;  // -1: a message box
        std::function<void()> action;
    };
    // Clicked from the event loop, not from inside the pilot's tick: a click may start a run that
    // waits for the pilot's next ticks.
    struct Later {
        QPushButton *b;
        void click() const { QTimer::singleShot(0, b, &QPushButton::click); }
    };
    auto button = [&dialog](int page, const char *caption) {
        return std::make_unique<Later>(Later{dialog.button(page, QString::fromUtf8(caption))});
    };
    QList<Step> steps = {
        {0, [&] { shot("0-first-start"); button(0, "&Proxy Settings")->click(); }},
        {8, [&] { shot("8-proxy"); button(8, "&Cancel")->click(); }},
        {0, [&] { button(0, "&Close")->click(); }},
    };
    int next = 0;
    QTimer pilot;
    QObject::connect(&pilot, &QTimer::timeout, [&] {
        if (next >= steps.size())
            return;
        const Step &s = steps.at(next);
        if (s.page == -1) {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++next;
                shot(next == steps.size() && steps.size() > 4 ? "message-restart" : "message-run");
                QTimer::singleShot(0, box->button(QMessageBox::Ok), &QPushButton::click);
            }
            return;
        }
        if (!dialog.isVisible() || dialog.currentPage() != s.page)
            return;
        ++next;
        s.action();
    });
    pilot.start(400);
    dialog.showUpdateDialog(QString());

    // The second show: check, the update and its pages.
    steps = {
        {1, [&] { shot("1-check"); button(1, "&Check Now")->click(); }},
        {2, [&] { shot("2-available"); button(2, "&Update Now")->click(); }},
        {3, [&] { shot("3-whats-new"); button(3, "&Next")->click(); }},
        {5, [&] {
             shot("5-files");
             for (int i = 0; i < dialog.fileList()->count(); ++i)
                 dialog.fileList()->item(i)->setCheckState(Qt::Unchecked);
             shot("5-files-none");
             dialog.fileList()->item(0)->setCheckState(Qt::Checked);
             dialog.fileList()->item(2)->setCheckState(Qt::Checked);
             button(5, "&Next")->click();
         }},
        {6, [&] { shot("6-download"); }},
        {7, [&] { shot("7-restart"); button(7, "&Restart Now")->click(); }},
        {-1, [] {}},
    };
    next = 0;
    pilot.setInterval(30);
    dialog.showUpdateDialog(QString());
    // A run whose file does not match: the message the user sees.
    publish(server, true);
    dialog.updateClient().newVersionAvailable();
    steps = {
        {2, [&] { button(2, "&Update Now")->click(); }},
        {3, [&] { button(3, "&Next")->click(); }},
        {5, [&] { button(5, "&Next")->click(); }},
        {-1, [] {}},
    };
    next = 0;
    dialog.showUpdateDialog(QStringLiteral("KLN2"));
    return 0;
}
