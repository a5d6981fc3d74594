#include "modeldumprun.h"
#include "support/testsupport.h"

#include <QFile>

using namespace kln2;

namespace {

struct DumpRun {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

DumpRun modeldump(const QStringList &args) {
    const test::ModelDumpOutput raw = test::runModelDump(args);
    DumpRun r;
    r.exitCode = raw.exitCode;
    r.out = QString::fromUtf8(raw.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(raw.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

QString fixture(const QString &name) { return test::sourceDir() + QStringLiteral("/tests/drivemodel/data/") + name; }

QList<QByteArray> linesOf(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll().split('\n');
}

const QString kInfoQuestion =
    QStringLiteral("Would you like to change or view the project information before saving this file?");

class ProjectModelDumpTest : public test::IsolatedTest {};

TEST_F(ProjectModelDumpTest, SaveWritesTheDefaultSetAndLoadReadsItBack) {
    const QString path = env.file(QStringLiteral("saved.KLN2S"));
    const DumpRun save = modeldump({QStringLiteral("project-save"), path, QStringLiteral("--firmware-index"),
                                QStringLiteral("18"), QStringLiteral("--model"), QStringLiteral("10")});
    ASSERT_EQ(save.exitCode, 0) << save.err.join('\n').toStdString();
    EXPECT_EQ(save.err, QStringList({kInfoQuestion}));

    // The hand-written file up to its parameter lines; only the date is the day's own.
    QList<QByteArray> expected = linesOf(fixture(QStringLiteral("default-set-401-kln2-150-with-info.KLN2S")));
    expected = expected.mid(0, expected.indexOf("[PROJECT NAME]\r") - 1) << QByteArray();
    QList<QByteArray> written = linesOf(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written[3].startsWith("DATE       : ") && written[3].size() > 15) << written[3].toStdString();
    written[3] = expected[3];
    EXPECT_EQ(written, expected);

    const DumpRun load = modeldump({QStringLiteral("project-load"), path});
    ASSERT_EQ(load.exitCode, 0) << load.err.join('\n').toStdString();
    EXPECT_TRUE(load.err.isEmpty()) << load.err.join('\n').toStdString();
    ASSERT_EQ(load.out.size(), 2 + 104);
    EXPECT_EQ(load.out.mid(0, 4), QStringList({QStringLiteral("firmware;401"), QStringLiteral("frame;150"),
                                               QStringLiteral("F001;75"), QStringLiteral("F002;100")}));
    EXPECT_TRUE(load.out.contains(QStringLiteral("F023;0.8")));
    EXPECT_TRUE(load.out.contains(QStringLiteral("F106;0.5")));
    EXPECT_TRUE(load.out.contains(QStringLiteral("F073;150")));  // not in the file: the model's default
    EXPECT_EQ(load.out.last(), QStringLiteral("F113;7"));
}

TEST_F(ProjectModelDumpTest, LoadPrintsEveryMessageOnOneLineAndSaysWhetherTheReadSucceeded) {
    const DumpRun skipped = modeldump({QStringLiteral("project-load"), fixture(QStringLiteral("value-out-of-range.KLN2S"))});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(skipped.err, QStringList({QStringLiteral(
                               "Parameter \"Initial Current of Ramp 1\" out of range.  Parameter will be skipped.")}));
    EXPECT_TRUE(skipped.out.contains(QStringLiteral("F011;55")));
    EXPECT_TRUE(skipped.out.contains(QStringLiteral("F012;200")));

    const DumpRun refused =
        modeldump({QStringLiteral("project-load"), fixture(QStringLiteral("parameters-before-firmware-and-model.KLN2S"))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err.size(), 2);

    const QString unknownFirmware = env.file(QStringLiteral("firmware-999.KLN2S"));
    {
        QFile f(unknownFirmware);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[STARTER TYPE]\r\nKLN2-150\r\n[FLASH NO.]\r\n999\r\n");
    }
    const DumpRun unknown = modeldump({QStringLiteral("project-load"), unknownFirmware});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, QStringList({QStringLiteral("Firmware Version not supported by program.")}));
}

TEST_F(ProjectModelDumpTest, ASaveThatCannotBeWrittenFails) {
    const DumpRun r = modeldump({QStringLiteral("project-save"), env.file(QStringLiteral("missing/x.KLN2S")),
                             QStringLiteral("--firmware-index"), QStringLiteral("0"), QStringLiteral("--model"),
                             QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringList({kInfoQuestion, QStringLiteral("Unable to open file for write access.")}));
    EXPECT_EQ(modeldump({QStringLiteral("project-save"), env.file(QStringLiteral("x.KLN2S"))}).exitCode, 2);
}

}  // namespace
