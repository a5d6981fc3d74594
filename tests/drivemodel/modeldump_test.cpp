/*
 * Runs the built kln2-modeldump tool as its own process and compares what it prints with text
 * files kept under tests/drivemodel/data. Parameter dumps are checked for four firmware and model
 * pairs, signals for one pair, and the lists with no options. Any badly formed command line must
 * exit with code 2, print nothing on standard output and show the usage on standard error. A
 * well-formed line that names an unknown firmware index or model must also exit with 2 and empty
 * output, but only needs some text on standard error.
 */
#include "modeldumprun.h"
#include "support/testsupport.h"

#include <QFile>

using namespace kln2;

namespace {

using DumpResult = test::ModelDumpOutput;

DumpResult modeldump(const QStringList &args) { return test::runModelDump(args); }

// A file that cannot be opened fails the test here; the read then gives empty bytes, so the
// comparison fails too unless the output is empty.
QByteArray golden(const QString &name) {
    QFile f(test::sourceDir() + QStringLiteral("/tests/drivemodel/data/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The golden files were written from the definition tables by hand, not by the program.
TEST(ModelDump, ParametersMatchTheHandWrittenTables) {
    // The pairs reach the first firmware with the no-model entry 1 and the largest model, 21.
    const struct {
        int firmware, model;
    } pairs[] = {{0, 1}, {8, 10}, {13, 21}, {18, 4}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(testing::Message() << p.firmware << "/" << p.model);
        const DumpResult r = modeldump({QStringLiteral("params"), QStringLiteral("--firmware-index"),
                                 QString::number(p.firmware), QStringLiteral("--model"), QString::number(p.model)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Compared as std::string so gtest prints both texts on a mismatch.
        EXPECT_EQ(r.out.toStdString(),
                  golden(QStringLiteral("params-firmware%1-model%2.txt").arg(p.firmware).arg(p.model)).toStdString());
    }
}

TEST(ModelDump, SignalsAndListsMatchTheHandWrittenTables) {
    const DumpResult s = modeldump({QStringLiteral("signals"), QStringLiteral("--model"), QStringLiteral("7"),
                             QStringLiteral("--firmware-index"), QStringLiteral("3")});
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(s.out.toStdString(), golden(QStringLiteral("signals.txt")).toStdString());

    const DumpResult l = modeldump({QStringLiteral("lists")});
    EXPECT_EQ(l.exitCode, 0);
    EXPECT_EQ(l.out.toStdString(), golden(QStringLiteral("lists.txt")).toStdString());
}

// Cases in order: no arguments, an unknown command, an extra argument after lists, params without
// either option, params without the firmware index, a firmware index that is not a number, --model
// with no value, and an unknown option.
TEST(ModelDump, WrongArgumentsGiveTheUsageAndExitCode2) {
    const QStringList cases[] = {
        {},
        {QStringLiteral("bogus")},
        {QStringLiteral("lists"), QStringLiteral("extra")},
        {QStringLiteral("params")},
        {QStringLiteral("params"), QStringLiteral("--model"), QStringLiteral("3")},
        {QStringLiteral("params"), QStringLiteral("--firmware-index"), QStringLiteral("x"), QStringLiteral("--model"),
         QStringLiteral("3")},
        {QStringLiteral("signals"), QStringLiteral("--firmware-index"), QStringLiteral("0"), QStringLiteral("--model")},
        {QStringLiteral("params"), QStringLiteral("--firmware-index"), QStringLiteral("0"), QStringLiteral("--model"),
         QStringLiteral("3"), QStringLiteral("--verbose"), QStringLiteral("1")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const DumpResult r = modeldump(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("usage:")) << r.err.toStdString();
    }
}

// Firmware index 19 and model 22 lie past their tables, and model 0 is also refused. Only a
// non-empty standard error is required here, not the usage text.
TEST(ModelDump, UnknownFirmwareOrModelIsRefused) {
    const QStringList cases[] = {
        {QStringLiteral("params"), QStringLiteral("--firmware-index"), QStringLiteral("19"), QStringLiteral("--model"),
         QStringLiteral("1")},
        {QStringLiteral("params"), QStringLiteral("--firmware-index"), QStringLiteral("0"), QStringLiteral("--model"),
         QStringLiteral("22")},
        {QStringLiteral("signals"), QStringLiteral("--firmware-index"), QStringLiteral("0"), QStringLiteral("--model"),
         QStringLiteral("0")},
    };
    for (const QStringList &args : cases) {
        const DumpResult r = modeldump(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}

}  // namespace
