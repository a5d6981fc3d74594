/*
 * Runs the model-dump tool's trend-load and trend-csv commands on recorder files from
 * tests/trend/data, and checks its exit code, stdout and stderr byte for byte. A successful load
 * prints the firmware, frame, record count, each channel's signal code and the first and last
 * record times. A failed load exits with 1, prints only the loader's message on stderr and prints
 * nothing on stdout.
 */
#include "../drivemodel/modeldumprun.h"

#include <QFile>
#include <QProcess>

namespace kln2::test {
namespace {

// sourceDir() honours KLN2_SOURCE_DIR, so the fixtures can be read from another tree.
QString fixture(const char *name) {
    return sourceDir() + QStringLiteral("/tests/trend/data/") + QLatin1String(name);
}

class TrendModelDump : public IsolatedTest {
protected:
    // Works on a copy in the test's own folder, so setting the modification time with touch -d
    // never changes the file in the source tree. The expected output below names this same time as
    // the last record's time, down to the second.
    QString withTime(const char *name, const char *when) {
        const QString target = m_env.file(QLatin1String(name));
        EXPECT_TRUE(QFile::copy(fixture(name), target));
        EXPECT_EQ(QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QLatin1String(when), target}), 0);
        return target;
    }
};

TEST_F(TrendModelDump, TrendLoadPrintsWhatTheLoaderRead) {
    const ModelDumpOutput r = runModelDump({QStringLiteral("trend-load"),
                                            withTime("recorded-three-sweeps.KLN2O", "2024-03-14 23:59:59")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("firmware;401\nframe;150\nrecords;3\nS1;PhsACur\nS2;LneAbVlt\nS3;PowFct\n"
                                "S4;NotUsd\nS5;NotUsd\nS6;ThmCap\nfirst;2024-03-14 13:45:07.123\n"
                                "last;2024-03-14 23:59:59.999\n"));
    EXPECT_TRUE(r.err.isEmpty());
}

// A signal id missing from the table leaves channel 2's code empty, and the load still exits 0.
TEST_F(TrendModelDump, AnUnknownIdPrintsAnEmptyChannel) {
    const ModelDumpOutput r = runModelDump({QStringLiteral("trend-load"), fixture("unknown-signal-id.KLN2O")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\nS2;\nS3;PowFct\n"));
}

// Each message names the line of the fixture where loading stopped, so editing one of these files
// changes its expected message.
TEST_F(TrendModelDump, FailuresExitWithOneAndTheMessage) {
    struct Case {
        const char *file;
        const char *message;
    };
    const Case cases[] = {
        {"units-with-five-keys.KLN2O", "Error Trend Recorder Unit Value line : 36!\n"},
        {"bad-time-field.KLN2O", "Error Trend Recorder data , line : 40!\n"},
        {"no-data-records.KLN2O", "DATA FILE CONTAINS NO INFORMATION!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const ModelDumpOutput r = runModelDump({QStringLiteral("trend-load"), fixture(c.file)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, QByteArray(c.message));
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// The CSV starts with a header of channel names and a blank line, then has one CRLF-ended line per
// record. The time is written as hh:mm:ss:ms, and each value is right-aligned in eight characters
// with two decimals.
TEST_F(TrendModelDump, TrendCsvWritesTheLoadedRecords) {
    const QString out = m_env.file(QStringLiteral("out.CSV"));
    const ModelDumpOutput r = runModelDump({QStringLiteral("trend-csv"),
                                            withTime("recorded-three-sweeps.KLN2O", "2024-03-14 23:59:59"), out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Time,S1 : Phase A Current,S2 : Line AB Voltage,S3 : Power Factor,S4 : NOT USED,"
                                      "S5 : NOT USED,S6 : Thermal Capacity\r\n\r\n"
                                      "13:45:07:123,   12.34,  480.00,    0.85,    0.00,    0.00,   -5.50\r\n"
                                      "13:45:08:001,  123.45,  599.99,    1.00,    0.00,    0.00,  100.00\r\n"
                                      "23:59:59:999,-1234.56,    0.00,    0.00,    0.00,    0.00,    0.00\r\n"));
}

}  // namespace
}  // namespace kln2::test
