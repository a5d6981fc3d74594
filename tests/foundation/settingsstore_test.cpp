/*
 * Exercises the settings store end to end. SettingsSection writes values as text under a path, a
 * section and a name. IniStore holds those values for the user and writes the settings file, and
 * IniDocument parses the file's bytes so tests can check what reached the disk. Most tests write
 * through a section, then read back both through the store and from freshly parsed file bytes. Row
 * tables that need a fresh file and fresh warning state open a test::IsolatedEnvironment per row
 * and queue their expected prompt answers before acting. Forked children, the probe executable and
 * a counting writer override check kills, other processes and the number of file writes.
 */
#include "foundation/integertext.h"
#include "foundation/settingsstore.h"
#include "platform/inistore.h"
#include "platform/paths.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kln2;

namespace {

// Fixture whose section m_reg points at kRegComPath, so values written through it land in the
// group that keyPath builds from that path plus the section name.
class SettingsTest : public test::IsolatedTest {
protected:
    // Shared by most tests; tests that need other paths or a second view of the same path create
    // their own SettingsSection instead.
    SettingsSection m_reg;
    SettingsTest() { m_reg.setPath(kRegComPath); }

    // Puts a raw line into the settings file, as another tool might have written it.
    void writeRaw(const QByteArray &content) {
        // Resolved each call, so inside a row's IsolatedEnvironment it names that row's file
        // rather than the fixture's.
        const QString file = paths::settingsFile();
        QFile f(file);
        // The folder may not exist yet in a fresh environment, and opening the file would fail
        // without it.
        ASSERT_TRUE(QFileInfo(file).dir().mkpath(QStringLiteral(".")));
        // WriteOnly truncates, so the bytes given replace whatever the store or an earlier row
        // left.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Bytes go in unconverted, which lets tests plant line ends, NUL bytes, byte order marks
        // and forms the store would never write itself; the file is closed when f leaves scope,
        // before the helper returns.
        f.write(content);
    }
};

// A missing or unopenable file yields an empty array, so "no file" and "empty file" compare the
// same; the failing-write test relies on this for its row without an old file.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Checks the stored text, not only the round trip: true becomes "1", false "0", and -17 becomes
// "-17".
TEST_F(SettingsTest, BooleansAndIntegersAreStoredAsText) {
    m_reg.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L3"), true);
    m_reg.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), false);
    m_reg.writeInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), -17);

    // IniStore::user() sees the same data as the section, so reading it with the full group path
    // shows exactly what was stored.
    IniStore store = IniStore::user();
    // The group is the section's path joined to the section name by one backslash, the same text
    // keyPath returns.
    const QString group = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\PRG");
    EXPECT_EQ(store.value(group, QStringLiteral("L3")), QStringLiteral("1"));
    EXPECT_EQ(store.value(group, QStringLiteral("L4")), QStringLiteral("0"));
    EXPECT_EQ(store.value(group, QStringLiteral("NSC")), QStringLiteral("-17"));
    EXPECT_TRUE(m_reg.readBoolean(QStringLiteral("PRG"), QStringLiteral("L3"), false));
    EXPECT_FALSE(m_reg.readBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true));
    EXPECT_EQ(m_reg.readInteger(QStringLiteral("PRG"), QStringLiteral("NSC"), 0), -17);
}

// As the cases show, readBoolean reads the stored text as a whole number: 2 and 1 give true, while
// 0 and -1 give false even with a default of true. Text that is not a number, such as "yes" or an
// empty value, gives the default. Leading spaces and the "$" and "0x" forms are accepted, so " 7"
// and "$10" give true and "0x0" gives false.
TEST_F(SettingsTest, BooleanReadingOfStoredTexts) {
    struct Case {
        const char *stored;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"2", false, true}, {"1", false, true}, {"0", true, false}, {"-1", true, false},
        {"yes", true, true}, {"yes", false, false}, {"", true, true}, {"", false, false},
        {" 7", false, true}, {"$10", false, true}, {"0x0", true, false},
    };
    // Every case overwrites the same value S/B, so a case never sees what an earlier one stored
    // unless its own write failed.
    for (const Case &c : cases) {
        m_reg.writeString(QStringLiteral("S"), QStringLiteral("B"), QString::fromLatin1(c.stored));
        EXPECT_EQ(m_reg.readBoolean(QStringLiteral("S"), QStringLiteral("B"), c.defaultValue), c.expected)
            << "stored \"" << c.stored << "\" default " << c.defaultValue;
    }
}

// Worked cases: "$1F" and "0x1f" both give 31. "42 " has a trailing space and is not a number, so
// the default 5 comes back. "300" is clamped to the maximum 254 and "-5" to the minimum 1. A
// missing value also passes through the clamp, so a default of 9999 gives 254 and one of -3 gives
// 1. "99999999999" does not fit in 32 bits and gives the default 7.
TEST_F(SettingsTest, IntegerReadingAndRanges) {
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
        // Rows with no stored text remove the value through IniStore, using the same group keyPath
        // builds, so the read finds nothing and falls back to the default.
        if (c.stored)
            m_reg.writeString(QStringLiteral("S"), QStringLiteral("I"), QString::fromLatin1(c.stored));
        else
            IniStore::user().removeValue(m_reg.keyPath(QStringLiteral("S")), QStringLiteral("I"));
        EXPECT_EQ(m_reg.readInteger(QStringLiteral("S"), QStringLiteral("I"), c.def, c.min, c.max), c.expected)
            << "stored " << (c.stored ? c.stored : "(missing)");
    }
    // The record carries the range 1 to 254, and a stored 500 comes back as the text "254", so
    // readIntegerAsString clamps before it formats.
    const IntegerSetting record{12, 1, 254, QStringLiteral("I")};
    m_reg.writeString(QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("500"));
    EXPECT_EQ(m_reg.readIntegerAsString(QStringLiteral("S"), record), QStringLiteral("254"));
}

// The first step stores 17 as a known starting point, so the next step can show that a rejected
// text leaves it untouched.
TEST_F(SettingsTest, WriteIntegerAsStringWritesOnlyWholeNumbersClamped) {
    m_reg.writeInteger(QStringLiteral("S"), QStringLiteral("NSC"), 17);
    // "12x" is not a whole number, so nothing is written and 17 stays.
    m_reg.writeIntegerAsString(QStringLiteral("S"), QStringLiteral("NSC"), QStringLiteral("12x"), 1, 254);
    EXPECT_EQ(m_reg.readString(QStringLiteral("S"), QStringLiteral("NSC"), QString()), QStringLiteral("17"));
    // 99999 is above the range and is stored as 254, the maximum.
    m_reg.writeIntegerAsString(QStringLiteral("S"), QStringLiteral("NSC"), QStringLiteral("99999"), 1, 254);
    EXPECT_EQ(m_reg.readString(QStringLiteral("S"), QStringLiteral("NSC"), QString()), QStringLiteral("254"));
    // writeInteger with a range clamps as well: -9 is stored as 1.
    m_reg.writeInteger(QStringLiteral("S"), QStringLiteral("NSC"), -9, 1, 254);
    EXPECT_EQ(m_reg.readString(QStringLiteral("S"), QStringLiteral("NSC"), QString()), QStringLiteral("1"));
}

