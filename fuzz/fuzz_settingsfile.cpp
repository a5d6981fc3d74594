// Feeds arbitrary bytes to the settings file reader, as a damaged or hand-edited settings file
// would reach it, and the same bytes as a text the program stores.
//
// Besides the sanitizers it checks the reader's promises:
// - what the program reads from a file it reads again after writing the file out: the same
//   groups with values, the same value names, the same texts; a file written once is written
//   again byte for byte;
// - every text read, stored again with the program's escaping, reads back the same;
// - any text stored under a name reads back exactly, blanks, line breaks and all, and does not
//   disturb the values around it;
// - a value removed is gone and the others stay;
// - LF, CR LF and a lone CR are each one line end: the bytes with every line end made an LF read
//   the same; nothing written holds a CR;
// - a text read as nothing held lines, none of them a value; the text the program writes has
//   no line it would drop.

#include "platform/inistore.h"

#include <QString>
#include <QStringList>

#include <cstdlib>

namespace {

using namespace kln2;

// The groups that hold at least one value: a group without values is not written out.
QStringList filledGroups(const IniDocument &doc) {
    QStringList out;
    for (const QString &g : doc.groupNames())
        if (!doc.valueNames(g).isEmpty())
            out << g;
    return out;
}

// Both documents give the program the same texts.
void checkSameReading(const IniDocument &a, const IniDocument &b) {
    const QStringList groups = filledGroups(a);
    if (groups != filledGroups(b))
        std::abort();
    for (const QString &g : groups) {
        const QStringList names = a.valueNames(g);
        if (names != b.valueNames(g))
            std::abort();
        for (const QString &n : names) {
            const std::optional<QString> ra = a.raw(g, n);
            const std::optional<QString> rb = b.raw(g, n);
            if (!ra || !rb)
                std::abort();  // a listed name that cannot be looked up
            if (IniStore::decodeValue(*ra) != IniStore::decodeValue(*rb))
                std::abort();
        }
    }
}

// Every CR LF and every lone CR made an LF.
QByteArray withLineFeeds(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            out += bytes[i];
            continue;
        }
        out += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const IniDocument read = IniDocument::parse(bytes);
    const QByteArray written = read.text();
    const IniDocument reread = IniDocument::parse(written);
    checkSameReading(read, reread);
    if (reread.text() != written)
        std::abort();  // what was written once is written the same again
    if (written.contains('\r') || reread.linesDropped())
        std::abort();  // every line the program writes is read again

    const IniDocument unixLines = IniDocument::parse(withLineFeeds(bytes));
    checkSameReading(read, unixLines);
    if (unixLines.text() != written || unixLines.readAsNothing() != read.readAsNothing() ||
        unixLines.linesDropped() != read.linesDropped())
        std::abort();
    if (read.readAsNothing() && (!filledGroups(read).isEmpty() || bytes.trimmed().isEmpty()))
        std::abort();

    for (const QString &g : read.groupNames()) {
        if (!read.hasGroup(g))
            std::abort();
        for (const QString &n : read.valueNames(g)) {
            const std::optional<QString> text = IniStore::decodeValue(*read.raw(g, n));
            if (text && IniStore::decodeValue(IniStore::encodeValue(*text)) != *text)
                std::abort();
        }
    }

    // The bytes as a text the program stores, between two values it keeps.
    const QString text = QString::fromUtf8(bytes);
    if (IniStore::decodeValue(IniStore::encodeValue(text)) != text)
        std::abort();
    IniDocument doc = read;
    const QString group = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\SETUP\\Fuzz");
    doc.setRaw(group, QStringLiteral("Before"), QStringLiteral("1"));
    doc.setRaw(group, QStringLiteral("Text"), IniStore::encodeValue(text));
    doc.setRaw(group, QStringLiteral("After"), QStringLiteral("2"));
    const IniDocument back = IniDocument::parse(doc.text());
    if (IniStore::decodeValue(back.raw(group, QStringLiteral("text")).value_or(QStringLiteral("@"))) != text)
        std::abort();
    if (back.raw(group, QStringLiteral("BEFORE")) != QStringLiteral("1") ||
        back.raw(group, QStringLiteral("after")) != QStringLiteral("2"))
        std::abort();
    checkSameReading(doc, back);

    doc.remove(group, QStringLiteral("TEXT"));
    const IniDocument removed = IniDocument::parse(doc.text());
    if (removed.raw(group, QStringLiteral("Text")) || removed.raw(group, QStringLiteral("After")) != QStringLiteral("2"))
        std::abort();
    return 0;
}
