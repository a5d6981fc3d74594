/*
 * Holds the one shared text-file state and the helpers every file reader uses: the classify copy
 * of a raw line, the file-error warning and the parsers of the starter-type and firmware sections.
 * The parsers write their result into the program state and set the seen flag in whatever flag set
 * they are given; the one-argument forms pass the flags of the shared state.
 */
#include "drivemodel/sharedtextfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "platform/promptservice.h"

namespace kln2 {

TextFileState &fileState() {
    static TextFileState state;
    return state;
}

// Only the TextFileReadState base is assigned, so sharedTextFile, which a trend recording may be
// holding open, stays as it is.
void resetFileReaderState() { static_cast<TextFileReadState &>(fileState()) = TextFileReadState(); }

bool checkFileError(int code) {
    if (code == 0)
        return false;
    showWarning(QStringLiteral("FILE ERROR!"));
    return true;
}

QString fileClassifyCopy(QStringView raw) {
    qsizetype first = 0;
    qsizetype last = raw.size();
    // Anything at or below U+0020 counts as blank here, so tabs and a trailing carriage return are
    // trimmed too.
    while (first < last && raw[first].unicode() <= 0x20)
        ++first;
    while (last > first && raw[last - 1].unicode() <= 0x20)
        --last;
    QString copy = raw.mid(first, last - first).toString();
    for (QChar &c : copy)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return copy;
}

bool readStarterTypeContent(FileSectionFlags &flags, const QString &copy) {
    if (copy.isEmpty())
        return true;
    // A negative rating is taken as an unknown model name and reported as a line error; the seen
    // flag stays unset.
    const qint32 rating = frameRatingOf(copy);
    if (rating < 0)
        return false;
    programState().fileFrameRating = rating;
    flags.starterTypeSeen = true;
    return true;
}

bool readFirmwareNumberContent(FileSectionFlags &flags, const QString &copy) {
    QString text = copy;
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return true;
    if (text.size() > 6 || text[0] < QLatin1Char('0') || text[0] > QLatin1Char('9'))
        return false;
    quint32 number = 0;
    // Example: "40 1x" loses its blank to become "401x"; the loop stops at "x" and 401 is stored.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        number = number * 10 + (c.unicode() - '0');
    }
    // Six digits stay far below 2^32, so the test comes after the loop.
    if (number > 65535)
        return false;
    programState().fileFlashNumber = static_cast<quint16>(number);
    flags.firmwareNumberSeen = true;
    return true;
}

bool readStarterTypeContent(const QString &copy) { return readStarterTypeContent(fileState().fileSectionFlags, copy); }

bool readFirmwareNumberContent(const QString &copy) {
    return readFirmwareNumberContent(fileState().fileSectionFlags, copy);
}

}  // namespace kln2