// Writes through a path in mixed case and reads back through kRegOscPath with the section and name
// in capitals, so the match must ignore case in the path, the section and the name alike.
TEST_F(SettingsTest, NamesAndPathsMatchWhateverTheirCase) {
    SettingsSection osc;
    osc.setPath(QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\Osc\\SETTINGS\\"));
    osc.writeString(QStringLiteral("Chart"), QStringLiteral("Colour1"), QStringLiteral("red"));
    SettingsSection upper;
    upper.setPath(kRegOscPath);
    // Found under a differently cased section and name, which proves the lookup ignores case; a
    // case-sensitive store would return the empty default here.
    EXPECT_EQ(upper.readString(QStringLiteral("CHART"), QStringLiteral("COLOUR1"), QString()), QStringLiteral("red"));
    // No doubled separator from the trailing backslash of the path.
    EXPECT_EQ(osc.keyPath(QStringLiteral("Chart")), QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\Osc\\SETTINGS\\Chart"));
}

TEST_F(SettingsTest, TextsSurviveAsWritten) {
    // The texts cover what an INI writer must escape or keep: spaces at both ends, '=', ';' and
    // backslash, line breaks, a leading '@', non-ASCII letters, an empty string, control
    // characters, Unicode spaces, backslash escapes typed literally, and an embedded NUL.
    const QStringList texts = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral(" leading and trailing "),
                               QStringLiteral("a=b;c\\d"), QStringLiteral("two\nlines\r\n"),
                               QStringLiteral("@not a type"), QStringLiteral("Grüße °C"), QString(),
                               QStringLiteral("\vtabs and feeds\f"), QStringLiteral("\u00a0no-break\u3000"),
                               QStringLiteral("\\x41 and \\u0041 as typed"), QStringLiteral("a NUL ") + QChar(0) + QStringLiteral(" inside")};
    // Each text is checked twice: through the store in this process, and by parsing the file bytes
    // anew and decoding the raw value as a later run would.
    for (const QString &t : texts) {
        m_reg.writeString(QStringLiteral("S"), QStringLiteral("T"), t);
        EXPECT_EQ(m_reg.readString(QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("default")), t);
        // And as another run reads it from the file.
        const IniDocument stored = IniDocument::parse(bytesOf(paths::settingsFile()));
        // The writer must escape every text so that no line of the file it produces is dropped by
        // the parser.
        EXPECT_FALSE(stored.linesDropped());
        // value_or keeps the call valid if the value is absent from the parsed file, so the
        // comparison runs instead of dereferencing an empty optional.
        EXPECT_EQ(IniStore::decodeValue(stored.raw(m_reg.keyPath(QStringLiteral("S")), QStringLiteral("T")).value_or(
                      QStringLiteral("@"))),
                  t);
    }
}

// Values in the "@Variant(" and "@ByteArray(" forms that QSettings uses are not turned into text:
// they read as the default. Plain=9600 in the same group still reads, which shows the group itself
// was found.
TEST_F(SettingsTest, ValuesThatAreNotPlainTextReadAsTheDefault) {
    writeRaw("[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\S]\n"
             "List=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2)\n"
             "Bytes=@ByteArray(abc)\n"
             "Plain=9600\n");
    EXPECT_EQ(m_reg.readString(QStringLiteral("S"), QStringLiteral("List"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(m_reg.readInteger(QStringLiteral("S"), QStringLiteral("Bytes"), 5), 5);
    EXPECT_EQ(m_reg.readInteger(QStringLiteral("S"), QStringLiteral("Plain"), 5), 9600);
}

// open reports whether the section's key already exists: false before any value in PRG is written,
// true after one is. Closing does not stop later reads, so open and close are never a precondition
// for reading.
TEST_F(SettingsTest, OpenReportsWhetherTheKeyExistsAndIsNotNeeded) {
    m_reg.setSection(QStringLiteral("PRG"));
    EXPECT_FALSE(m_reg.open());
    m_reg.writeInteger(QStringLiteral("PRG"), QStringLiteral("X"), 1);
    EXPECT_TRUE(m_reg.open());
    m_reg.close();
    EXPECT_EQ(m_reg.readInteger(QStringLiteral("PRG"), QStringLiteral("X"), 0), 1);
}

// Only the group and other bits are checked; whatever the owner has, nobody else may read or write
// the file.
TEST_F(SettingsTest, FileIsPrivateToTheUser) {
    m_reg.writeString(QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("x"));
    const QFileInfo info(paths::settingsFile());
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Hidden and system entries are included so that a leftover temporary or partial file would show
// up; tests compare the list with the settings file's name alone.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The message about settings that were not saved comes from the event loop.
void pumpEvents() { QCoreApplication::processEvents(); }

// A settings file of about two kilobytes, as a few runs of the program leave it.
void fillSettings(SettingsSection &reg) {
    // Eighty values, V0 to V79, make the file larger than 1500 bytes; the failing-write test
    // checks that size and later looks for V79 to prove old values survive.
    for (int i = 0; i < 80; ++i)
        reg.writeString(QStringLiteral("PRG"), QStringLiteral("V%1").arg(i), QStringLiteral("value number %1").arg(i));
}

// What a write cannot get past: on a full disk, in a folder or over a file that refuses it. The
// old file stays byte for byte, the change is in effect for the rest of the run, the user hears
// of it once; once the cause is gone the next write stores the kept changes too.
TEST_F(SettingsTest, AWriteTheFileCannotTakeLeavesItAsItWasAndIsToldOnce) {
    // One row per way a write can fail; reason is the system's error text expected inside the
    // warning.
    struct Row {
        const char *name;
        // When false, the row has no settings file before the failing write, and the file
        // afterwards must still be empty or absent.
        bool oldFile;
        QString reason;
        // Makes writes fail until the returned guard goes; gets the settings file's path.
        std::function<std::shared_ptr<void>(const QString &)> cause;
    };
    // Changes the mode now and restores the back mode when the returned guard's deleter runs. The
    // shared_ptr holds a null pointer, but a shared_ptr built with a deleter still calls it.
    const auto chmodGuard = [](const QString &path, mode_t mode, mode_t back, bool obey) -> std::shared_ptr<void> {
        // When obey is set, the ObeyFilePermissions object is captured by the deleter, so it lives
        // exactly as long as the changed mode.
        auto permissions = obey ? std::make_shared<test::ObeyFilePermissions>() : nullptr;
        ::chmod(QFile::encodeName(path).constData(), mode);
        return std::shared_ptr<void>(nullptr, [path, back, permissions](void *) {
            ::chmod(QFile::encodeName(path).constData(), back);
        });
    };
    // The file filled beforehand is over 1500 bytes, above the 1024-byte FileSizeLimit of the
    // first row. The second row makes the folder read-only with 0555. The third changes only the
    // file's mode, yet it still expects Permission denied.
    const Row rows[] = {
        {"full file system", true, QStringLiteral("File too large"),
         [](const QString &) { return std::make_shared<test::FileSizeLimit>(1024); }},
        {"folder that refuses new files", true, QStringLiteral("Permission denied"),
         [&](const QString &file) { return chmodGuard(QFileInfo(file).absolutePath(), 0555, 0700, true); }},
        {"read-only settings file", true, QStringLiteral("Permission denied"),
         [&](const QString &file) { return chmodGuard(file, 0400, 0600, false); }},
        {"settings folder is a plain file", false, QStringLiteral("Not a directory"),
         [](const QString &file) -> std::shared_ptr<void> {
             // A plain file takes the folder's place, so the settings file cannot exist; this row
             // therefore has no old file.
             const QString folder = QFileInfo(file).absolutePath();
             QDir(folder).removeRecursively();
             QFile blocker(folder);
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             // The deleter removes the blocking file and makes the folder again, so that the row's
             // later write can succeed.
             return std::shared_ptr<void>(nullptr, [folder](void *) {
                 QFile::remove(folder);
                 QDir().mkpath(folder);
             });
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh environment per row also resets the warning already given, so each row can
        // expect exactly one.
        test::IsolatedEnvironment rowEnv;  // a settings file of its own, and its own once
        SettingsSection setup;
        setup.setPath(kRegSetupPath);
        const QString file = paths::settingsFile();
        // Only rows with an old file fill it; the others start from no file, which bytesOf reads
        // as empty.
        if (row.oldFile)
            fillSettings(setup);
        const QByteArray before = bytesOf(file);
        ASSERT_EQ(before.isEmpty(), !row.oldFile);
        if (row.oldFile) {
            // Guarantees the old file is larger than the 1024-byte limit of the full-file-system
            // row, so that row's write cannot squeeze through.
            ASSERT_GT(before.size(), 1500);
        }
        // Answers the expected warning with pbOk; without a queued answer the prompt would have no
        // reply.
        rowEnv.prompts().then(pbOk, QStringLiteral("The settings could not be saved"));
        {
            // The cause lasts only until the closing brace below; every write inside this block
            // meets the failure.
            const std::shared_ptr<void> cause = row.cause(file);
            setup.writeString(QStringLiteral("PRG"), QStringLiteral("V1"), QStringLiteral("changed"));
            setup.writeInteger(QStringLiteral("PRG"), QStringLiteral("NEW"), 7);
            // The failed write is held as pending, not lost.
            EXPECT_TRUE(IniStore::user().hasUnsavedChanges());
            pumpEvents();
            // The changes are in effect for the rest of the run even though the file refused them.
            EXPECT_EQ(setup.readString(QStringLiteral("PRG"), QStringLiteral("V1"), QString()), QStringLiteral("changed"));
            EXPECT_EQ(setup.readInteger(QStringLiteral("PRG"), QStringLiteral("NEW"), 0), 7);
            // A second failing write after the first warning was shown; the check below expects
            // still only one warning.
            setup.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), true);
            pumpEvents();
        }
        // After failing writes the file is unchanged byte for byte, and for an absent file it is
        // still empty.
        EXPECT_EQ(bytesOf(file), before);
        if (row.oldFile) {
            // Nothing was left beside the file, such as a temporary copy from the refused write.
            EXPECT_EQ(entriesOf(QFileInfo(file).absolutePath()), QStringList{QFileInfo(file).fileName()});
        }
        // Exactly one warning, built by settingsNotSavedText from the file's path and the row's
        // reason.
        EXPECT_EQ(rowEnv.prompts().shownTexts(), QStringList{settingsNotSavedText(file, row.reason)});
        EXPECT_EQ(rowEnv.prompts().shown().value(0).kind, PromptKind::Warning);

        // With the cause gone, this one write must store everything still pending: V1, NEW and L4
        // as well as LATER.
        setup.writeString(QStringLiteral("PRG"), QStringLiteral("LATER"), QStringLiteral("x"));
        pumpEvents();
        EXPECT_EQ(rowEnv.prompts().shownTexts().size(), 1);
        // Nothing remains pending once the file has taken the write.
        EXPECT_FALSE(IniStore::user().hasUnsavedChanges());
        const IniDocument stored = IniDocument::parse(bytesOf(file));
        const QString group = setup.keyPath(QStringLiteral("PRG"));
        EXPECT_EQ(stored.raw(group, QStringLiteral("V1")), QStringLiteral("changed"));
        EXPECT_EQ(stored.raw(group, QStringLiteral("NEW")), QStringLiteral("7"));
        EXPECT_EQ(stored.raw(group, QStringLiteral("L4")), QStringLiteral("1"));
        EXPECT_EQ(stored.raw(group, QStringLiteral("LATER")), QStringLiteral("x"));
        // The old values written by fillSettings survive the rewrite; V79 is the last of them.
        if (row.oldFile) {
            EXPECT_EQ(stored.raw(group, QStringLiteral("V79")), QStringLiteral("value number 79"));
        }
    }
}

// A write killed at any moment leaves the old file or the complete new one, never an empty or
// partial file.
TEST_F(SettingsTest, KilledWhileWritingTheFileIsOldOrNewNeverEmpty) {
    const QString file = paths::settingsFile();
    fillSettings(m_reg);
    // 200,000 and 300,000 characters make each file write long enough that the kill often lands in
    // the middle of one.
    const QString a(200000, QLatin1Char('a'));
    const QString b(300000, QLatin1Char('b'));
    m_reg.writeString(QStringLiteral("S"), QStringLiteral("BIG"), a);
    const QByteArray withA = bytesOf(file);
    m_reg.writeString(QStringLiteral("S"), QStringLiteral("BIG"), b);
    const QByteArray withB = bytesOf(file);
    // The two complete files must differ, or the check below could not tell old from new.
    ASSERT_NE(withA, withB);
    for (int run = 0; run < 40; ++run) {
        // The child inherits the store's state and writes the two texts alternately until it is
        // killed; its loop never ends on its own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                m_reg.writeString(QStringLiteral("S"), QStringLiteral("BIG"), a);
                m_reg.writeString(QStringLiteral("S"), QStringLiteral("BIG"), b);
            }
        }
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 30000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = bytesOf(file);
        // Any other content, an empty or cut-off file included, fails the run and prints its size.
        ASSERT_TRUE(now == withA || now == withB) << "run " << run << ": " << now.size() << " bytes";
    }
    EXPECT_TRUE(m_reg.readString(QStringLiteral("S"), QStringLiteral("BIG"), QString()) == a ||
                m_reg.readString(QStringLiteral("S"), QStringLiteral("BIG"), QString()) == b);
}

// Files in the settings file's place that the program cannot have written: reading them never
// blocks, reads give the defaults, and nothing is written through them or over what was not read.
TEST_F(SettingsTest, OddFilesInPlaceOfTheSettingsFileReadAsDefaultsAndAreLeftAlone) {
    // The header of the COM SETTINGS group S, reused by several rows and by the final content
    // check.
    const QByteArray group = "[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\S]\n";
    QByteArray manyLines;
    // One hundred thousand lines with no '=' come before any group; only the last line, I=42, is
    // readable.
    for (int i = 0; i < 100000; ++i)
        manyLines += "line " + QByteArray::number(i) + " of a file someone else wrote\n";
    manyLines += group + "I=42\n";
    QByteArray garbage(10 * 1024 * 1024, '\0');
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    QRandomGenerator random(33);
    // Fills whole 32-bit words; 10 MiB is a multiple of four, so every byte is set.
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);

    struct Row {
        const char *name;
        std::function<void(const QString &)> make;
        // A row whose expected read is not 77 actually read its value from the file.
        qint32 expectedRead;  // 77 is the default
        QString reason;       // empty: the write is stored
        // Set only for the row whose file is partly readable; it is stored after the original is
        // copied to ".unreadable".
        bool keptAside = false;  // lines that were not read: the file is kept beside it first
    };
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // Special files fail with "Not a regular file" (a pipe, and a link to a device) or "Is a
    // directory". Ten megabytes fail as too large, and mode 000 as unreadable. Only the long file
    // is rewritten, and only after it is kept aside.
    const Row rows[] = {
        {"named pipe", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, 77,
         QStringLiteral("Not a regular file")},
        {"link to /dev/zero", [](const QString &p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); }, 77,
         QStringLiteral("Not a regular file")},
        {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }, 77, QStringLiteral("Is a directory")},
        {"100,000 lines", [&](const QString &p) { put(p, manyLines); }, 42, QString(), true},
        {"10 MB of garbage", [&](const QString &p) { put(p, garbage); }, 77, QStringLiteral("the file is too large to be read")},
        {"mode 000", [&](const QString &p) {
             put(p, group + "I=42\n");
             ::chmod(QFile::encodeName(p).constData(), 0);
         },
         77, QStringLiteral("the file cannot be read")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::IsolatedEnvironment rowEnv;
        // Held for the whole row, so the mode-000 file really cannot be read by this process.
        test::ObeyFilePermissions obey;
        const QString file = paths::settingsFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        row.make(file);
        const QFileInfo before(file);
        // Content is kept only for a readable regular file; for the mode-000 row it stays empty,
        // and the final check compares against what that row wrote instead.
        const QByteArray content = before.isFile() && before.isReadable() ? bytesOf(file) : QByteArray();
        // Whatever is written into the pipe would wait here.
        const int pipeReader = before.isFile() || before.isDir() || before.isSymLink()
                                   ? -1
                                   : ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
        // Rows with a reason expect a not-saved warning; the long-file row expects the
        // partly-kept-aside one instead.
        if (!row.reason.isEmpty())
            rowEnv.prompts().then(pbOk, QStringLiteral("The settings could not be saved"));
        if (row.keptAside)
            rowEnv.prompts().then(pbOk, QStringLiteral("Some lines of the settings"));

        SettingsSection r;
        r.setPath(kRegComPath);
        // 77 for every row except the long file, whose group after the unreadable lines gives 42.
        EXPECT_EQ(r.readInteger(QStringLiteral("S"), QStringLiteral("I"), 77), row.expectedRead);
        // Whatever happens to the file, the written value is in effect for this run.
        r.writeInteger(QStringLiteral("S"), QStringLiteral("J"), 5);
        pumpEvents();
        EXPECT_EQ(r.readInteger(QStringLiteral("S"), QStringLiteral("J"), 0), 5);

        const QFileInfo after(file);
        // Only the long-file row reaches here; it shows just the kept-aside warning, the copy
        // holds the original bytes, and the new file keeps I=42 beside the new J=5.
        if (row.reason.isEmpty()) {
            const QString copy = file + QStringLiteral(".unreadable");
            EXPECT_EQ(rowEnv.prompts().shownTexts(),
                      row.keptAside ? QStringList{settingsPartlyKeptAsideText(file, copy)} : QStringList());
            EXPECT_EQ(row.keptAside ? bytesOf(copy) : QByteArray(), content);
            const IniDocument stored = IniDocument::parse(bytesOf(file));
            EXPECT_EQ(stored.raw(r.keyPath(QStringLiteral("S")), QStringLiteral("I")), QStringLiteral("42"));
            EXPECT_EQ(stored.raw(r.keyPath(QStringLiteral("S")), QStringLiteral("J")), QStringLiteral("5"));
            continue;
        }
        // From here on the file refused the write: one warning, and the thing in the file's place
        // is unchanged in type and link target.
        EXPECT_EQ(rowEnv.prompts().shownTexts(), QStringList{settingsNotSavedText(file, row.reason)});
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        // A folder in the file's place must stay empty; nothing was written into it.
        if (after.isDir()) {
            EXPECT_TRUE(entriesOf(file).isEmpty());
        }
        if (pipeReader >= 0) {
            char byte = 0;
            // With no writer and nothing written, a non-blocking read returns 0 or -1, never a
            // byte.
            EXPECT_LE(::read(pipeReader, &byte, 1), 0) << "something was written into the pipe";
            ::close(pipeReader);
        }
        // No temporary file, copy or other leftover sits beside the settings path.
        EXPECT_EQ(entriesOf(QFileInfo(file).absolutePath()), QStringList{QFileInfo(file).fileName()});
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        // Mode 0600 lets the mode-000 row read its own file back and see it untouched.
        if (S_ISREG(st.st_mode)) {
            ::chmod(QFile::encodeName(file).constData(), 0600);
            EXPECT_EQ(bytesOf(file), content.isEmpty() ? group + "I=42\n" : content);
        }
    }
}

TEST_F(SettingsTest, AnotherProcessReadsWhatThisOneWrote) {
    // The probe is a separate executable in the build tree, so it reads the file as another
    // process does, not through this process's store.
    const QString probe = test::binaryDir() + QStringLiteral("/tests/foundation/settings-probe");
    m_reg.writeString(QStringLiteral("PORT"), QStringLiteral("PORT_NAME"), QStringLiteral("/tmp/kln2-ptyA"));

    QProcess read;
    // The section and name are given in lower case, so the match ignores case across processes
    // too.
    read.start(probe, {QStringLiteral("read"), kRegComPath, QStringLiteral("port"), QStringLiteral("port_name"),
                       QStringLiteral("none")});
    ASSERT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), QStringLiteral("/tmp/kln2-ptyA"));

    QProcess write;
    write.start(probe, {QStringLiteral("write"), kRegComPath, QStringLiteral("PORT"), QStringLiteral("BAUD"),
                        QStringLiteral("19200")});
    ASSERT_TRUE(write.waitForFinished(30000));
    // The value the probe wrote is read here, so this process sees changes another process made to
    // the file.
    EXPECT_EQ(m_reg.readInteger(QStringLiteral("PORT"), QStringLiteral("BAUD"), 9600), 19200);
    // The earlier value is still there: the other process rewrote the file, it did not replace it blindly.
    EXPECT_EQ(m_reg.readString(QStringLiteral("PORT"), QStringLiteral("PORT_NAME"), QString()),
              QStringLiteral("/tmp/kln2-ptyA"));
}

