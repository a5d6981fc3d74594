/*
 * Tests the TextFile reader and writer and the Windows-1252 helpers on real files made in an
 * isolated folder. Reading is checked for every kind of line end, for a line end split across two
 * read chunks, for lines longer than kMaxLineBytes (cut and flagged through lineTooLong), for
 * paths that are not regular files, and for read errors kept in errorCode. Writing is checked for
 * CR LF line ends in Windows-1252, for a target that changes only at close (or at once in Direct
 * mode), and for errors from devices, pipes and missing folders.
 */
#include "drivemodel/textfile.h"
#include "drivemodel/windows1252.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace kln2;

namespace {

// Fixture helpers: put makes an input file, bytesOf reads raw bytes back, and readAll reads a file
// through TextFile line by line and checks that it ended without error.
class TextFileTest : public test::IsolatedTest {
protected:
    // Overwrites any file of that name; a failed open is recorded as a test failure and the test
    // goes on.
    QString put(const QString &name, const QByteArray &bytes) {
        const QString path = m_env.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray bytesOf(const QString &path) {
        QFile f(path);
        // Gives "<missing>" when the file cannot be opened, so a comparison with expected bytes
        // fails visibly instead of matching an empty result.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static QStringList readAll(const QString &path) {
        TextFile file;
        EXPECT_TRUE(file.openForRead(path));
        QStringList lines;
        QString line;
        // readLine returns false both at end of file and on an error, so errorCode is what tells
        // the two apart afterwards.
        while (file.readLine(line))
            lines << line;
        EXPECT_EQ(file.errorCode(), 0);
        EXPECT_TRUE(file.close());
        return lines;
    }
};

TEST(Windows1252Test, CharactersMapToTheirBytes) {
    // A character with no Windows-1252 byte, such as the check mark, becomes "?". The emoji is two
    // UTF-16 units and still yields only one "?".
    EXPECT_EQ(encodeWindows1252(u"é°€"), QByteArray("\xE9\xB0\x80"));
    EXPECT_EQ(encodeWindows1252(u"A✓B"), QByteArray("A?B"));
    EXPECT_EQ(encodeWindows1252(u"x\U0001F600y"), QByteArray("x?y"));  // one "?" per character
    EXPECT_EQ(encodeWindows1252(u"\u0152\u2122\u0178\u00FF"), QByteArray("\x8C\x99\x9F\xFF"));
    EXPECT_EQ(decodeWindows1252(QByteArray("\xE9\xB0\x80\x8C\x99")), QStringLiteral("é°€Œ™"));
}

// Decoding all 256 byte values gives 256 characters, and encoding them gives the same bytes back,
// so any byte content survives a read followed by a write.
TEST(Windows1252Test, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = decodeWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(encodeWindows1252(text), all);
    EXPECT_EQ(text[0x81], QChar(0x81));  // an unassigned byte reads as the control of its number
}

// CR, LF and CR LF each end one line. A final line end adds no empty line, and a missing one still
// yields the last line. Example "a\r\r\nb": the first CR ends "a", the CR LF then ends an empty
// line, giving a, "", b.
TEST_F(TextFileTest, LineEndsOfEveryKindEndALine) {
    struct Case {
        const char *what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"bare LF", "a\nb\n", {"a", "b"}},
        {"bare CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\n\nb\rc", {"a", "", "b", "c"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"empty lines count", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
        {"empty file", "", {}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"blanks and tabs are kept", " a\t \r\n", {" a\t "}},
        {"NUL bytes stay in the line", QByteArray("a\0b\r\n", 5), {QString::fromLatin1("a\0b", 3)}},
    };
    // Every case reuses case.txt. put overwrites it each time, and the case name is printed on
    // failure.
    for (const Case &c : cases)
        EXPECT_EQ(readAll(put(QStringLiteral("case.txt"), c.bytes)), c.lines) << c.what;
}

TEST_F(TextFileTest, ALineEndThatStraddlesTwoReadsIsOneLineEnd) {
    // CR as the last byte of one read chunk and LF as the first of the next.
    QByteArray bytes(64 * 1024 - 1, 'x');
    bytes += "\r\nnext\r\n";
    const QStringList lines = readAll(put(QStringLiteral("straddle.txt"), bytes));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 64 * 1024 - 1);
    EXPECT_EQ(lines[1], QStringLiteral("next"));
}

// A line longer than the reader takes is said to be so: its reader must not take the beginning
// for the whole line. The lines around it, and a line of exactly the limit, are whole.
TEST_F(TextFileTest, AnOverlongLineIsMarkedAndTheNextLineIsIntact) {
    // Five lines: a short one, 3 MiB of z's, exactly kMaxLineBytes y's, one byte more of w's ended
    // by a bare LF, and "last" with no line end.
    QByteArray bytes = "first\r\n";
    bytes += QByteArray(3 * 1024 * 1024, 'z');
    bytes += "\r\n";
    bytes += QByteArray(TextFile::kMaxLineBytes, 'y');
    bytes += "\r\n";
    bytes += QByteArray(TextFile::kMaxLineBytes + 1, 'w');
    bytes += "\nlast";
    TextFile file;
    ASSERT_TRUE(file.openForRead(put(QStringLiteral("long.txt"), bytes)));
    struct Line {
        QString text;
        bool tooLong;
    };
    QList<Line> lines;
    QString line;
    // lineTooLong is read right after each readLine because it describes the line just returned.
    while (file.readLine(line))
        lines.append({line, file.lineTooLong()});
    EXPECT_EQ(file.errorCode(), 0);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].text, QStringLiteral("first"));
    EXPECT_FALSE(lines[0].tooLong);
    // The overlong line comes back cut to kMaxLineBytes characters. The rest of it, up to its line
    // end, is skipped, so the next line is the y's and not more z's.
    EXPECT_EQ(lines[1].text, QString(TextFile::kMaxLineBytes, QLatin1Char('z'))) << "memory stays bounded";
    EXPECT_TRUE(lines[1].tooLong);
    EXPECT_EQ(lines[2].text.size(), TextFile::kMaxLineBytes);
    EXPECT_FALSE(lines[2].tooLong) << "a line of exactly the limit is whole";
    EXPECT_TRUE(lines[3].tooLong);
    EXPECT_EQ(lines[4].text, QStringLiteral("last"));
    EXPECT_FALSE(lines[4].tooLong);
}

