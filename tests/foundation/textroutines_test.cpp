/*
 * Unit tests for the foundation text helpers: character sets, string cutting, splitting and
 * trimming, text file open, read, write, close and copy, and the debug trace output. Many cases
 * seed the output argument with a stale value such as "old" or "stale", so a pass also shows the
 * function overwrites it rather than appending. The TextFiles fixture gives each test a fresh
 * temporary directory. The debug trace tests swap in a capturing Qt message handler, and their
 * expectations depend on whether KLN2_DEBUG_TRACE is defined.
 */
#include "foundation/debugtrace.h"
#include "foundation/textfileio.h"
#include "foundation/textroutines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kln2;

namespace {

// Builds a QStringList from Latin-1 literals so table rows can state their expected parts inline.
QStringList list(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out << QString::fromLatin1(item);
    return out;
}

// all.set() turns every member on, yet 0x100 and 0x2713 still test false, so a CharSet covers only
// codes 0 to 255 and isCharInSet rejects higher codes instead of wrapping them.
TEST(CharSets, CharactersAbove255AreNeverInASet) {
    CharSet all;
    all.set();
    const CharSet digits = makeCharSet(u"0123456789");
    EXPECT_TRUE(isCharInSet(QLatin1Char('7'), digits));
    EXPECT_FALSE(isCharInSet(QLatin1Char('a'), digits));
    EXPECT_TRUE(isCharInSet(QChar(0xFF), all));
    EXPECT_FALSE(isCharInSet(QChar(0x100), all));
    EXPECT_FALSE(isCharInSet(QChar(0x2713), all));
    // A character above 255 given to makeCharSet must not land on its low byte.
    EXPECT_FALSE(isCharInSet(QLatin1Char('A'), makeCharSet(QString(QChar(0x141)))));
}

TEST(CharSets, RemoveChars) {
    // Starts as "old" to show removeChars replaces the output. U+0141 survives because only 'a' is
    // in the set, and empty input gives an empty result.
    QString result = QStringLiteral("old");
    removeChars(QStringLiteral("12:30 h"), makeCharSet(u": "), result);
    EXPECT_EQ(result, QStringLiteral("1230h"));
    removeChars(QString::fromUtf8("a\u0141b"), makeCharSet(u"a"), result);
    EXPECT_EQ(result, QString::fromUtf8("\u0141b"));
    removeChars(QString(), makeCharSet(u"a"), result);
    EXPECT_EQ(result, QString());
}

// cutLeft moves the first count characters into head and leaves the rest in text. A count past the
// end takes everything, and zero or a negative count takes nothing.
TEST(Strings, CutLeft) {
    struct Case {
        const char *text;
        int count;
        const char *head, *rest;
    };
    const Case cases[] = {
        {"abcdef", 2, "ab", "cdef"}, {"abc", 5, "abc", ""}, {"abc", 0, "", "abc"},
        {"abc", -2, "", "abc"},      {"", 3, "", ""},
    };
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.text);
        QString head = QStringLiteral("old");
        cutLeft(text, c.count, head);
        EXPECT_EQ(head, QString::fromLatin1(c.head)) << c.text << c.count;
        EXPECT_EQ(text, QString::fromLatin1(c.rest)) << c.text << c.count;
    }
}

// Nothing is put before the first item, but an empty item still adds a separator, which leaves the
// trailing ", ".
TEST(Strings, AppendWithSeparator) {
    QString text;
    appendWithSeparator(text, QStringLiteral("a"), QStringLiteral(", "));
    appendWithSeparator(text, QStringLiteral("b"), QStringLiteral(", "));
    appendWithSeparator(text, QString(), QStringLiteral(", "));
    EXPECT_EQ(text, QStringLiteral("a, b, "));
}

