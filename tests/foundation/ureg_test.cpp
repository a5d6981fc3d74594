/*
 * Tests the settings store reached through TReg: values are written as text into a per-user INI
 * file, read back with defaults, range clamping and case-insensitive names, and shared with
 * another process that reads and rewrites the same file. The fixture points every TReg call at
 * kRegComPath, and writeRaw lets a test put lines into the file directly. The last test checks
 * parseIntegerText, the reader of the program's whole-number forms.
 */
#include "foundation/integertext.h"
#include "foundation/ureg.h"
#include "platform/inistore.h"
#include "platform/paths.h"
#include "support/testsupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace kln2;

namespace {

class SettingsTest : public test::IsolatedTest {
protected:
    // Section names passed to the calls are appended to this path to make the group.
    TReg reg;
    SettingsTest() { reg.setPath(kRegComPath); }

    // Puts a raw line into the settings file, as another tool might have written it.
    void writeRaw(const QByteArray &content) {
        // Replaces the whole file, so values written earlier in the test are gone; the folder is
        // made first because nothing may have created it yet. A failed ASSERT ends only this
        // helper, not the calling test.
        const QString file = paths::settingsFile();
        QFile f(file);
        ASSERT_TRUE(QFileInfo(file).dir().mkpath(QStringLiteral(".")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(SettingsTest, BooleansAndIntegersAreStoredAsText) {
    reg.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L3"), true);
    reg.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), false);
    reg.WriteInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), -17);

    IniStore store = IniStore::user();
    // The stored group is the full backslash path plus the section; booleans are stored as 1 and
    // 0, integers as decimal text.
    const QString group = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\PRG");
    EXPECT_EQ(store.value(group, QStringLiteral("L3")), QStringLiteral("1"));
    EXPECT_EQ(store.value(group, QStringLiteral("L4")), QStringLiteral("0"));
    EXPECT_EQ(store.value(group, QStringLiteral("NSC")), QStringLiteral("-17"));
    EXPECT_TRUE(reg.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L3"), false));
    EXPECT_FALSE(reg.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), 0), -17);
}

TEST_F(SettingsTest, BooleanReadingOfStoredTexts) {
    // A positive integer reads as true, zero or a negative one as false; text that is no integer,
    // such as yes or an empty value, gives the default. Leading spaces and the $ and 0x hex forms
    // are accepted, as for integers.
    struct Case {
        const char *stored;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"2", false, true}, {"1", false, true}, {"0", true, false}, {"-1", true, false},
        {"yes", true, true}, {"yes", false, false}, {"", true, true}, {"", false, false},
        {" 7", false, true}, {"$10", false, true}, {"0x0", true, false},
    };
    for (const Case &c : cases) {
        reg.WriteString(QStringLiteral("S"), QStringLiteral("B"), QString::fromLatin1(c.stored));
        EXPECT_EQ(reg.ReadBoolean(QStringLiteral("S"), QStringLiteral("B"), c.defaultValue), c.expected)
            << "stored \"" << c.stored << "\" default " << c.defaultValue;
    }
}

TEST_F(SettingsTest, IntegerReadingAndRanges) {
    // A missing value or one that does not parse gives the default, but the result, default
    // included, is clamped to [min, max]: 300 becomes 254, -5 becomes 1, and a missing value with
    // default 9999 becomes 254. A trailing space or a number past 32 bits falls back to the
    // default.
    struct Case {
        const char *stored;  // nullptr: value missing
        qint32 def, min, max, expected;
    } cases[] = {
        {"42", 0, 0, 100, 42},       {"  42", 0, 0, 100, 42},   {"42 ", 5, 0, 100, 5},
        {"$1F", 0, 0, 100, 31},      {"0x1f", 0, 0, 100, 31},   {"abc", 7, 0, 100, 7},
        {"", 7, 0, 100, 7},          {"300", 7, 1, 254, 254},   {"-5", 7, 1, 254, 1},
        {nullptr, 9999, 1, 254, 254}, {nullptr, -3, 1, 254, 1}, {"99999999999", 7, 0, 100, 7},
    };
    for (const Case &c : cases) {
        // Removing the key through IniStore covers the missing case; writing an empty string would
        // store a value instead.
        if (c.stored)
            reg.WriteString(QStringLiteral("S"), QStringLiteral("I"), QString::fromLatin1(c.stored));
        else
            IniStore::user().removeValue(reg.keyPath(QStringLiteral("S")), QStringLiteral("I"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("S"), QStringLiteral("I"), c.def, c.min, c.max), c.expected)
            << "stored " << (c.stored ? c.stored : "(missing)");
    }
    // The record carries default 12 and range 1..254, so a stored 500 comes back clamped as the
    // text 254.
    const TKeyValueSettings_Integer record{12, 1, 254, QStringLiteral("I")};
    reg.WriteString(QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("500"));
    EXPECT_EQ(reg.ReadIntegerAsString(QStringLiteral("S"), record), QStringLiteral("254"));
}

