#include "drivemodel/programstate.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kln2 {

ProgramState &programState() {
    static ProgramState state;
    return state;
}

namespace {

QString executableFolder() {
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

}  // namespace

void initNumberFormat() {
    NumberFormat &nf = programState().numberFormat;
    // The default locale is the system one unless something chose another, and the text routines
    // read the default too: both must agree on the separators.
    nf.locale = QLocale();
    nf.decimalSeparator = nf.locale.decimalPoint().isEmpty() ? QLatin1Char('.') : nf.locale.decimalPoint().at(0);
    nf.thousandSeparator = nf.locale.groupSeparator().isEmpty() ? QLatin1Char(',') : nf.locale.groupSeparator().at(0);
    // A locale whose two separators coincide could not be read back; the program then works
    // with the point and the comma throughout.
    if (nf.decimalSeparator == nf.thousandSeparator) {
        nf.decimalSeparator = QLatin1Char('.');
        nf.thousandSeparator = QLatin1Char(',');
        nf.locale = QLocale::c();
        QLocale::setDefault(QLocale::c());
    }
}

void initProgramState() {
    ProgramState &s = programState();
    s = ProgramState();

    s.dependencySlots.fill(-1);
    s.specialRegisters.fill(0xFFFF);
    s.caseTitles = {QStringLiteral("CASE Parameters P1"), QStringLiteral("CASE Parameters P2")};
    s.programFolder = executableFolder();
    s.tempFolder = paths::privateTempFolder();
    while (s.tempFolder.size() > 1 && s.tempFolder.endsWith(QLatin1Char('/')))
        s.tempFolder.chop(1);
    initNumberFormat();
}

}  // namespace kln2