// Matching ignores letter case ("id=" strips "ID="). On a mismatch the text stays unchanged and
// the result is false. An empty prefix or suffix counts as a match that removes nothing, and a
// suffix longer than the text never matches.
TEST(Strings, RemovePrefixAndSuffixIgnoreCase) {
    QString text = QStringLiteral("ID=5");
    EXPECT_TRUE(removePrefix(text, QStringLiteral("id=")));
    EXPECT_EQ(text, QStringLiteral("5"));
    EXPECT_FALSE(removePrefix(text, QStringLiteral("x")));
    EXPECT_EQ(text, QStringLiteral("5"));
    EXPECT_TRUE(removePrefix(text, QString()));
    EXPECT_EQ(text, QStringLiteral("5"));

    text = QStringLiteral("Report.PDF");
    EXPECT_TRUE(removeSuffix(text, QStringLiteral(".pdf")));
    EXPECT_EQ(text, QStringLiteral("Report"));
    EXPECT_FALSE(removeSuffix(text, QStringLiteral("xReport")));
    EXPECT_TRUE(removeSuffix(text, QString()));
    EXPECT_EQ(text, QStringLiteral("Report"));
}

// splitFirst returns whether the separator occurs. head gets the text before its first occurrence
// and text keeps what follows. With trim both parts are trimmed, except that a blank separator at
// position 0 still splits first, giving an empty head. When the separator is not found, head is
// emptied and text is only trimmed. An empty separator never matches.
TEST(Strings, SplitFirst) {
    struct Case {
        const char *separator, *text;
        bool trim;
        bool found;
        const char *head, *rest;
    };
    const Case cases[] = {
        {",", "  a  ,  b  ", true, true, "a", "b"},
        {",", "  a  ,  b  ", false, true, "  a  ", "  b  "},
        {" ", " a b", true, true, "", "a b"},  // a blank separator at the start is kept
        {" ", "a b ", true, true, "a", "b "},
        {"\t", "\tx\ty", true, true, "", "x\ty"},
        {";", "abc", true, false, "", "abc"},
        {";", "  abc  ", true, false, "", "abc"},
        {"", "a,b", false, false, "", "a,b"},
        {"::", "a::b::c", false, true, "a", "b::c"},
        {"X", "axb", false, false, "", "axb"},  // letter case counts
    };
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.text);
        QString head = QStringLiteral("old");
        EXPECT_EQ(splitFirst(QString::fromLatin1(c.separator), text, head, c.trim), c.found) << c.text;
        EXPECT_EQ(head, QString::fromLatin1(c.head)) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.rest)) << c.text;
    }
}

// The rows show how the flag bits work. Bit 1 keeps the part after the last separator; without it
// "c" is dropped and "abc" alone yields false. Bit 2 skips empty parts, and bit 4 trims each part.
// The result is false whenever no parts remain, and text is consumed in every case.
TEST(Strings, SplitToStringArray) {
    struct Case {
        const char *separator, *text;
        quint8 flags;
        bool result;
        QStringList parts;
    };
    const Case cases[] = {
        {";", "a;;b;c", 1, true, list({"a", "", "b", "c"})},
        {";", "a;;b;c", 3, true, list({"a", "b", "c"})},
        {";", "a;;b;c", 0, true, list({"a", "", "b"})},
        {";", " a ; b ;c ", 5, true, list({"a", "b", "c"})},
        {";", "abc", 0, false, QStringList()},
        {";", "abc", 1, true, list({"abc"})},
        {";", "", 3, false, QStringList()},
        {";", ";;", 2, false, QStringList()},
        {" ", "1 2  3", 3, true, list({"1", "2", "3"})},
    };
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.text);
        StringArray parts = list({"stale"});
        EXPECT_EQ(splitToStringArray(QString::fromLatin1(c.separator), text, parts, c.flags), c.result)
            << c.text << int(c.flags);
        EXPECT_EQ(parts, c.parts) << c.text << int(c.flags);
        EXPECT_TRUE(text.isEmpty());
    }
}