TEST_F(SettingsTest, WriteIntegerAsStringWritesOnlyWholeNumbersClamped) {
    reg.WriteInteger(QStringLiteral("S"), QStringLiteral("NSC"), 17);
    // 12x is no whole number, so nothing is written and the earlier 17 stays; 99999 is clamped to
    // 254 before writing, and WriteInteger with a range clamps -9 to 1.
    reg.WriteIntegerAsString(QStringLiteral("S"), QStringLiteral("NSC"), QStringLiteral("12x"), 1, 254);
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("NSC"), QString()), QStringLiteral("17"));
    reg.WriteIntegerAsString(QStringLiteral("S"), QStringLiteral("NSC"), QStringLiteral("99999"), 1, 254);
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("NSC"), QString()), QStringLiteral("254"));
    reg.WriteInteger(QStringLiteral("S"), QStringLiteral("NSC"), -9, 1, 254);
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("NSC"), QString()), QStringLiteral("1"));
}

TEST_F(SettingsTest, NamesAndPathsMatchWhateverTheirCase) {
    TReg osc;
    // Written through a mixed-case path with a trailing backslash, read through kRegOscPath with
    // an upper-case section and name, so path, section and name must all match without regard to
    // case.
    osc.setPath(QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\Osc\\SETTINGS\\"));
    osc.WriteString(QStringLiteral("Chart"), QStringLiteral("Colour1"), QStringLiteral("red"));
    TReg upper;
    upper.setPath(kRegOscPath);
    EXPECT_EQ(upper.ReadString(QStringLiteral("CHART"), QStringLiteral("COLOUR1"), QString()), QStringLiteral("red"));
    // No doubled separator from the trailing backslash of the path.
    EXPECT_EQ(osc.keyPath(QStringLiteral("Chart")), QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\Osc\\SETTINGS\\Chart"));
}

TEST_F(SettingsTest, TextsSurviveAsWritten) {
    // Separators, backslashes, line breaks, a leading @, outer spaces and non-ASCII characters
    // must come back unchanged. The empty string comes back empty rather than as the default, so
    // an empty stored text counts as present.
    const QStringList texts = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral(" leading and trailing "),
                               QStringLiteral("a=b;c\\d"), QStringLiteral("two\nlines\r\n"),
                               QStringLiteral("@not a type"), QStringLiteral("Grüße °C"), QString()};
    for (const QString &t : texts) {
        reg.WriteString(QStringLiteral("S"), QStringLiteral("T"), t);
        EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("default")), t);
    }
}

TEST_F(SettingsTest, ValuesThatAreNotPlainTextReadAsTheDefault) {
    // Values in Qt's serialized @Variant and @ByteArray forms are not plain text and read as the
    // default, while a plain number in the same group reads normally.
    writeRaw("[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\S]\n"
             "List=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2)\n"
             "Bytes=@ByteArray(abc)\n"
             "Plain=9600\n");
    EXPECT_EQ(reg.ReadString(QStringLiteral("S"), QStringLiteral("List"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("S"), QStringLiteral("Bytes"), 5), 5);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("S"), QStringLiteral("Plain"), 5), 9600);
}

