#include "drivemodel/sharedtextfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "platform/promptservice.h"

namespace kln2 {

TextFileState &FileState() {
    static TextFileState state;
    return state;
}

void ResetFileReaderState() { static_cast<TextFileReadState &>(FileState()) = TextFileReadState(); }

bool CheckFileError(int Code) {
    if (Code == 0)
        return false;
    showWarning(QStringLiteral("FILE ERROR!"));
    return true;
}

QString FileClassifyCopy(QStringView raw) {
    qsizetype first = 0;
    qsizetype last = raw.size();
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

bool ReadStarterTypeContent(TFileSectionFlags &Flags, const QString &copy) {
    if (copy.isEmpty())
        return true;
    const qint32 rating = FrameRatingOf(copy);
    if (rating < 0)
        return false;
    State().FileFrameRating = rating;
    Flags.StarterTypeSeen = true;
    return true;
}

bool ReadFirmwareNumberContent(TFileSectionFlags &Flags, const QString &copy) {
    QString text = copy;
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return true;
    if (text.size() > 6 || text[0] < QLatin1Char('0') || text[0] > QLatin1Char('9'))
        return false;
    quint32 number = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        number = number * 10 + (c.unicode() - '0');
    }
    // Six digits stay far below 2^32, so the test comes after the loop.
    if (number > 65535)
        return false;
    State().FileFlashNumber = static_cast<quint16>(number);
    Flags.FirmwareNumberSeen = true;
    return true;
}

bool ReadStarterTypeContent(const QString &copy) { return ReadStarterTypeContent(FileState().FileSectionFlags, copy); }

bool ReadFirmwareNumberContent(const QString &copy) {
    return ReadFirmwareNumberContent(FileState().FileSectionFlags, copy);
}

}  // namespace kln2
