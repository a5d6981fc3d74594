// Times what the program's end stores in the settings file (the communication settings and the
// search text, one change among them) with a settings file of 100,000 lines (about 2 MB), against
// the same end with a file of the usual size in the same run: with the parsed file kept in memory
// and the change set written once, the large file costs what one write of it costs, not that
// many times over (the ratio). Also printed: the start's first read of the large file, one option
// changed alone and one atomic write of the file's bytes (written, flushed to disk and renamed, as
// the store writes), the floor of any change. The end also lists the serial ports, whatever the
// file. Prints medians. Build with CMAKE_BUILD_TYPE=Release and without the sanitizers for figures
// that mean something.
//
//   bench-settings-exit [runs]      (default 30)

#include "comm/drivelink.h"
#include "foundation/settingsstore.h"
#include "platform/atomicfile.h"
#include "platform/inistore.h"
#include "platform/paths.h"
#include "platform/promptservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kln2;

namespace {

constexpr int kLargeLines = 100000;

// A settings file of `lines` values of about twenty bytes, under the area of some other tool,
// and the program's own settings of an earlier run.
QByteArray settingsFileOf(int lines) {
    QByteArray text = "[SOFTWARE\\QUENDERSTALL\\KLN2\\HISTORY\\Entries]\n";
    text.reserve(lines * 22 + 1024);
    for (int i = 0; i < lines; ++i)
        text += "E" + QByteArray::number(i) + "=entry of " + QByteArray::number(i % 1000) + '\n';
    text += "\n[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\SETUP]\nBAUDRATE=1\n"
            "\n[SOFTWARE\\QUENDERSTALL\\KLN2\\SETUP\\FHIS]\nSF=\n";
    return text;
}

bool put(const QString &file, const QByteArray &bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double millisOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The program's end: the link's settings (a batch of their own) and the search text, in one batch.
void programEnd(int run) {
    const SettingsBatch end;
    DriveLinkSettings link;
    link.baudIndex = run % 2 == 0 ? 2 : 3;
    saveDriveLinkSettings(link);
    SettingsSection setup;
    setup.setPath(kRegSetupPath);
    setup.writeString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("Ramp"));
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ScriptedPromptService prompts;  // any message would be a fault here: it is counted, not shown
    PromptServiceGuard guard(&prompts);
    int runs = 30;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString file = paths::settingsFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray large = settingsFileOf(kLargeLines);
    const QByteArray usual = settingsFileOf(100);

    std::vector<double> firstRead, endLarge, oneOption, oneWrite, endUsual;
    int writes = 0;
    const IniStore::WriterOverride count([&writes](const QString &f, const QByteArray &text) {
        ++writes;
        return IniStore::writeFile(f, text);
    });
    SettingsSection setup;
    setup.setPath(kRegSetupPath);
    for (int run = 0; run < runs; ++run) {
        // A file another process put there: the store reads it afresh.
        if (!put(file, large)) {
            std::fprintf(stderr, "the settings file could not be written\n");
            return 1;
        }
        firstRead.push_back(millisOf([&] { (void)setup.readString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()); }));
        writes = 0;
        endLarge.push_back(millisOf([run] { programEnd(run); }));
        if (writes != 1) {
            std::fprintf(stderr, "run %d: the end wrote the file %d times\n", run, writes);
            return 1;
        }
        oneOption.push_back(millisOf([&] { setup.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L22"), run % 2 == 0); }));
        QFile current(file);
        if (!current.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray written = current.readAll();
        oneWrite.push_back(millisOf([&] { (void)writeFileAtomically(file + QStringLiteral(".peer"), written); }));

        if (!put(file, usual))
            return 1;
        (void)setup.readString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
        endUsual.push_back(millisOf([run] { programEnd(run); }));
    }
    if (!prompts.shown().isEmpty()) {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(prompts.shown().first().text));
        return 1;
    }
    std::printf("settings: a file of %d lines (%.1f MB) and one of 100 lines, %d runs\n", kLargeLines,
                double(large.size()) / (1024.0 * 1024.0), runs);
    std::printf("  first read of the large file           median %8.2f ms\n", median(firstRead));
    std::printf("  program's end, large file (1 write)    median %8.2f ms\n", median(endLarge));
    std::printf("  one option changed alone, large file   median %8.2f ms\n", median(oneOption));
    std::printf("  one atomic write of the large file     median %8.2f ms\n", median(oneWrite));
    std::printf("  program's end, 100-line file           median %8.2f ms\n", median(endUsual));
    std::printf("ratio settings-exit %.2f\n", median(endUsual) > 0 ? median(endLarge) / median(endUsual) : 0.0);
    return 0;
}