TEST_F(SettingsTest, OpenReportsWhetherTheKeyExistsAndIsNotNeeded) {
    reg.setSection(QStringLiteral("PRG"));
    // Open only reports whether the section exists; reads and writes work without it, and still
    // work after Close.
    EXPECT_FALSE(reg.Open());
    reg.WriteInteger(QStringLiteral("PRG"), QStringLiteral("X"), 1);
    EXPECT_TRUE(reg.Open());
    reg.Close();
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PRG"), QStringLiteral("X"), 0), 1);
}

TEST_F(SettingsTest, FileIsPrivateToTheUser) {
    reg.WriteString(QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("x"));
    const QFileInfo info(paths::settingsFile());
    ASSERT_TRUE(info.exists());
    // No read or write permission for group or others may be set on the settings file.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(SettingsTest, WriteErrorsAreDroppedSilently) {
    // The settings folder is a plain file: nothing can be stored, nothing crashes, reads give defaults.
    const QString folder = QFileInfo(paths::settingsFile()).absolutePath();
    // The settings folder is removed and a plain file of the same name is put in its place, so
    // neither the folder nor the file can be created.
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    reg.WriteInteger(QStringLiteral("S"), QStringLiteral("I"), 5);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("S"), QStringLiteral("I"), 77), 77);
    // IniStore::setValue reports the failure as false; TReg's writes return nothing.
    EXPECT_FALSE(IniStore::user().setValue(QStringLiteral("G"), QStringLiteral("N"), QStringLiteral("v")));
}

TEST_F(SettingsTest, AnotherProcessReadsWhatThisOneWrote) {
    // The probe is a separate executable in the build tree, run as read or write with path,
    // section, name and then a default or a value.
    const QString probe = test::binaryDir() + QStringLiteral("/tests/foundation/settings-probe");
    reg.WriteString(QStringLiteral("PORT"), QStringLiteral("PORT_NAME"), QStringLiteral("/tmp/kln2-ptyA"));

    QProcess read;
    // Lower-case section and name in the other process must find the upper-case ones written here.
    read.start(probe, {QStringLiteral("read"), kRegComPath, QStringLiteral("port"), QStringLiteral("port_name"),
                       QStringLiteral("none")});
    // Waits up to 30 s for the probe; its trimmed standard output is the value it read.
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), QStringLiteral("/tmp/kln2-ptyA"));

    QProcess write;
    write.start(probe, {QStringLiteral("write"), kRegComPath, QStringLiteral("PORT"), QStringLiteral("BAUD"),
                        QStringLiteral("19200")});
    ASSERT_TRUE(write.waitForFinished(30000));
    // Reading here after the probe has finished shows that its write reached the shared file.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PORT"), QStringLiteral("BAUD"), 9600), 19200);
    // The earlier value is still there: the other process rewrote the file, it did not replace it blindly.
    EXPECT_EQ(reg.ReadString(QStringLiteral("PORT"), QStringLiteral("PORT_NAME"), QString()),
              QStringLiteral("/tmp/kln2-ptyA"));
}

TEST(IntegerTextTest, ReadsTheProgramsWholeNumberForms) {
    // Accepted: optional leading spaces, a sign, then decimal or hex with $ or 0x in any case. Hex
    // up to 32 bits wraps into the signed range, so $FFFFFFFF is -1 and -$10 is -16. Decimal
    // beyond qint32, trailing characters, tabs, a sign or prefix without digits, fractions and
    // exponents give nullopt.
    struct Case {
        const char *text;
        std::optional<qint32> expected;
    } cases[] = {
        {"0", 0}, {"  12", 12}, {"-12", -12}, {"+12", 12}, {"$ff", 255}, {"0XFF", 255}, {"-$10", -16},
        {"$FFFFFFFF", -1}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"$100000000", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"$", std::nullopt}, {"0x", std::nullopt}, {"1.5", std::nullopt}, {"1e3", std::nullopt},
        {"12a", std::nullopt}, {"\t1", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseIntegerText(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
}

}  // namespace
