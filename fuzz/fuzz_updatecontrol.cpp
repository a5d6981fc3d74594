// Feeds arbitrary bytes to the update control-file reader as the server's answer, and every line
// of them to the file-name rule, as a hostile server would.
//
// Besides the sanitizers it checks the reader's promises:
// - a refusal carries its reason and nothing else; an accepted file carries no reason;
// - every accepted file name is a plain base name that, joined to the download folder, names a
//   file directly inside it; names are unique, sizes within the limit, hashes 32 bytes;
// - "what's new" never swallows a section header, and the version is a version;
// - an accepted control written out again in the same format reads back the same;
// - version comparison is a consistent order.

#include "update/updatecontrol.h"

#include <QDir>
#include <QSet>
#include <QStringList>

#include <cstdlib>

namespace {

using namespace kln2;

// A server name, once reduced, stays inside the folder it is stored in.
void checkStoredName(const QString &name) {
    if (name.isEmpty())
        return;
    static const QString folder = QStringLiteral("/tmp/kln2-update-folder");
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (!joined.startsWith(folder + QLatin1Char('/')) || joined.mid(folder.size() + 1).contains(QLatin1Char('/')))
        std::abort();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") ||
        name == QLatin1String("."))
        std::abort();
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            std::abort();
    if (updateBaseName(name) != name)
        std::abort();  // a base name is its own base name
}

bool isHeaderLine(const QString &line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

QByteArray writeControl(const UpdateControl &c) {
    QByteArray text = "[Update]\r\nVersion=" + c.version.toUtf8() + "\r\n";
    if (c.date.isValid())
        text += "Date=" + c.date.toString(QStringLiteral("dd/MM/yyyy")).toUtf8() + "\r\n";
    if (c.time.isValid())
        text += "Time=" + c.time.toString(QStringLiteral("hh:mm")).toUtf8() + "\r\n";
    if (!c.whatsNew.isEmpty())
        text += "[WhatsNew]\r\n" + c.whatsNew.toUtf8().replace("\n", "\r\n") + "\r\n";
    for (qsizetype i = 0; i < c.files.size(); ++i) {
        const UpdateFileEntry &f = c.files[i];
        text += "[File" + QByteArray::number(i + 1) + "]\r\nName=" + f.name.toUtf8() +
                "\r\nSize=" + QByteArray::number(f.size) + "\r\nSHA256=" + f.sha256.toHex() + "\r\n";
    }
    return text;
}

bool sameControl(const UpdateControl &a, const UpdateControl &b) {
    if (a.version != b.version || a.date != b.date || a.time != b.time || a.whatsNew != b.whatsNew ||
        a.files.size() != b.files.size())
        return false;
    for (qsizetype i = 0; i < a.files.size(); ++i)
        if (a.files[i].name != b.files[i].name || a.files[i].size != b.files[i].size ||
            a.files[i].sha256 != b.files[i].sha256)
            return false;
    return true;
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateControlResult r = parseUpdateControl(bytes);

    // Every line as a name the server might give.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        checkStoredName(updateBaseName(line));

    // Two halves as versions.
    if (lines.size() >= 2) {
        const QString &a = lines[0];
        const QString &b = lines[1];
        if (sign(compareVersions(a, b)) != -sign(compareVersions(b, a)) || compareVersions(a, a) != 0)
            std::abort();
        if (!isVersionText(a) && compareVersions(a, QStringLiteral("0")) != 0)
            std::abort();
    }

    if (!r.ok) {
        if (r.error.isEmpty() || !sameControl(r.control, UpdateControl{}))
            std::abort();
        return 0;
    }
    if (!r.error.isEmpty() || !isVersionText(r.control.version) || r.control.files.size() > kMaxUpdateFiles)
        std::abort();
    if (r.control.whatsNew.contains(QLatin1Char('\r')))
        std::abort();
    for (const QString &line : r.control.whatsNew.split(QLatin1Char('\n')))
        if (isHeaderLine(line))
            std::abort();
    QSet<QString> names;
    for (const UpdateFileEntry &f : r.control.files) {
        if (f.name.isEmpty() || names.contains(f.name))
            std::abort();
        names.insert(f.name);
        checkStoredName(f.name);
        if (f.size < 0 || f.size > kMaxUpdateFileBytes || f.sha256.size() != 32)
            std::abort();
    }

    const UpdateControlResult again = parseUpdateControl(writeControl(r.control));
    if (!again.ok || !sameControl(again.control, r.control))
        std::abort();
    return 0;
}