TEST_F(TextFileTest, OnlyRegularFilesAreRead) {
    TextFile file;
    EXPECT_FALSE(file.openForRead(m_env.file(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(file.openForRead(m_env.path()));  // a folder
    const QString fifo = m_env.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO is refused at open; the test passes without blocking.
    EXPECT_FALSE(file.openForRead(fifo));  // would wait for a writer forever
    EXPECT_FALSE(file.isOpen());
}

TEST_F(TextFileTest, AReadErrorEndsTheLinesAndIsKept) {
    // Reading this process's memory from address 0 fails with an I/O error.
    TextFile file;
    // The open succeeds, so the error only shows on the first read.
    ASSERT_TRUE(file.openForRead(QStringLiteral("/proc/self/mem")));
    QString line;
    EXPECT_FALSE(file.readLine(line));
    EXPECT_NE(file.errorCode(), 0);
    // A second read still fails. The error stays and reading does not resume.
    EXPECT_FALSE(file.readLine(line));
    file.close();
    EXPECT_FALSE(file.isOpen());
}

// write adds text without a line end, and writeLine() with no text then ends that line; the second
// writeLine() makes an empty line. Bytes: E9 B0 80 CR LF, "?" CR LF, CR LF. Reading back gives
// three lines, the last one empty.
TEST_F(TextFileTest, WrittenLinesEndWithCrLfInWindows1252) {
    const QString path = m_env.file(QStringLiteral("out.txt"));
    TextFile file;
    ASSERT_TRUE(file.openForWrite(path));
    file.writeLine(u"é°€");
    file.write(u"✓");
    file.writeLine();
    file.writeLine();
    ASSERT_TRUE(file.close());
    EXPECT_EQ(bytesOf(path), QByteArray("\xE9\xB0\x80\r\n?\r\n\r\n"));
    EXPECT_EQ(readAll(path), QStringList({QStringLiteral("é°€"), QStringLiteral("?"), QString()}));
}

// In the default mode the new bytes are not in the target before close. discard drops them and
// leaves no other file in the folder; the same object can then be opened again.
TEST_F(TextFileTest, TheTargetChangesOnlyWhenTheWriteIsComplete) {
    const QString path = put(QStringLiteral("keep.txt"), "old\r\n");
    TextFile file;
    ASSERT_TRUE(file.openForWrite(path));
    file.writeLine(u"new");
    EXPECT_EQ(bytesOf(path), QByteArray("old\r\n"));  // nothing visible while writing
    file.discard();
    EXPECT_EQ(bytesOf(path), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(m_env.path()).entryList(QDir::Files), QStringList({QStringLiteral("keep.txt")}));  // no leftovers

    ASSERT_TRUE(file.openForWrite(path));
    file.writeLine(u"new");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(bytesOf(path), QByteArray("new\r\n"));
}

TEST_F(TextFileTest, AFileInUseIsNotTakenAway) {
    const QString path = m_env.file(QStringLiteral("recording.txt"));
    TextFile file;
    // Direct mode writes into the target as it goes. While that file is open, other openForRead
    // and openForWrite calls are refused, the refused write creates no file, and the open file
    // keeps taking lines.
    ASSERT_TRUE(file.openForWrite(path, TextFile::WriteMode::Direct));
    file.writeLine(u"first");
    EXPECT_FALSE(file.openForRead(put(QStringLiteral("other.txt"), "x\r\n")));
    EXPECT_FALSE(file.openForWrite(m_env.file(QStringLiteral("third.txt"))));
    file.writeLine(u"second");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(bytesOf(path), QByteArray("first\r\nsecond\r\n"));
    EXPECT_FALSE(QFile::exists(m_env.file(QStringLiteral("third.txt"))));
}

TEST_F(TextFileTest, AWriteErrorOnADeviceIsReported) {
    TextFile file;
    // /dev/full accepts the open, but its writes fail. The failure is reported by close, which
    // returns false and leaves a non-zero errorCode.
    ASSERT_TRUE(file.openForWrite(QStringLiteral("/dev/full")));
    file.writeLine(u"anything");
    EXPECT_FALSE(file.close());
    EXPECT_NE(file.errorCode(), 0);
}

// Nobody reads the pipe: the write is refused at once instead of waiting for a reader.
TEST_F(TextFileTest, APipeWithoutReaderIsRefusedWithoutWaiting) {
    const QString pipe = m_env.file(QStringLiteral("pipe.KLN2S"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TextFile file;
    // The open fails instead of waiting, and the pipe is still there and is not replaced by a
    // regular file.
    EXPECT_FALSE(file.openForWrite(pipe));
    EXPECT_NE(file.errorCode(), 0);
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());  // still the pipe
}

TEST_F(TextFileTest, AFileThatCannotBeCreatedIsReported) {
    TextFile file;
    // A path whose folder does not exist and a path that is a folder both fail to open for
    // writing.
    EXPECT_FALSE(file.openForWrite(m_env.file(QStringLiteral("no-such-folder/x.txt"))));
    EXPECT_NE(file.errorCode(), 0);
    EXPECT_FALSE(file.openForWrite(m_env.path()));  // a folder
}

}  // namespace
