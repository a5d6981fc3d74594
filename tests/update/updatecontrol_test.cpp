/*
 * Tests `parseUpdateControl`, which turns a sectioned key=value text into an `UpdateControlResult`
 * holding the version, date, time, what's-new text and an ordered file list. A refused text must
 * yield `ok` false, a non-empty `error` and no files. The tests also cover `updateBaseName`, which
 * reduces a server path to the bare file name written to disk, and `compareVersions`, which orders
 * dotted version strings. Refusals are table-driven through a parameterised suite, and each case
 * is named from its description.
 */
#include "update/updatecontrol.h"

#include <gtest/gtest.h>

using namespace kln2;

namespace {

// One hash is lower case and the other upper case, so the parser must accept hex in either case.
const char kHashA[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";  // "test"
const char kHashB[] = "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824";  // "hello", upper case

// Builds a CRLF control text whose WhatsNew section holds lines that look like a section header
// and a key, to show that they stay plain text there; the `[File]` sections are appended after it.
QByteArray control(const QByteArray &files) {
    return "; published by the build\r\n"
           "[Update]\r\n"
           "Version=1.3.0.0\r\n"
           "Date=05/12/2026\r\n"
           "Time=14:30\r\n"
           "\r\n"
           "[WhatsNew]\r\n"
           "Faster trend recorder.\r\n"
           "  [indented] brackets stay text\r\n"
           "Version=not a key here\r\n"
           "\r\n" +
           files;
}

TEST(UpdateControl, ReadsVersionDateWhatsNewAndFilesInOrder) {
    // The second file uses lower-case keys with spaces around `=` and a folder in its name, all of
    // which must still parse.
    const QByteArray text = control(QByteArray("[File1]\r\nName=kln2dalto\r\nSize=4\r\nSHA256=") + kHashA +
                                    "\r\n[File2]\r\nname = docs/manual.pdf\r\nsize= 5\r\nsha256 =" + kHashB + "\r\n");
    const UpdateControlResult r = parseUpdateControl(text);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.control.version, QStringLiteral("1.3.0.0"));
    // The date reads as day/month/year: 05/12/2026 is 5 December, not 12 May.
    EXPECT_EQ(r.control.date, QDate(2026, 12, 5));
    EXPECT_EQ(r.control.time, QTime(14, 30));
    // Lines are joined with `\n`, the CRLF endings are dropped, leading spaces are kept and the
    // blank line before `[File1]` is not part of the text.
    EXPECT_EQ(r.control.whatsNew,
              QStringLiteral("Faster trend recorder.\n  [indented] brackets stay text\nVersion=not a key here"));
    ASSERT_EQ(r.control.files.size(), 2);
    EXPECT_EQ(r.control.files[0].name, QStringLiteral("kln2dalto"));
    EXPECT_EQ(r.control.files[0].size, 4);
    EXPECT_EQ(r.control.files[0].sha256, QByteArray::fromHex(kHashA));
    // Only the base name of `docs/manual.pdf` is kept.
    EXPECT_EQ(r.control.files[1].name, QStringLiteral("manual.pdf"));
    EXPECT_EQ(r.control.files[1].size, 5);
    EXPECT_EQ(r.control.files[1].sha256, QByteArray::fromHex(QByteArray(kHashB).toLower()));
}

TEST(UpdateControl, NoFilesIsAValidControlWithAnEmptyList) {
    // Section and key names match in any case; a missing Date leaves an invalid `QDate` rather
    // than failing.
    const UpdateControlResult r = parseUpdateControl("[update]\nversion=2\n");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.control.files.isEmpty());
    EXPECT_TRUE(r.control.whatsNew.isEmpty());
    EXPECT_FALSE(r.control.date.isValid());
}

struct Refused {
    const char *what;
    QByteArray text;
};

class UpdateControlRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(UpdateControlRefused, IsRefusedWithAReason) {
    const UpdateControlResult r = parseUpdateControl(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // A refused text never hands back the files it had parsed before the error.
    EXPECT_TRUE(r.control.files.isEmpty());
}

// Builds a control with one file whose name, size or hash can be varied while the other fields
// stay valid.
QByteArray oneFile(const QByteArray &name, const QByteArray &size = "4", const QByteArray &hash = kHashA) {
    return "[Update]\nVersion=1.3\n[File1]\nName=" + name + "\nSize=" + size + "\nSHA256=" + hash + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateControlRefused,
    ::testing::Values(
        Refused{"empty", ""}, Refused{"no version", "[Update]\nDate=01/01/2026\n"},
        Refused{"version text", "[Update]\nVersion=1.x\n"}, Refused{"version part too big", "[Update]\nVersion=1.65536\n"},
        Refused{"five version parts", "[Update]\nVersion=1.2.3.4.5\n"},
        Refused{"bad date", "[Update]\nVersion=1\nDate=31/02/2026\n"},
        Refused{"bad time", "[Update]\nVersion=1\nTime=25:00\n"},
        Refused{"text before a section", "Version=1\n[Update]\nVersion=1\n"},
        Refused{"line without =", "[Update]\nVersion=1\ngarbage\n"},
        Refused{"section twice", "[Update]\nVersion=1\n[update]\nVersion=2\n"},
        Refused{"parent folder", oneFile("../x")}, Refused{"parent folder inside", oneFile("a/../../x")},
        Refused{"backslash parent", oneFile("..\\x")}, Refused{"absolute", oneFile("/usr/bin/kln2dalto")},
        Refused{"drive letter", oneFile("C:kln2dalto.exe")}, Refused{"folder only", oneFile("docs/")},
        Refused{"dot", oneFile(".")}, Refused{"empty name", oneFile("")},
        Refused{"control character", oneFile("a\tb")},
        Refused{"missing hash", "[Update]\nVersion=1\n[File1]\nName=a\nSize=1\n"},
        Refused{"missing size", QByteArray("[Update]\nVersion=1\n[File1]\nName=a\nSHA256=") + kHashA + "\n"},
        Refused{"short hash", oneFile("a", "4", QByteArray(kHashA).left(63))},
        Refused{"hash not hex", oneFile("a", "4", QByteArray(63, 'a') + "g")},
        Refused{"negative size", oneFile("a", "-1")}, Refused{"size not a number", oneFile("a", "4k")},
        Refused{"size too big", oneFile("a", "9999999999999")},
        Refused{"same base name twice", QByteArray("[Update]\nVersion=1\n[File1]\nName=a/x\nSize=1\nSHA256=") + kHashA +
                                            "\n[File2]\nName=b/x\nSize=1\nSHA256=" + kHashA + "\n"},
        Refused{"same name in another case", QByteArray("[Update]\nVersion=1\n[File1]\nName=Tool\nSize=1\nSHA256=") +
                                                 kHashA + "\n[File2]\nName=tOOL\nSize=1\nSHA256=" + kHashA + "\n"},
        Refused{"same accented name in another case",
                QByteArray("[Update]\nVersion=1\n[File1]\nName=\xc3\xa9t\xc3\xa9\nSize=1\nSHA256=") + kHashA +
                    "\n[File2]\nName=\xc3\x89T\xc3\x89\nSize=1\nSHA256=" + kHashA + "\n"},
        Refused{"NUL byte", QByteArray("[Update]\nVersion=1\0\n", 20)},
        Refused{"larger than accepted", "[Update]\nVersion=1\n[WhatsNew]\n" + QByteArray(kMaxUpdateControlBytes, 'x')}),
    [](const ::testing::TestParamInfo<Refused> &param) {
        // gtest parameter names allow only letters, digits and underscores, so every other
        // character becomes `_`.
        std::string name;
        for (const char *c = param.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(UpdateControl, TooManyFilesAreRefused) {
    QByteArray text = "[Update]\nVersion=1\n";
    // The loop runs from 0 through `kMaxUpdateFiles`, writing one file more than the limit allows.
    for (qsizetype i = 0; i <= kMaxUpdateFiles; ++i)
        text += "[File" + QByteArray::number(i) + "]\nName=f" + QByteArray::number(i) + "\nSize=1\nSHA256=" + kHashA + "\n";
    EXPECT_FALSE(parseUpdateControl(text).ok);
    // Cutting off the last `[File` section leaves exactly `kMaxUpdateFiles`, which must be
    // accepted.
    text.truncate(text.lastIndexOf("[File"));
    EXPECT_TRUE(parseUpdateControl(text).ok);
}

TEST(UpdateControl, BaseNames) {
    struct Case {
        QString server;
        QString base;
    };
    const QString e = QString(QChar(0xe9));  // two bytes on the disk
    // The length limit is counted in UTF-8 bytes: 240 `n` or 120 two-byte characters (240 bytes)
    // pass, while 241 `n` or 121 such characters (242 bytes) are refused.
    const Case cases[] = {
        {QStringLiteral("kln2dalto"), QStringLiteral("kln2dalto")},
        {QStringLiteral("bin/kln2dalto"), QStringLiteral("kln2dalto")},
        {QStringLiteral("a\\b\\help.htm"), QStringLiteral("help.htm")},
        {QStringLiteral(" spaced name.pdf "), QStringLiteral("spaced name.pdf")},
        {QStringLiteral("docs/ spaced name.pdf"), QStringLiteral("spaced name.pdf")},
        {QStringLiteral("./x"), QStringLiteral("x")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("../x"), QString()},
        {QStringLiteral("x/.."), QString()},
        {QStringLiteral("a/ .. /x"), QString()},
        {QStringLiteral("/x"), QString()},
        {QStringLiteral("\\x"), QString()},
        {QStringLiteral("D:\\x"), QString()},
        {QString(), QString()},
        {QStringLiteral("dir/"), QString()},
        {QStringLiteral("dir/ "), QString()},
        {QStringLiteral(";/ ."), QString()},
        {QStringLiteral("a:b"), QString()},
        {QStringLiteral("tab\tname"), QString()},
        {QString(240, QLatin1Char('n')), QString(240, QLatin1Char('n'))},
        {QString(241, QLatin1Char('n')), QString()},
        {e.repeated(120), e.repeated(120)},
        {e.repeated(121), QString()},
    };
    for (const Case &c : cases) {
        const QString base = updateBaseName(c.server);
        EXPECT_EQ(base, c.base) << c.server.toStdString();
        // What the server's name became is kept as it is.
        EXPECT_EQ(updateBaseName(base), base) << c.server.toStdString();
    }
}

TEST(UpdateControl, VersionsCompareNumericallyPartByPart) {
    struct Case {
        const char *a;
        const char *b;
        int sign;
    };
    const Case cases[] = {
        {"1.2.0.3", "1.2.0.3", 0}, {"1.2.0.4", "1.2.0.3", 1}, {"1.10", "1.9.9.9", 1}, {"1.2", "1.2.0.0", 0},
        {"1.2.0.3", "1.3", -1},    {"2", "1.99.99.99", 1},    {"junk", "0", 0},       {"0.0.0.1", "junk", 1},
    };
    for (const Case &c : cases) {
        const int r = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign of the result is compared, since its size is not fixed.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}  // namespace
