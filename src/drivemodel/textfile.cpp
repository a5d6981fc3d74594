/*
 * Implements TextFile over one QFileDevice at a time, sharing m_buffer and m_pos between reading
 * and writing. Reading pulls 64 KiB chunks through fillBuffer, and readLine scans them for CR or
 * LF, carrying a trailing CR across calls in m_skipLf so that a CR LF split between two chunks
 * still ends a single line. Writing encodes text as Windows-1252 into the buffer, hands it to the
 * device whenever a chunk has built up, and close() then commits, cancels or closes. Only the
 * first error is kept, and once it is set no further data is read or written. An object must be
 * closed or discarded before it can be opened again.
 */
#include "drivemodel/textfile.h"

#include "drivemodel/windows1252.h"

#include "platform/privatefolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace kln2 {

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

TextFile::TextFile() = default;

TextFile::~TextFile() {
    if (m_writing)
        discard();
}

bool TextFile::isOpen() const { return m_device && m_device->isOpen(); }

// A code of 0 (NoError) is still stored as UnspecifiedError, so errorCode() is nonzero after any
// failure.
void TextFile::fail(int code) {
    if (m_error == 0)
        m_error = code != 0 ? code : int(QFileDevice::UnspecifiedError);
}

bool TextFile::openForRead(const QString &fileName) {
    // One file at a time: whoever holds this one (a trend recording) keeps it.
    if (isOpen())
        return false;
    // Resets everything an earlier read or write on this object may have left behind, including
    // the line flags.
    m_fileName = fileName;
    m_buffer.clear();
    m_pos = 0;
    m_writing = false;
    m_atEnd = false;
    m_skipLf = false;
    m_lineTooLong = false;
    m_error = 0;
    const QFileInfo info(fileName);
    // Rejects anything that is not a regular file before opening it, so a FIFO or a device is
    // never read.
    if (!info.isFile()) {
        fail(QFileDevice::OpenError);
        return false;
    }
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(file->error());
        return false;
    }
    m_device = std::move(file);
    return true;
}

bool TextFile::fillBuffer() {
    if (m_atEnd || !isOpen() || m_writing)
        return false;
    // readLine refills only after consuming every byte, so dropping the consumed prefix leaves the
    // buffer empty and it never grows beyond one chunk.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    // Reads into the enlarged tail and then shrinks the buffer to what arrived: had 0 and got 100
    // leaves a size of 100.
    const qint64 got = m_device->read(m_buffer.data() + had, kChunk);
    if (got < 0) {
        m_buffer.resize(had);
        fail(m_device->error());
        m_atEnd = true;
        return false;
    }
    m_buffer.resize(had + got);
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    return true;
}

bool TextFile::readLine(QString &line) {
    line.clear();
    m_lineTooLong = false;
    if (!isOpen() || m_writing || m_error != 0)
        return false;
    QByteArray kept;
    bool any = false;  // something of a line was read (an empty line counts once its end is seen)
    for (;;) {
        if (m_pos >= m_buffer.size() && !fillBuffer()) {
            if (m_error != 0)
                return false;
            if (!any)
                return false;  // nothing after the last line end
            break;             // the last line of a file without a final line end
        }
        // The CR that ended the previous line may have been the last byte of a chunk, so its LF is
        // swallowed here, after the refill.
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buffer[m_pos] == '\n') {
                ++m_pos;
                continue;
            }
        }
        const char *begin = m_buffer.constData() + m_pos;
        const qsizetype avail = m_buffer.size() - m_pos;
        qsizetype n = 0;
        while (n < avail && begin[n] != '\n' && begin[n] != '\r')
            ++n;
        // Caps the kept bytes across chunks: with 65,000 bytes already kept and 1,000 found, only
        // 536 are appended and the line is flagged, but all 1,000 are still consumed.
        const qsizetype room = kMaxLineBytes - kept.size();
        if (n > room)
            m_lineTooLong = true;
        kept.append(begin, std::min(n, room));
        any = true;
        m_pos += n;
        // n < avail means a CR or LF ended the line. That byte is skipped, and after a CR a
        // following LF is skipped as well.
        if (n < avail) {
            m_skipLf = begin[n] == '\r';
            ++m_pos;
            break;
        }
    }
    line = decodeWindows1252(kept);
    return true;
}

