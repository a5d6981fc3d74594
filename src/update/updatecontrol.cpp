/*
 * Turns the bytes of an update-control file into an UpdateControl, checking every field, and
 * compares version numbers. parseUpdateControl reads the text line by line, tracking the current
 * section. It keeps each [File...] section's raw values in a FileSection and checks them only
 * after the whole text is read. Any refusal returns a result that carries only the reason.
 * versionParts is shared by compareVersions and isVersionText, and its empty list means the text
 * was refused.
 */
#include "update/updatecontrol.h"

#include <QSet>
#include <QStringList>

namespace kln2 {

namespace {

// Gives an empty list for anything other than one to four fields of plain digits, each at most
// 65535. For example, "1.2" gives [1, 2], while "1..2" and "1.2.3.4.5" give {}. The text is
// trimmed only as a whole, so "1. 2" is refused because of the blank. The five-digit cap keeps
// toInt within range before the 65535 test.
QList<int> versionParts(const QString &text) {
    QList<int> parts;
    const QStringList fields = text.trimmed().split(QLatin1Char('.'));
    if (fields.isEmpty() || fields.size() > 4)
        return {};
    for (const QString &field : fields) {
        if (field.isEmpty() || field.size() > 5)
            return {};
        for (QChar c : field)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        const int value = field.toInt();
        if (value > 65535)
            return {};
        parts.append(value);
    }
    return parts;
}

UpdateControlResult refuse(const QString &why) {
    UpdateControlResult result;
    result.error = why;
    return result;
}

// Only digits are allowed, so signs and blanks are refused. Twelve digits always fit a qint64. The
// value must then be at most kMaxUpdateFileBytes, so "2147483648" is accepted and one more is not.
bool parseSize(const QString &text, qint64 &size) {
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok && size >= 0 && size <= kMaxUpdateFileBytes;
}

// Exactly 64 hexadecimal digits in either case, which fromHex turns into the 32 bytes the size
// test expects.
bool parseHash(const QString &text, QByteArray &hash) {
    if (text.size() != 64)
        return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    hash = QByteArray::fromHex(text.toLatin1());
    return hash.size() == 32;
}

// The has-flags tell a missing key from one given with an empty value. The header and line are
// kept only for the refusal text.
struct FileSection {
    QString header;
    int line = 0;
    QString name;
    QString size;
    QString hash;
    bool hasName = false, hasSize = false, hasHash = false;
};

}  // namespace

bool isVersionText(const QString &text) { return !versionParts(text).isEmpty(); }

int compareVersions(const QString &a, const QString &b) {
    const QList<int> x = versionParts(a);
    const QList<int> y = versionParts(b);
    for (int i = 0; i < 4; ++i) {
        const int u = i < x.size() ? x[i] : 0;
        const int v = i < y.size() ? y[i] : 0;
        if (u != v)
            return u < v ? -1 : 1;
    }
    return 0;
}

// Backslashes become slashes first, so "bin\app" and "bin/app" both give "app". A ".." in any part
// refuses the whole name, not only in the last part.
QString updateBaseName(const QString &serverName) {
    QString name = serverName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return {};
    // A drive letter ("C:...") is as absolute as a leading slash.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return {};
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts)
        if (part.trimmed() == QLatin1String(".."))
            return {};
    // The last part is trimmed as the whole name was, so that a base name is its own base name
    // (";/ ." is no file " .", it is no file at all).
    const QString base = parts.last().trimmed();
    // The byte limit counts UTF-8 bytes, so a name of 100 three-byte characters (300 bytes) is
    // refused.
    if (base.isEmpty() || base == QLatin1String(".") || base.toUtf8().size() > kMaxUpdateNameBytes)
        return {};
    for (QChar c : base)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char(':'))
            return {};
    return base;
}

