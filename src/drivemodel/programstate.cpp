#include "drivemodel/programstate.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kln2 {

ProgramState &State() {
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

void InitNumberFormat() {
    TNumberFormat &nf = State().NumberFormat;
    // The default locale is the system one unless something chose another, and the text routines
    // read the default too: both must agree on the separators.
    nf.Locale = QLocale();
    nf.DecimalSeparator = nf.Locale.decimalPoint().isEmpty() ? QLatin1Char('.') : nf.Locale.decimalPoint().at(0);
    nf.ThousandSeparator = nf.Locale.groupSeparator().isEmpty() ? QLatin1Char(',') : nf.Locale.groupSeparator().at(0);
    // A locale whose two separators coincide could not be read back; the program then works
    // with the point and the comma throughout.
    if (nf.DecimalSeparator == nf.ThousandSeparator) {
        nf.DecimalSeparator = QLatin1Char('.');
        nf.ThousandSeparator = QLatin1Char(',');
        nf.Locale = QLocale::c();
        QLocale::setDefault(QLocale::c());
    }
}

void InitProgramState() {
    ProgramState &s = State();
    s = ProgramState();

    s.DependencySlots.fill(-1);
    s.SpecialRegisters.fill(0xFFFF);
    s.CaseTitles = {QStringLiteral("CASE Parameters P1"), QStringLiteral("CASE Parameters P2")};
    s.ProgramFolder = executableFolder();
    s.TempFolder = paths::privateTempFolder();
    while (s.TempFolder.size() > 1 && s.TempFolder.endsWith(QLatin1Char('/')))
        s.TempFolder.chop(1);
    InitNumberFormat();
}

}  // namespace kln2