// Counts the writes of the settings file; they still reach the disk.
class CountedWrites {
public:
    // The number of file writes since this object was made.
    int count() const { return m_count; }

private:
    // Declared before m_override, so it is initialized before the lambda that increments it is
    // installed.
    int m_count = 0;
    // Counts each write, then hands the text to IniStore::writeFile, so the file still reaches the
    // disk.
    IniStore::WriterOverride m_override{[this](const QString &file, const QByteArray &text) {
        ++m_count;
        return IniStore::writeFile(file, text);
    }};
};

// The section name under which the communication settings are kept in the COM path.
const QString kCommSetup = QStringLiteral("SETUP");

// What the program stores when it ends: the communication settings (in a batch of their own)
// and the search text.
void writeWhatTheProgramEndStores(SettingsSection &com, SettingsSection &setup, int baud) {
    // Everything written here is in batch end, and the communication values also sit in the nested
    // batch link.
    const SettingsBatch end;
    {
        const SettingsBatch link;
        com.writeBoolean(kCommSetup, QStringLiteral("ECHOBACK"), false);
        com.writeBoolean(kCommSetup, QStringLiteral("RTS"), true);
        com.writeInteger(kCommSetup, QStringLiteral("ADDRESS"), 1);
        com.writeInteger(kCommSetup, QStringLiteral("MEDIUM"), 0);
        com.writeInteger(kCommSetup, QStringLiteral("BAUDRATE"), baud);
        com.writeInteger(kCommSetup, QStringLiteral("TYPE"), 3);
        com.writeInteger(kCommSetup, QStringLiteral("PARITY"), 0);
        com.writeString(kCommSetup, QStringLiteral("PORT_NAME"), QStringLiteral("/dev/ttyUSB0"));
        com.writeInteger(kCommSetup, QStringLiteral("TRANSMISSION_DELAY2A"), 10);
        com.writeInteger(kCommSetup, QStringLiteral("RESPONSE_DELAY2A"), 50);
        com.writeInteger(kCommSetup, QStringLiteral("STOPBITS"), 0);
        com.writeInteger(kCommSetup, QStringLiteral("ModbusTcp_Interface"), 4);
        com.writeInteger(kCommSetup, QStringLiteral("ModbusTcp_Medium"), 0);
        com.writeInteger(kCommSetup, QStringLiteral("ModbusTcp_Port"), 502);
        com.writeInteger(kCommSetup, QStringLiteral("ModbusTcp_RequestDelay2A"), 10);
        com.writeInteger(kCommSetup, QStringLiteral("ModbusTcp_ResponseTimeout2A"), 100);
        com.writeString(kCommSetup, QStringLiteral("ModbusTcp_Host"), QStringLiteral("192.0.2.77"));
    }
    // Written inside end but outside link.
    setup.writeString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("Ramp"));
}

