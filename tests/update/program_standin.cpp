// Stands in for the program in the tests of the update's restart. Copied into a program folder
// and started there the ways a user starts the program, it does what the program does with its
// start name and with the update, and writes down what it saw:
//
//     update_program_standin where
//         prints the path it was started by and the program an update of "kln2dalto" would start
//     update_program_standin update MARKER STOP URL CAFILE
//         the program with an update waiting: takes over what an earlier update left (as the
//         program does first), runs the update of URL with every question answered yes, and ends;
//         the program it starts afterwards gets "stay MARKER STOP"
//     update_program_standin stay MARKER STOP
//         the program after an update: takes over what the update left and runs until STOP exists
//
// Each run in a program folder appends a line to MARKER: how it ran, the file it runs from, the
// backups in its folder before and after its take-over, and its process number.

#include "platform/paths.h"
#include "update/restartchoice.h"
#include "update/updateclient.h"
#include "update/updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace kln2;

// OpenSSL keeps a random generator per thread, freed as the thread ends. Qt's network thread may
// still be ending when the stand-in ends right after its update, and the leak checker then finds
// the generator of a thread that is gone. Nothing of ours allocates there.
extern "C" const char *__lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

namespace {

QString backupsBesideMe() {
    const QStringList names = QDir(QCoreApplication::applicationDirPath())
                                  .entryList({QLatin1Char('*') + UpdateInstaller::backupSuffix()},
                                             QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    return names.join(QLatin1Char(','));
}

void note(const QString &marker, const QString &line) {
    QFile f(marker);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((line + QLatin1Char('\n')).toUtf8());
}

// What the program does first when it starts.
void takeOver(const QString &marker, const QString &how) {
    const QString before = backupsBesideMe();
    UpdateInstaller::removeBackups(paths::privateTempFolder());
    note(marker, QStringLiteral("%1 %2 backups-before=%3 backups-after=%4 pid=%5")
                     .arg(how, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), before, backupsBesideMe())
                     .arg(::getpid()));
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("where") && args.size() == 1) {
        const UpdateClient web;
        const RestartChoice choice =
            chooseRestartProgram(web.programFile, web.runningProgram, web.programFolder, {QStringLiteral("kln2dalto")});
        std::printf("start %s\nrestart %s\n", qUtf8Printable(programStartPath()),
                    qUtf8Printable(choice.program.isEmpty() ? QStringLiteral("refused") : choice.program));
        return 0;
    }
    if (mode == QLatin1String("update") && args.size() == 5) {
        const QString marker = args.at(1);
        takeOver(marker, mode);
        UpdateClient web;
        web.infoFileUrl = QUrl(args.at(3));
        web.extraCaCertificates = QSslCertificate::fromPath(args.at(4));
        web.currentVersion = QStringLiteral("1.2.0.3");
        web.tempDirectory = paths::privateTempFolder();
        web.programArguments = {QStringLiteral("stay"), marker, args.at(2)};
        web.onStatus = [&marker](int code) { note(marker, QStringLiteral("status %1").arg(code)); };
        web.onEndProgram = [](bool &mayEnd) { mayEnd = true; };
        const bool updated = web.doUpdate(true);
        note(marker, QStringLiteral("updated %1 restarted %2").arg(updated ? "yes" : "no", web.restartProgram()));
        return updated ? 0 : 1;
    }
    if (mode == QLatin1String("stay") && args.size() == 3) {
        takeOver(args.at(1), mode);
        const QString stop = args.at(2);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&stop] {
            if (QFileInfo::exists(stop))
                QCoreApplication::quit();
        });
        poll.start(50);
        // Never left behind by a test that failed before it said stop.
        QTimer::singleShot(120000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    std::fprintf(stderr, "usage: update_program_standin where | update MARKER STOP URL CAFILE | stay MARKER STOP\n");
    return 2;
}
