// Reads or writes one setting through the settings store, so tests can check that what
// one process stores another one reads.
//   settings-probe read PATH SECTION NAME DEFAULT
//   settings-probe write PATH SECTION NAME VALUE
#include "foundation/settingsstore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    kln2::SettingsSection reg;
    reg.setPath(args[2]);
    if (args[1] == QLatin1String("read")) {
        QTextStream(stdout) << reg.readString(args[3], args[4], args[5]) << '\n';
        return 0;
    }
    if (args[1] == QLatin1String("write")) {
        reg.writeString(args[3], args[4], args[5]);
        return 0;
    }
    return 2;
}