// The option box names the dialog writes; everyOptionOn lists them in the same order.
const char *const kOptionNames[] = {"L1A", "L2",  "L3",  "L4",  "L5",  "L6",  "L7",  "L8",  "L9",  "L12", "L13",
                                    "L14", "L15", "L16", "L20", "L22", "L26", "L27", "L28", "L30", "L31"};

// The options dialog's Accept: every box and the scan limit.
void writeADialogsWorth(SettingsSection &setup, bool on) {
    // The option writes and NSC form one batch, so they reach the file together in one write when
    // accept goes out of scope.
    const SettingsBatch accept;
    for (const char *name : kOptionNames)
        setup.writeBoolean(QStringLiteral("PRG"), QString::fromLatin1(name), on);
    // "40" is inside 1 to 254 and is stored as is. It is written whether on is true or false, so
    // NSC never appears among the changed values.
    setup.writeIntegerAsString(QStringLiteral("PRG"), QStringLiteral("NSC"), QStringLiteral("40"), 1, 254);
}

// What the file holds after writeADialogsWorth(setup, true), as "group\name=value".
QStringList everyOptionOn() {
    QStringList out;
    for (const char *name : kOptionNames)
        out << QStringLiteral("SETUP\\PRG\\%1=1").arg(QString::fromLatin1(name));
    return out;
}

