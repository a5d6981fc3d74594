#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

class QFile;
class QFileDevice;

namespace kln2 {

// One of the program's text files (project, backup, monitor setup, trend): Windows-1252 text,
// read line by line, written with CR LF.
//
// Reading takes CR LF, a bare LF or a bare CR as the end of a line. A line longer than
// kMaxLineBytes is no line of any of the program's files: its first kMaxLineBytes are kept, the
// rest is skipped (a damaged file of any size costs bounded memory) and lineTooLong() says so,
// so that the reader treats it as a line error instead of reading a cut line as if it were whole.
// Only regular files are read (a FIFO or a device would never end).
//
// Writing replaces the target only when everything was written: the text goes to a temporary
// file in the target's folder that close() renames over the target. Until then, and after any
// failure, the previous file stays as it was. Targets that are not regular files (a device)
// and trend recordings, which grow while they are open, are written directly.
class TextFile {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    // Private: written directly as a file made anew in a private folder (the trend recording's
    // temporary file): the folder must be the user's alone, what had the name goes first (a link
    // as a link, never followed), and the file is readable by the user alone.
    enum class WriteMode { Replace, Direct, Private };

    TextFile();
    ~TextFile();  // an unfinished write is abandoned (the target is untouched in Replace mode)
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    // Both opens refuse while a file is open on this variable.
    // False when the file does not exist, is no regular file or cannot be opened.
    bool openForRead(const QString &fileName);
    // The next line without its line end. False at the end of the file and on a read error
    // (errorCode() tells them apart); the file stays open until close().
    bool readLine(QString &line);
    // The line readLine() just gave was longer than kMaxLineBytes and is only its beginning.
    bool lineTooLong() const { return m_lineTooLong; }

    // False when the file (or its temporary twin) cannot be created.
    bool openForWrite(const QString &fileName, WriteMode mode = WriteMode::Replace);
    // Errors are remembered, not raised: the first one is what close() reports.
    void write(QStringView text);
    void writeLine(QStringView text = {});
    // Appends the cached bytes to the file now (trend recordings after each record).
    bool flush();

    // Ends the read or the write. For a write: False when anything failed, in which case the
    // target is as it was before openForWrite (Replace) or incomplete (Direct).
    bool close();
    // Abandons a write without touching the target.
    void discard();

    bool isOpen() const;
    bool isWriting() const { return m_writing; }
    const QString &fileName() const { return m_fileName; }
    // 0 when nothing has failed since the file was opened; otherwise a QFileDevice::FileError
    // value of the first failure.
    int errorCode() const { return m_error; }

private:
    void fail(int code);
    bool fillBuffer();

    std::unique_ptr<QFileDevice> m_device;
    QString m_fileName;
    QByteArray m_buffer;    // read: bytes not yet consumed; write: bytes not yet handed on
    qsizetype m_pos = 0;
    bool m_writing = false;
    bool m_atEnd = false;
    bool m_skipLf = false;  // the previous line ended with CR: a following LF belongs to it
    bool m_lineTooLong = false;
    int m_error = 0;
};

}  // namespace kln2