bool TextFile::openForWrite(const QString &fileName, WriteMode mode) {
    if (isOpen())
        return false;
    m_fileName = fileName;
    m_buffer.clear();
    m_pos = 0;
    m_atEnd = false;
    m_skipLf = false;
    m_error = 0;
    const QFileInfo info(fileName);
    // A target that exists but is neither a regular file nor a folder is written directly.
    if (mode == WriteMode::Replace && info.exists() && !info.isFile() && !info.isDir())
        mode = WriteMode::Direct;  // a device cannot be replaced by renaming a file over it
    std::unique_ptr<QFileDevice> device;
    bool opened = false;
    if (mode == WriteMode::Replace) {
        auto save = std::make_unique<QSaveFile>(fileName);
        opened = save->open(QIODevice::WriteOnly);
        device = std::move(save);
    } else if (mode == WriteMode::Private) {
        auto file = std::make_unique<QFile>();
        PrivateFolder folder(info.absolutePath());
        // The descriptor passes to QFile with AutoCloseHandle only when open succeeds; otherwise
        // it is closed by hand.
        const int fd = folder.createFile(info.fileName(), O_WRONLY);
        opened = fd >= 0 && file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        if (fd >= 0 && !opened)
            ::close(fd);
        if (!opened)
            fail(QFileDevice::OpenError);
        device = std::move(file);
    } else {
        auto file = std::make_unique<QFile>(fileName);
        // Opened without waiting: a pipe that nobody reads would otherwise hold the program here
        // for good. Such a pipe refuses (ENXIO); a device opens and is then written as usual.
        const int fd = ::open(QFile::encodeName(fileName).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            opened = file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
            if (!opened)
                ::close(fd);
        } else {
            file->setFileName(fileName);
        }
        // A failed ::open leaves QFile with no error of its own, so OpenError is recorded here;
        // the later fail(device->error()) cannot replace it.
        if (!opened && file->error() == QFileDevice::NoError)
            fail(QFileDevice::OpenError);
        device = std::move(file);
    }
    if (!opened) {
        fail(device->error());
        return false;
    }
    m_device = std::move(device);
    m_writing = true;
    return true;
}

void TextFile::write(QStringView text) {
    if (!m_writing || !isOpen())
        return;
    m_buffer.append(encodeWindows1252(text));
    if (m_buffer.size() >= kChunk)
        flush();
}

void TextFile::writeLine(QStringView text) {
    write(text);
    if (m_writing)
        m_buffer.append("\r\n", 2);
}

bool TextFile::flush() {
    if (!m_writing || !isOpen())
        return false;
    // After a failure, buffered bytes are dropped unwritten and the device flush is skipped.
    if (!m_buffer.isEmpty() && m_error == 0) {
        if (m_device->write(m_buffer) != m_buffer.size())
            fail(m_device->error());
    }
    m_buffer.clear();
    if (m_error == 0 && !m_device->flush())
        fail(m_device->error());
    return m_error == 0;
}

bool TextFile::close() {
    if (!m_device)
        return m_error == 0;
    if (m_writing) {
        flush();
        if (auto *save = qobject_cast<QSaveFile *>(m_device.get())) {
            // Cancelling makes commit fail and leave the target untouched; fail still keeps the
            // earlier error.
            if (m_error != 0)
                save->cancelWriting();
            if (!save->commit())
                fail(save->error());
        } else {
            m_device->close();
            if (m_device->error() != QFileDevice::NoError)
                fail(m_device->error());
        }
    } else {
        m_device->close();
    }
    m_device.reset();
    m_writing = false;
    m_buffer.clear();
    m_pos = 0;
    return m_error == 0;
}

void TextFile::discard() {
    // m_error and m_fileName keep their values after a discard.
    if (m_device) {
        if (auto *save = qobject_cast<QSaveFile *>(m_device.get()))
            save->cancelWriting();  // the temporary file goes, the target stays
        m_device.reset();           // QSaveFile drops its temporary file when destroyed uncommitted
    }
    m_writing = false;
    m_buffer.clear();
    m_pos = 0;
}

}  // namespace kln2