UpdateControlResult parseUpdateControl(const QByteArray &bytes) {
    if (bytes.size() > kMaxUpdateControlBytes)
        return refuse(QStringLiteral("control file larger than %1 bytes").arg(kMaxUpdateControlBytes));
    if (bytes.contains('\0'))
        return refuse(QStringLiteral("control file holds a NUL byte"));
    // A leading byte-order mark is dropped so that the first header still starts with '['.
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // CRLF is replaced before a lone CR; the other order would turn each CRLF into two lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));

    enum class Section { None, Update, WhatsNew, File, Other };
    Section section = Section::None;
    UpdateControlResult result;
    UpdateControl &control = result.control;
    bool hasVersion = false;
    QStringList whatsNew;
    QList<FileSection> files;
    QSet<QString> sectionNames;

    for (int i = 0; i < lines.size(); ++i) {
        const QString &raw = lines.at(i);
        const QString line = raw.trimmed();
        const int lineNo = i + 1;
        // Section names are compared in lower case, so [File1] and [file1] count as the same
        // section given twice.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString header = line.mid(1, line.size() - 2).trimmed();
            const QString key = header.toLower();
            if (header.isEmpty())
                return refuse(QStringLiteral("line %1: empty section name").arg(lineNo));
            if (sectionNames.contains(key))
                return refuse(QStringLiteral("line %1: section [%2] given twice").arg(lineNo).arg(header));
            sectionNames.insert(key);
            if (key == QLatin1String("update")) {
                section = Section::Update;
            } else if (key == QLatin1String("whatsnew")) {
                section = Section::WhatsNew;
            } else if (key.startsWith(QLatin1String("file"))) {
                if (files.size() >= kMaxUpdateFiles)
                    return refuse(QStringLiteral("more than %1 files").arg(kMaxUpdateFiles));
                section = Section::File;
                FileSection f;
                f.header = header;
                f.line = lineNo;
                files.append(f);
            } else {
                section = Section::Other;  // left for later versions of the format
            }
            continue;
        }
        // What's-new lines are kept raw, with their blanks, comment marks and '=' signs. Only a
        // header line ends this section.
        if (section == Section::WhatsNew) {
            whatsNew.append(raw);
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines in unknown sections are skipped even when they are not key=value. Text before the
        // first header is refused.
        if (section == Section::Other)
            continue;
        if (section == Section::None)
            return refuse(QStringLiteral("line %1: text before the first section").arg(lineNo));
        // Refuses a line with no '=', and also one that starts with '=' and so has an empty key.
        if (eq <= 0)
            return refuse(QStringLiteral("line %1: not a key=value line").arg(lineNo));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // Unknown keys in [Update] are ignored. A repeated key overwrites the earlier value.
        if (section == Section::Update) {
            if (key == QLatin1String("version")) {
                if (!isVersionText(value))
                    return refuse(QStringLiteral("line %1: version \"%2\" is not a version").arg(lineNo).arg(value));
                control.version = value;
                hasVersion = true;
            } else if (key == QLatin1String("date")) {
                control.date = QDate::fromString(value, QStringLiteral("dd/MM/yyyy"));
                if (!control.date.isValid())
                    return refuse(QStringLiteral("line %1: date \"%2\" is not dd/mm/yyyy").arg(lineNo).arg(value));
            } else if (key == QLatin1String("time")) {
                control.time = QTime::fromString(value, QStringLiteral("hh:mm"));
                if (!control.time.isValid())
                    return refuse(QStringLiteral("line %1: time \"%2\" is not hh:nn").arg(lineNo).arg(value));
            }
            continue;
        }
        // files is never empty here, because Section::File is set only right after an append.
        FileSection &f = files.last();
        if (key == QLatin1String("name")) {
            f.name = value;
            f.hasName = true;
        } else if (key == QLatin1String("size")) {
            f.size = value;
            f.hasSize = true;
        } else if (key == QLatin1String("sha256")) {
            f.hash = value;
            f.hasHash = true;
        }
    }

    // Date and time are optional and stay invalid when they are not given.
    if (!hasVersion)
        return refuse(QStringLiteral("no version in [Update]"));

    // Only blank lines at the start and end are dropped; blank lines inside the text are kept.
    while (!whatsNew.isEmpty() && whatsNew.last().trimmed().isEmpty())
        whatsNew.removeLast();
    while (!whatsNew.isEmpty() && whatsNew.first().trimmed().isEmpty())
        whatsNew.removeFirst();
    control.whatsNew = whatsNew.join(QLatin1Char('\n'));

    QSet<QString> names;
    for (const FileSection &f : files) {
        const QString where = QStringLiteral("[%1] (line %2)").arg(f.header).arg(f.line);
        if (!f.hasName || !f.hasSize || !f.hasHash)
            return refuse(where + QStringLiteral(": Name, Size and SHA256 are all needed"));
        UpdateFileEntry entry;
        // The stored name is the base name, so "x/app" and "app" collide in the case-folded
        // duplicate test.
        entry.name = updateBaseName(f.name);
        if (entry.name.isEmpty())
            return refuse(where + QStringLiteral(": file name \"%1\" refused").arg(f.name));
        // Compared without case: on a program folder that ignores it, two such names are one
        // file, and their new copies and backups would overwrite each other.
        if (names.contains(entry.name.toCaseFolded()))
            return refuse(where + QStringLiteral(": file \"%1\" named twice").arg(entry.name));
        names.insert(entry.name.toCaseFolded());
        if (!parseSize(f.size, entry.size))
            return refuse(where + QStringLiteral(": size \"%1\" refused").arg(f.size));
        if (!parseHash(f.hash, entry.sha256))
            return refuse(where + QStringLiteral(": SHA256 \"%1\" is not 64 hexadecimal digits").arg(f.hash));
        control.files.append(entry);
    }
    // ok is set only here, after every file section has passed its checks.
    result.ok = true;
    return result;
}

}  // namespace kln2