// A change set goes to the file in one write when its batch ends, and a value written as it is
// already stored writes nothing; the file keeps every value of the program's settings file
// around it.
TEST_F(SettingsTest, TheFileIsWrittenOncePerBatchAndNotForValuesAlreadyStored) {
    // Each row names the writes it makes, how many file writes they must cause, and which values
    // must differ afterwards.
    struct Row {
        const char *name;
        std::function<void(SettingsSection &com, SettingsSection &setup)> write;
        int writes;
        // Entries are "group\name=value" with the group taken relative to the common path prefix;
        // every value not listed must be as it was.
        QStringList changed;  // group\name=value now in the file
    };
    // Since setup stores BAUDRATE 3, writing 2 makes one file write and writing 3 makes none. The
    // two batches row makes two writes: one when the dialog's batch ends, one when the end batch
    // ends.
    const Row rows[] = {
        {"one value", [](SettingsSection &com, SettingsSection &) { com.writeInteger(kCommSetup, QStringLiteral("BAUDRATE"), 2); },
         1, {QStringLiteral("COM\\SETTINGS\\SETUP\\BAUDRATE=2")}},
        {"one value as stored", [](SettingsSection &com, SettingsSection &) { com.writeInteger(kCommSetup, QStringLiteral("BAUDRATE"), 3); },
         0, {}},
        {"a dialog's worth", [](SettingsSection &, SettingsSection &setup) { writeADialogsWorth(setup, true); },
         1, everyOptionOn()},
        {"a dialog's worth as stored", [](SettingsSection &, SettingsSection &setup) { writeADialogsWorth(setup, false); },
         0, {}},
        {"the program's end", [](SettingsSection &com, SettingsSection &setup) { writeWhatTheProgramEndStores(com, setup, 2); },
         1, {QStringLiteral("COM\\SETTINGS\\SETUP\\BAUDRATE=2"), QStringLiteral("SETUP\\FHIS\\SF=Ramp")}},
        {"the program's end as stored", [](SettingsSection &com, SettingsSection &setup) { writeWhatTheProgramEndStores(com, setup, 3); },
         0, {}},
        {"two batches", [](SettingsSection &com, SettingsSection &setup) {
             writeADialogsWorth(setup, true);
             writeWhatTheProgramEndStores(com, setup, 0);
         },
         2, everyOptionOn() << QStringLiteral("COM\\SETTINGS\\SETUP\\BAUDRATE=0")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::IsolatedEnvironment rowEnv;
        SettingsSection com;
        com.setPath(kRegComPath);
        SettingsSection setup;
        setup.setPath(kRegSetupPath);
        // The settings of a program that has run before, among many others.
        fillSettings(setup);
        writeADialogsWorth(setup, false);
        writeWhatTheProgramEndStores(com, setup, 3);
        setup.writeString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("Ramp"));
        const IniDocument before = IniDocument::parse(bytesOf(paths::settingsFile()));

        // Made after the setup writes, so only the row's own writes are counted.
        CountedWrites writes;
        row.write(com, setup);
        EXPECT_EQ(writes.count(), row.writes);

        const IniDocument after = IniDocument::parse(bytesOf(paths::settingsFile()));
        // Same groups and same value names in the same order: no value was added, lost or moved.
        EXPECT_EQ(after.groupNames(), before.groupNames());
        for (const QString &group : before.groupNames()) {
            EXPECT_EQ(after.valueNames(group), before.valueNames(group)) << group.toStdString();
            for (const QString &name : before.valueNames(group)) {
                // Strips the common path prefix and ends the key with '=', so a name never matches
                // another name that merely begins with it.
                const QString key = group.mid(QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\").size()) +
                                    QLatin1Char('\\') + name + QLatin1Char('=');
                const auto changed = std::find_if(row.changed.cbegin(), row.changed.cend(),
                                                  [&key](const QString &c) { return c.startsWith(key); });
                // A listed value takes the text after the key; every other value must keep its
                // earlier raw text.
                const std::optional<QString> expected =
                    changed == row.changed.cend() ? before.raw(group, name) : changed->mid(key.size());
                EXPECT_EQ(after.raw(group, name), expected) << key.toStdString();
            }
        }
    }
}

// Until its batch ends a change is this process's only: the file and other processes see the
// settings as they were, and a process that writes meanwhile keeps its value when the batch ends.
TEST_F(SettingsTest, ABatchReachesTheFileAndOtherProcessesWhenItEnds) {
    // Probe runs stand in for other processes; each waits up to 30 seconds and returns the trimmed
    // output.
    const QString probe = test::binaryDir() + QStringLiteral("/tests/foundation/settings-probe");
    const auto probeRun = [&probe](const QStringList &arguments) {
        QProcess p;
        p.start(probe, arguments);
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const auto readElsewhere = [&](const QString &name) {
        return probeRun({QStringLiteral("read"), kRegComPath, kCommSetup, name, QStringLiteral("none")});
    };
    // Stored before the batch, so the file already holds PORT_NAME and the snapshot below includes
    // it.
    m_reg.writeString(kCommSetup, QStringLiteral("PORT_NAME"), QStringLiteral("/dev/ttyS0"));
    const QByteArray stored = bytesOf(paths::settingsFile());
    {
        // Changes made while batch lives stay in this process until it goes out of scope.
        const SettingsBatch batch;
        m_reg.writeString(kCommSetup, QStringLiteral("PORT_NAME"), QStringLiteral("/dev/ttyUSB1"));
        m_reg.writeInteger(kCommSetup, QStringLiteral("BAUDRATE"), 2);
        EXPECT_EQ(m_reg.readString(kCommSetup, QStringLiteral("PORT_NAME"), QString()), QStringLiteral("/dev/ttyUSB1"));
        SettingsSection other;
        other.setPath(kRegComPath);
        // A second SettingsSection in this process already sees the batched value, so pending
        // changes are shared across sections.
        EXPECT_EQ(other.readInteger(kCommSetup, QStringLiteral("BAUDRATE"), 9), 2);

        // The file is still byte for byte as it was before the batch.
        EXPECT_EQ(bytesOf(paths::settingsFile()), stored);
        EXPECT_EQ(readElsewhere(QStringLiteral("PORT_NAME")), QStringLiteral("/dev/ttyS0"));
        // "none" is the probe's default: BAUDRATE has never reached the file.
        EXPECT_EQ(readElsewhere(QStringLiteral("BAUDRATE")), QStringLiteral("none"));
        // Another process writes PARITY while this batch is open; the checks below require that
        // value to survive the batch's end.
        probeRun({QStringLiteral("write"), kRegComPath, kCommSetup, QStringLiteral("PARITY"), QStringLiteral("2")});
    }
    // When the batch ended, its values joined the file's current content instead of overwriting it
    // with the older snapshot.
    EXPECT_EQ(readElsewhere(QStringLiteral("PORT_NAME")), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(readElsewhere(QStringLiteral("BAUDRATE")), QStringLiteral("2"));
    EXPECT_EQ(readElsewhere(QStringLiteral("PARITY")), QStringLiteral("2"));
    // This process also picks up the value the probe wrote during the batch.
    EXPECT_EQ(m_reg.readInteger(kCommSetup, QStringLiteral("PARITY"), 0), 2);
}

// A program killed after a batch ended has stored it; one killed inside a batch leaves the file
// as the last batch left it, complete.
TEST_F(SettingsTest, AProgramKilledAfterABatchHasStoredItAndInsideOneLeavesTheFileWhole) {
    fillSettings(m_reg);
    const QString file = paths::settingsFile();
    // The order matters. The first pass ends the batch with BAUDRATE 2 and is then killed. The
    // second writes 0 inside the batch and is killed there, so the file must still hold the 2 from
    // the first pass.
    for (const bool insideTheSecond : {false, true}) {
        SCOPED_TRACE(insideTheSecond ? "killed inside the second batch" : "killed after the second batch");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never returns: one SIGKILL or the other ends it.
        if (child == 0) {
            SettingsSection com;
            com.setPath(kRegComPath);
            SettingsSection setup;
            setup.setPath(kRegSetupPath);
            // The dialog's writes are in their own batch, which ends before the end batch starts,
            // so they are stored in both passes.
            writeADialogsWorth(setup, true);
            {
                const SettingsBatch end;
                writeWhatTheProgramEndStores(com, setup, insideTheSecond ? 0 : 2);
                if (insideTheSecond)
                    ::kill(::getpid(), SIGKILL);
            }
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Confirms the child died by the signal rather than exiting, so what follows tests a
        // killed process.
        ASSERT_TRUE(WIFSIGNALED(status));

        const IniDocument stored = IniDocument::parse(bytesOf(file));
        SettingsSection setup;
        setup.setPath(kRegSetupPath);
        const QString prg = setup.keyPath(QStringLiteral("PRG"));
        // The dialog's batch reached the file: L31, the last option, is 1 and NSC is 40.
        EXPECT_EQ(stored.raw(prg, QStringLiteral("L31")), QStringLiteral("1"));
        EXPECT_EQ(stored.raw(prg, QStringLiteral("NSC")), QStringLiteral("40"));
        // The filler written before the loop is still there; a kill never cost the earlier values.
        EXPECT_EQ(stored.raw(m_reg.keyPath(QStringLiteral("PRG")), QStringLiteral("V79")), QStringLiteral("value number 79"));
        SettingsSection com;
        com.setPath(kRegComPath);
        const std::optional<QString> baud = stored.raw(com.keyPath(kCommSetup), QStringLiteral("BAUDRATE"));
        if (insideTheSecond) {
            EXPECT_EQ(baud, QStringLiteral("2")) << "what the first run stored";
        } else {
            EXPECT_EQ(baud, QStringLiteral("2"));
            // The whole end batch arrived, not only BAUDRATE.
            EXPECT_EQ(stored.raw(com.keyPath(kCommSetup), QStringLiteral("ModbusTcp_Host")), QStringLiteral("192.0.2.77"));
        }
        // A kill in either place left no temporary file beside the settings file.
        EXPECT_EQ(entriesOf(QFileInfo(file).absolutePath()), QStringList{QFileInfo(file).fileName()});
    }
}

// A file edited on another system ends its lines as that system does: LF, CR LF and a lone CR
// each end a line, and the values read are the same whichever it uses. Writing such a file
// again keeps them, without a word to the user.
TEST_F(SettingsTest, EveryKindOfLineEndEndsALine) {
    // Two groups, the second with a section name that holds a backslash, separated by an empty
    // line.
    const QByteArrayList lines = {
        "[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\SETUP]", "BAUDRATE=3", "ModbusTcp_Host=192.0.2.77",
        "PORT_NAME=/dev/ttyS0", "PORT=0", "",
        "[SOFTWARE\\QUENDERSTALL\\KLN2\\SETUP\\AutomaticUpdate\\UpdateNotification]", "FirstTimeStartID=started"};
    struct Row {
        const char *name;
        QByteArray start;
        // Receives the index of the line just written, so a row can vary or drop the end per line.
        std::function<QByteArray(qsizetype)> end;  // the line end after line n
    };
    const Row rows[] = {
        {"LF", {}, [](qsizetype) { return QByteArray("\n"); }},
        {"CR LF", {}, [](qsizetype) { return QByteArray("\r\n"); }},
        {"CR", {}, [](qsizetype) { return QByteArray("\r"); }},
        {"mixed, the last line without one", {},
         [&lines](qsizetype n) { return n + 1 == lines.size() ? QByteArray() : QByteArrayList{"\r", "\n", "\r\n"}[n % 3]; }},
        {"CR LF after a byte order mark", "\xEF\xBB\xBF", [](qsizetype) { return QByteArray("\r\n"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::IsolatedEnvironment rowEnv;
        QByteArray text = row.start;
        for (qsizetype n = 0; n < lines.size(); ++n)
            text += lines[n] + row.end(n);
        writeRaw(text);

        SettingsSection com;
        com.setPath(kRegComPath);
        SettingsSection update;
        update.setPath(kRegSetupPath);
        const auto check = [&] {
            // With the range 0 to 3 and default 1, only a real read of "3" gives 3.
            EXPECT_EQ(com.readInteger(kCommSetup, QStringLiteral("BAUDRATE"), 1, 0, 3), 3);
            EXPECT_EQ(com.readString(kCommSetup, QStringLiteral("ModbusTcp_Host"), QString()), QStringLiteral("192.0.2.77"));
            EXPECT_EQ(com.readString(kCommSetup, QStringLiteral("PORT_NAME"), QString()), QStringLiteral("/dev/ttyS0"));
            EXPECT_EQ(com.readInteger(kCommSetup, QStringLiteral("PORT"), 7), 0);
            // A section name with a backslash reaches a nested group, the same one the raw header
            // names.
            EXPECT_EQ(update.readString(QStringLiteral("AutomaticUpdate\\UpdateNotification"),
                                        QStringLiteral("FirstTimeStartID"), QString()),
                      QStringLiteral("started"));
        };
        check();
        com.writeInteger(kCommSetup, QStringLiteral("PARITY"), 2);
        pumpEvents();
        // Line ends of other systems are not damage, so nothing is kept aside and no prompt is
        // shown.
        EXPECT_TRUE(rowEnv.prompts().shownTexts().isEmpty());
        EXPECT_EQ(entriesOf(QFileInfo(paths::settingsFile()).absolutePath()),
                  QStringList{QFileInfo(paths::settingsFile()).fileName()});
        const QByteArray written = bytesOf(paths::settingsFile());
        // The rewrite ends every line with LF alone.
        EXPECT_FALSE(written.contains('\r'));
        const IniDocument stored = IniDocument::parse(written);
        const QString group = com.keyPath(kCommSetup);
        // Value order is kept as read, and the new PARITY comes last.
        EXPECT_EQ(stored.valueNames(group), (QStringList{QStringLiteral("BAUDRATE"), QStringLiteral("ModbusTcp_Host"),
                                                         QStringLiteral("PORT_NAME"), QStringLiteral("PORT"),
                                                         QStringLiteral("PARITY")}));
        EXPECT_EQ(stored.raw(group, QStringLiteral("ModbusTcp_Host")), QStringLiteral("192.0.2.77"));
        EXPECT_EQ(stored.raw(update.keyPath(QStringLiteral("AutomaticUpdate\\UpdateNotification")),
                             QStringLiteral("FirstTimeStartID")),
                  QStringLiteral("started"));
        // The rewritten file reads the same values as the original.
        check();
    }
}

// A file of which nothing can be read (another program's format, another encoding, a damaged
// file) reads as the defaults; before the first write replaces it, it is kept beside it, byte
// for byte, and the user is told once where. A copy is never replaced; where none can be
// written the file stays as it is.
TEST_F(SettingsTest, AFileReadAsNothingIsKeptAsideAndToldBeforeItIsReplaced) {
    // The same content as bytes in another encoding: below, each character goes out as its low
    // byte, then its high byte.
    QString utf16 = QStringLiteral("[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\SETUP]\r\nBAUDRATE=3\r\n");
    // The two bytes that start the row named for a byte order mark.
    QByteArray exported("\xFF\xFE", 2);
    for (QChar c : utf16)
        exported.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QByteArray binary(4096, '\0');
    QRandomGenerator random(1120);
    // A fixed seed makes the binary row the same on every run.
    random.fillRange(reinterpret_cast<quint32 *>(binary.data()), binary.size() / 4);
    // With no '=' byte, no line of the random data can form a name and value.
    binary.replace('=', '-');

    struct Row {
        const char *name;
        QByteArray content;
        // Copies made before this run; the next name must skip all of them.
        int earlierCopies;  // "<file>.unreadable", "<file>.unreadable-2", ... already there
        QString copySuffix;  // empty: the file is not kept aside
        QString notSaved;    // the reason the file was not replaced, if it was not
    };
    // Values before any group, another encoding and random bytes yield nothing readable, so each
    // is kept aside as ".unreadable". One earlier copy pushes the name to "-2", and 100 earlier
    // copies leave no name, so the file stays. Comments alone or a group alone lose nothing and
    // are replaced without a copy.
    const Row rows[] = {
        {"values before any group", "BAUDRATE=3\nModbusTcp_Host=192.0.2.77\n", 0, QStringLiteral(".unreadable"), {}},
        {"UTF-16 with a byte order mark", exported, 0, QStringLiteral(".unreadable"), {}},
        {"binary", binary, 0, QStringLiteral(".unreadable"), {}},
        {"a copy kept before", "BAUDRATE=3\n", 1, QStringLiteral(".unreadable-2"), {}},
        {"no name left for a copy", "BAUDRATE=3\n", 100, {},
         QStringLiteral("its content could not be kept aside (too many copies of unreadable files beside it)")},
        {"only comments and blank lines", "; written by hand\n\n# nothing yet\n", 0, {}, {}},
        {"only a group", "[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\SETUP]\n", 0, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::IsolatedEnvironment rowEnv;
        const QString file = paths::settingsFile();
        writeRaw(row.content);
        for (int n = 1; n <= row.earlierCopies; ++n) {
            // The first copy has no number; later ones are "-2", "-3" and so on.
            QFile earlier(file + QStringLiteral(".unreadable") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier " + QByteArray::number(n));
        }
        const QString copy = row.copySuffix.isEmpty() ? QString() : file + row.copySuffix;
        // Each expected prompt gets an answer queued, in the order the warnings are shown.
        if (!copy.isEmpty())
            rowEnv.prompts().then(pbOk, QStringLiteral("The settings in"));
        if (!row.notSaved.isEmpty())
            rowEnv.prompts().then(pbOk, QStringLiteral("The settings could not be saved"));

        SettingsSection com;
        com.setPath(kRegComPath);
        // Nothing in these files is read, so BAUDRATE is the default 1, even for rows whose text
        // contains BAUDRATE=3.
        EXPECT_EQ(com.readInteger(kCommSetup, QStringLiteral("BAUDRATE"), 1), 1);
        EXPECT_TRUE(rowEnv.prompts().shown().isEmpty()) << "reading alone says nothing";
        // Two writes with one pump: at most one copy and one warning follow, however many writes
        // there are.
        com.writeInteger(kCommSetup, QStringLiteral("PARITY"), 2);
        com.writeInteger(kCommSetup, QStringLiteral("STOPBITS"), 1);
        pumpEvents();

        QStringList told;
        if (!copy.isEmpty())
            told << settingsKeptAsideText(file, copy);
        if (!row.notSaved.isEmpty())
            told << settingsNotSavedText(file, row.notSaved);
        EXPECT_EQ(rowEnv.prompts().shownTexts(), told);
        if (!told.isEmpty()) {
            // The first prompt shown is a warning.
            EXPECT_EQ(rowEnv.prompts().shown().value(0).kind, PromptKind::Warning);
        }
        if (!copy.isEmpty()) {
            // The copy is byte for byte the old file, and nobody but the owner can read it.
            EXPECT_EQ(bytesOf(copy), row.content);
            EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                      QFileDevice::Permissions());
        }
        for (int n = 1; n <= row.earlierCopies; ++n)
            EXPECT_EQ(bytesOf(file + QStringLiteral(".unreadable") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n))),
                      "earlier " + QByteArray::number(n));
        // One settings file, the earlier copies and at most one new copy: for the row with one
        // earlier copy that is 1 + 1 + 1 = 3 files, and for the row with none left it is 1 + 100 +
        // 0 = 101.
        const int files = 1 + row.earlierCopies + (copy.isEmpty() ? 0 : 1);
        EXPECT_EQ(entriesOf(QFileInfo(file).absolutePath()).size(), files);
        // Where no copy could be made, the file stays untouched and the values still hold for the
        // run.
        if (!row.notSaved.isEmpty()) {
            EXPECT_EQ(bytesOf(file), row.content);
            EXPECT_EQ(com.readInteger(kCommSetup, QStringLiteral("PARITY"), 0), 2) << "in effect for the run";
            continue;
        }
        const IniDocument stored = IniDocument::parse(bytesOf(file));
        EXPECT_EQ(stored.raw(com.keyPath(kCommSetup), QStringLiteral("PARITY")), QStringLiteral("2"));
        EXPECT_EQ(stored.raw(com.keyPath(kCommSetup), QStringLiteral("STOPBITS")), QStringLiteral("1"));
    }
}

// A file damaged in part (a header edited by hand, NUL bytes from a crash) keeps what can be read
// and uses the defaults for the rest; values under a damaged header are not given to the group
// above it. Before the first write replaces the file it is kept beside it byte for byte, and
// the user is told once, however many writes follow.
TEST_F(SettingsTest, AFilePartlyReadIsKeptAsideAndToldOnceBeforeItIsReplaced) {
    // A readable group before the damage, which must survive in every row.
    const QByteArray update = "[SOFTWARE\\QUENDERSTALL\\KLN2\\SETUP\\AutomaticUpdate\\UpdateNotification]\n"
                              "FirstTimeStartID=started\n\n";
    const QByteArray com = "[SOFTWARE\\QUENDERSTALL\\KLN2\\COM\\SETTINGS\\SETUP]";
    const QByteArray comValues = "\nPORT_NAME=/dev/ttyUSB3\nBAUDRATE=3\nModbusTcp_Host=192.0.2.77\n";
    struct Row {
        const char *name;
        QByteArray content;
        bool comRead;  // whether the values of the COM group are read
    };
    // chopped(1) drops the closing bracket and sliced(1) the opening one. first(9) plus three NULs
    // plus sliced(12) puts NULs over bytes 9 to 11 of the header. Only the row with NULs after the
    // values still reads the COM group.
    const Row rows[] = {
        {"a header without its closing bracket", update + com.chopped(1) + comValues, false},
        {"a header without its opening bracket", update + com.sliced(1) + comValues, false},
        {"NUL bytes before a header", update + QByteArray(12, '\0') + com + comValues, false},
        {"NUL bytes inside a header", update + com.first(9) + QByteArray(3, '\0') + com.sliced(12) + comValues, false},
        {"a stray word above the values", update + com + "\nleftover" + comValues, false},
        {"NUL bytes at the end", update + com + comValues + QByteArray(40, '\0'), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::IsolatedEnvironment rowEnv;
        const QString file = paths::settingsFile();
        writeRaw(row.content);
        const QString copy = file + QStringLiteral(".unreadable");
        // Every row here is partly read, so exactly one kept-aside prompt is expected.
        rowEnv.prompts().then(pbOk, QStringLiteral("Some lines of the settings"));

        SettingsSection comStore;
        comStore.setPath(kRegComPath);
        SettingsSection updateStore;
        updateStore.setPath(kRegSetupPath);
        const auto check = [&] {
            EXPECT_EQ(updateStore.readString(QStringLiteral("AutomaticUpdate\\UpdateNotification"),
                                             QStringLiteral("FirstTimeStartID"), QString()),
                      QStringLiteral("started"));
            EXPECT_EQ(comStore.readString(kCommSetup, QStringLiteral("PORT_NAME"), QStringLiteral("default")),
                      row.comRead ? QStringLiteral("/dev/ttyUSB3") : QStringLiteral("default"));
            // With range 0 to 3 and default 1, a 3 appears only when the COM values were read.
            EXPECT_EQ(comStore.readInteger(kCommSetup, QStringLiteral("BAUDRATE"), 1, 0, 3), row.comRead ? 3 : 1);
            // Nothing of the COM group turns up in the group above it.
            EXPECT_EQ(updateStore.readString(QStringLiteral("AutomaticUpdate\\UpdateNotification"),
                                             QStringLiteral("PORT_NAME"), QStringLiteral("none")),
                      QStringLiteral("none"));
        };
        check();
        EXPECT_TRUE(rowEnv.prompts().shown().isEmpty()) << "reading alone says nothing";

        // Two writes, each pumped, and the check below expects one warning: the user is told once
        // however many writes follow.
        comStore.writeInteger(kCommSetup, QStringLiteral("PARITY"), 2);
        pumpEvents();
        comStore.writeInteger(kCommSetup, QStringLiteral("STOPBITS"), 1);
        pumpEvents();
        EXPECT_EQ(rowEnv.prompts().shownTexts(), QStringList{settingsPartlyKeptAsideText(file, copy)});
        EXPECT_EQ(bytesOf(copy), row.content);
        EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
        // The settings file and its single copy.
        EXPECT_EQ(entriesOf(QFileInfo(file).absolutePath()).size(), 2);

        const QByteArray written = bytesOf(file);
        // The rewrite drops the NUL bytes; the parse that follows finds no line it must drop.
        EXPECT_FALSE(written.contains('\0'));
        const IniDocument stored = IniDocument::parse(written);
        EXPECT_FALSE(stored.linesDropped());
        // The update group holds only its own value, so nothing from the damaged group slipped
        // into it.
        EXPECT_EQ(stored.valueNames(updateStore.keyPath(QStringLiteral("AutomaticUpdate\\UpdateNotification"))),
                  QStringList{QStringLiteral("FirstTimeStartID")});
        EXPECT_EQ(stored.raw(comStore.keyPath(kCommSetup), QStringLiteral("PARITY")), QStringLiteral("2"));
        check();
    }
}

// A file another tool or a hand left in an odd shape: what the program reads from it, it reads
// again from the file it writes, and that file is written again byte for byte.
TEST(IniDocumentTest, WhatIsReadIsReadAgainFromTheFileWritten) {
    // Each case gives file text, a group and name to look up, and what decodeValue should give;
    // std::nullopt marks a value that is not plain text.
    struct Case {
        const char *text;
        const char *group;
        const char *name;
        std::optional<QString> value;
    } cases[] = {
        {"[a]\r\nk=v\r\r\n", "a", "k", QStringLiteral("v")},
        {"[\\Osc\\]\n k = v w \n[OSC]\nK=again\n", "osc", "K", QStringLiteral("again")},
        {"; note\n# note\nk=before any group\n[g]\n=no name\nk\n[g]\nk=1\n", "g", "k", QStringLiteral("1")},
        {"[g]\nk=\\x20padded\\x20\nl=two\\nlines\n", "g", "k", QStringLiteral(" padded ")},
        {"[g]\nk=@Variant(\\0)\n", "g", "k", std::nullopt},
        {"[g\xc3]\n\xff=\xfe\n", "g\xef\xbf\xbd", "\xef\xbf\xbd", QStringLiteral("\ufffd")},
        {"[a]\rk=v\rl=w", "a", "l", QStringLiteral("w")},
        {"\xef\xbb\xbf[a]\r\nk=v\r\n", "a", "k", QStringLiteral("v")},
        {"[a]\n\rk=1\r\r\nl=2\n\r", "a", "k", QStringLiteral("1")},
        // A byte order mark is one only at the start of the file; on a later line it is a name.
        {"[]\r \xEF\xBB\xBF=", "", "\xEF\xBB\xBF", QString()},
        {"[]\n\x0b\xEF\xBB\xBF=", "", "\xEF\xBB\xBF", QString()},
        {"\xEF\xBB\xBF[a]\n\xEF\xBB\xBFk=v\n", "a", "\xEF\xBB\xBFk", QStringLiteral("v")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const IniDocument read = IniDocument::parse(c.text);
        // Decoded as the reader decodes a line: a byte order mark in a name is part of it.
        const auto decoded = [](const char *text) {
            // The ConvertInitialBom flag keeps a leading byte order mark as a character, so the
            // expected name matches the later-line cases.
            return QString(QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)(text));
        };
        const QString group = decoded(c.group);
        const QString name = decoded(c.name);
        // A missing value stops the case here; the checks below would otherwise dereference an
        // empty optional.
        ASSERT_TRUE(read.raw(group, name).has_value());
        EXPECT_EQ(IniStore::decodeValue(*read.raw(group, name)), c.value);
        // Round trip: the written text parses to the same names and raw values, and writing that
        // parse again gives the same bytes.
        const QByteArray written = read.text();
        const IniDocument again = IniDocument::parse(written);
        EXPECT_EQ(again.valueNames(group), read.valueNames(group));
        EXPECT_EQ(again.raw(group, name), read.raw(group, name));
        EXPECT_EQ(again.text(), written);
    }
}

// Worked cases: "$FFFFFFFF" fills 32 bits and reads as -1, while "$100000000" and "2147483648" do
// not fit and give nothing. "-$10" is -16 and the "0X" prefix is accepted in capitals. Leading
// spaces are skipped but a tab is not, and a trailing space, a fraction or an exponent rejects the
// whole text.
TEST(IntegerTextTest, ReadsTheProgramsWholeNumberForms) {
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
