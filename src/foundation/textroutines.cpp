/*
 * Implements the shared string helpers: trimming of blanks (any code up to 32), character sets of
 * the first 256 codes, case-insensitive prefix and suffix removal, and splitting at a separator.
 * splitToStringArray calls splitFirst again and again, and each call takes the head off the front
 * of `text`, so `text` shrinks until no separator is left. With trimming, trimKeepingSeparator
 * keeps a separator that sits at an end of `text` from being cut away when the separator is itself
 * blank, such as a tab.
 */
#include "foundation/textroutines.h"

namespace kln2 {

namespace {

// Code 32 and below covers the space and every C0 control character, so tab, CR and LF count as
// blanks too.
bool isBlank(QChar c) { return c.unicode() <= 32; }

QString trimBlanksLeft(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.mid(i);
}

QString trimBlanksRight(const QString &text) {
    qsizetype n = text.size();
    while (n > 0 && isBlank(text[n - 1]))
        --n;
    return text.left(n);
}

// Trims each end of `text` unless that end is the separator itself.
QString trimKeepingSeparator(const QString &text, const QString &separator) {
    QString out = text;
    if (!out.startsWith(separator))
        out = trimBlanksLeft(out);
    if (!out.endsWith(separator))
        out = trimBlanksRight(out);
    return out;
}

}  // namespace

QString trimBlanks(const QString &text) { return trimBlanksRight(trimBlanksLeft(text)); }

// Characters with codes of 256 and above are dropped without notice, which matches isCharInSet
// never finding them.
CharSet makeCharSet(QStringView characters) {
    CharSet set;
    for (const QChar c : characters) {
        if (c.unicode() < 256)
            set.set(c.unicode());
    }
    return set;
}

bool isCharInSet(QChar ch, const CharSet &set) { return ch.unicode() < 256 && set.test(ch.unicode()); }

// The result is built in a local string and assigned at the end, so `result` may be the same
// object as `text`.
void removeChars(const QString &text, const CharSet &set, QString &result) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isCharInSet(c, set))
            out += c;
    }
    result = out;
}

// A count past the end moves the whole text into `head` and leaves `text` empty; a count of zero
// or less leaves `text` as it was.
void cutLeft(QString &text, int count, QString &head) {
    if (text.isEmpty() || count <= 0) {
        head.clear();
        return;
    }
    head = text.left(count);
    text.remove(0, count);
}

// No separator goes before the first item. An empty item still adds a separator once `text` holds
// something.
void appendWithSeparator(QString &text, const QString &item, const QString &separator) {
    if (!text.isEmpty())
        text += separator;
    text += item;
}

bool removePrefix(QString &text, const QString &prefix) {
    if (prefix.isEmpty())
        return true;
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    text.remove(0, prefix.size());
    return true;
}

bool removeSuffix(QString &text, const QString &suffix) {
    if (suffix.isEmpty())
        return true;
    if (!text.endsWith(suffix, Qt::CaseInsensitive))
        return false;
    text.chop(suffix.size());
    return true;
}

// The empty-separator check keeps splitToStringArray from looping forever, because indexOf finds
// an empty string at position 0 every time. Example with trim, separator "," and text " a , b ":
// text becomes "a , b", the comma is at 2, head is "a" and text is "b".
bool splitFirst(const QString &separator, QString &text, QString &head, bool trim) {
    head.clear();
    if (separator.isEmpty())
        return false;
    if (trim)
        text = trimKeepingSeparator(text, separator);
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return false;
    head = text.left(at);
    text = text.mid(at + separator.size());
    if (trim) {
        head = trimBlanks(head);
        text = trimKeepingSeparator(text, separator);
    }
    return true;
}

// `text` is always cleared. Example: "a,,b" with separator "," and flags 3 gives "a", skips the
// empty part, and then keeps the rest "b". Without flag 1, "b" would be lost.
bool splitToStringArray(const QString &separator, QString &text, StringArray &parts, quint8 flags) {
    const bool keepRest = flags & 1;
    const bool skipEmpty = flags & 2;
    const bool trim = flags & 4;
    parts.clear();
    QString head;
    while (splitFirst(separator, text, head, trim)) {
        if (!(skipEmpty && head.isEmpty()))
            parts << head;
    }
    if (keepRest) {
        QString rest = trim ? trimBlanks(text) : text;
        if (!(skipEmpty && rest.isEmpty()))
            parts << rest;
    }
    text.clear();
    return !parts.isEmpty();
}

}  // namespace kln2