// Space, tab, CR and LF are cut, but U+00A0 is kept. An all-blank string becomes empty.
TEST(Strings, TrimBlanksCutsControlCharactersButNotOthers) {
    EXPECT_EQ(trimBlanks(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(trimBlanks(QString::fromUtf8("\u00A0x\u00A0")), QString::fromUtf8("\u00A0x\u00A0"));
    EXPECT_EQ(trimBlanks(QStringLiteral("   ")), QString());
}

// readBytes returns "<missing>" when the file can't be opened, so a missing file never compares
// equal to the expected contents. An ASSERT inside writeBytes ends only that helper, not the
// calling test.
class TextFiles : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void writeBytes(const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray readBytes(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// A missing file, an empty path and a directory all fail, and file is left closed each time.
TEST_F(TextFiles, OpenForReadFailsQuietly) {
    QFile file;
    EXPECT_FALSE(openTextForRead(path("missing.txt"), file));
    EXPECT_FALSE(openTextForRead(QString(), file));
    EXPECT_FALSE(openTextForRead(m_dir.path(), file));
    EXPECT_FALSE(file.isOpen());
}

TEST_F(TextFiles, ReadLinesWithPrefixAndTrim) {
    // The file mixes CRLF and LF endings, has a lone 0xE9 byte, and its last line has no newline.
    writeBytes(path("a.txt"), QByteArray("  id= 5  \r\nX=5\nplain\r\n\xE9t\xE9\nlast"));
    QFile file;
    ASSERT_TRUE(openTextForRead(path("a.txt"), file));
    QString line;
    // With flags 3 the line is trimmed and must start with "ID=", matched regardless of case, so "
    // id= 5  " gives "5".
    ASSERT_TRUE(readTextLine(file, line, QStringLiteral("ID="), 3));
    EXPECT_EQ(line, QStringLiteral("5"));
    // "X=5" lacks the prefix, so the call returns false with line cleared, and the line is still
    // consumed.
    EXPECT_FALSE(readTextLine(file, line, QStringLiteral("ID="), 3));  // consumed and refused
    EXPECT_TRUE(line.isEmpty());
    ASSERT_TRUE(readTextLine(file, line, QStringLiteral("ID="), 0));  // without flag 1 the prefix is not needed
    EXPECT_EQ(line, QStringLiteral("plain"));
    ASSERT_TRUE(readTextLine(file, line, QString(), 0));
    // Each lone 0xE9 byte comes back as U+00E9.
    EXPECT_EQ(line, QString::fromUtf8("\u00E9t\u00E9"));
    ASSERT_TRUE(readTextLine(file, line, QString(), 0));
    EXPECT_EQ(line, QStringLiteral("last"));
    EXPECT_FALSE(readTextLine(file, line, QString(), 0));
    EXPECT_TRUE(closeTextFile(file));
    EXPECT_FALSE(closeTextFile(file));  // not open any more
}

TEST_F(TextFiles, AnOverlongLineIsCutAndTheNextLineStillReads) {
    // A 200 KiB line: readTextLine returns only its first 64 * 1024 characters and discards the
    // rest, so the following call starts at "next".
    QByteArray content(200 * 1024, 'x');
    content += "\nnext\n";
    writeBytes(path("long.txt"), content);
    QFile file;
    ASSERT_TRUE(openTextForRead(path("long.txt"), file));
    QString line;
    ASSERT_TRUE(readTextLine(file, line, QString(), 0));
    EXPECT_EQ(line.size(), 64 * 1024);
    ASSERT_TRUE(readTextLine(file, line, QString(), 0));
    EXPECT_EQ(line, QStringLiteral("next"));
    EXPECT_FALSE(readTextLine(file, line, QString(), 0));
}

// Opening an existing file for writing empties it first. A missing folder, a directory and an
// empty path all fail.
TEST_F(TextFiles, OpenForWriteTruncates) {
    writeBytes(path("w.txt"), "old content");
    QFile file;
    ASSERT_TRUE(openTextForWrite(path("w.txt"), file));
    file.write("new");
    EXPECT_TRUE(closeTextFile(file));
    EXPECT_EQ(readBytes(path("w.txt")), QByteArray("new"));
    EXPECT_FALSE(openTextForWrite(path("no/such/folder/w.txt"), file));
    EXPECT_FALSE(openTextForWrite(m_dir.path(), file));
    EXPECT_FALSE(openTextForWrite(QString(), file));
}

// /dev/full opens fine but rejects writes, so the failure surfaces only at closeTextFile, which
// returns false.
TEST_F(TextFiles, CloseReportsAFailedWrite) {
    QFile file;
    ASSERT_TRUE(openTextForWrite(QStringLiteral("/dev/full"), file));
    file.write(QByteArray(100, 'x'));
    EXPECT_FALSE(closeTextFile(file));
}

// With the third argument true an existing target is refused; with false it is overwritten. Each
// failing call leaves the old target bytes in place, and a directory as the destination fails
// without removing the directory.
TEST_F(TextFiles, CopyFileSafe) {
    writeBytes(path("src.txt"), "source");
    writeBytes(path("dst.txt"), "target");

    EXPECT_FALSE(copyFileSafe(path("src.txt"), path("dst.txt"), true));
    EXPECT_EQ(readBytes(path("dst.txt")), QByteArray("target"));

    EXPECT_TRUE(copyFileSafe(path("src.txt"), path("dst.txt"), false));
    EXPECT_EQ(readBytes(path("dst.txt")), QByteArray("source"));

    EXPECT_TRUE(copyFileSafe(path("src.txt"), path("new.txt"), true));
    EXPECT_EQ(readBytes(path("new.txt")), QByteArray("source"));

    writeBytes(path("dst.txt"), "target");
    EXPECT_FALSE(copyFileSafe(path("missing.txt"), path("dst.txt"), false));
    EXPECT_EQ(readBytes(path("dst.txt")), QByteArray("target"));
    EXPECT_FALSE(copyFileSafe(m_dir.path(), path("dst.txt"), false));
    EXPECT_EQ(readBytes(path("dst.txt")), QByteArray("target"));
    EXPECT_FALSE(copyFileSafe(path("src.txt"), path("no/such/folder/x.txt"), false));
    EXPECT_FALSE(copyFileSafe(QString(), path("dst.txt"), false));
    EXPECT_FALSE(copyFileSafe(path("src.txt"), QString(), false));
    EXPECT_FALSE(copyFileSafe(path("src.txt"), m_dir.path(), false));
    EXPECT_TRUE(QDir(m_dir.path()).exists());
}

TEST(DebugTrace, WritesOnlyWhenSwitchedOn) {
    // Static because a lambda with no capture is needed to convert to the QtMessageHandler
    // function pointer.
    static QStringList captured;
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { captured << message; });
    debugTrace(QStringLiteral("trace"));
    debugTrace(QString());
    debugTraceFormat("%d frames", 3);
    debugTraceDump(QByteArray("A"), 1, QStringLiteral("TX "));
    // The previous handler goes back before any expectation runs, so later Qt messages are not
    // captured.
    qInstallMessageHandler(previous);
#ifdef KLN2_DEBUG_TRACE
    // An empty debugTrace message produces no output, so only three messages are expected.
    EXPECT_EQ(captured, QStringList({QStringLiteral("trace"), QStringLiteral("3 frames"), QStringLiteral("TX 0x41 (A) ")}));
#else
    EXPECT_TRUE(captured.isEmpty()) << captured.join(QLatin1Char('|')).toStdString();
#endif
}

// Each byte prints as "0x", two lowercase hex digits and a space, followed by the character in
// parentheses, or '.' for 0x01 and 0xFF, then another space. A count above the data size is
// clamped to 5 bytes, and a negative count gives the prefix alone.
TEST(DebugTrace, DumpText) {
    const QByteArray data("A\x01\xFF~ ", 5);
    EXPECT_EQ(debugTraceDumpText(data, 5, QStringLiteral("RX: ")),
              QStringLiteral("RX: 0x41 (A) 0x01 (.) 0xff (.) 0x7e (~) 0x20 ( ) "));
    EXPECT_EQ(debugTraceDumpText(data, 1, QString()), QStringLiteral("0x41 (A) "));
    EXPECT_EQ(debugTraceDumpText(data, 99, QString()).count(QStringLiteral("0x")), 5);
    EXPECT_EQ(debugTraceDumpText(data, -1, QStringLiteral("p")), QStringLiteral("p"));
}

}  // namespace
