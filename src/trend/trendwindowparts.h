#pragma once

// What the trend recorder window's source files share (trendrecorderwindow.cpp, trendwindowlayout.cpp,
// trendwindowoptions.cpp): its fixed texts, the channels' default colours and the helpers that
// make its buttons and colour swatches.

#include "report/exportcommands.h"
#include "trend/samplering.h"

#include <QColor>
#include <QDateTime>
#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace kln2::trendwindow {

inline const QString kCaption = QStringLiteral("Trend Recorder Quenderstall KLN2 Series Dalto Software");
inline const QString kNoNetwork = QStringLiteral("No Network");
inline const QString kFooter = QStringLiteral("Quenderstall KLN2 Series Dalto Software");
inline const QString kTrendFilter = QStringLiteral("QS Trend Recorder Files (*.KLN2O)");
// A long-term date edit at this value has no date (a negative day number).
inline const QDateTime kNoDate(QDate(1899, 12, 29), QTime(0, 0));

inline const QColor kDefaultColors[kTrendChannels] = {QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 0, 0),
                                                       QColor(0, 128, 0), QColor(128, 0, 128), QColor(0, 255, 255)};
// The stored colours are Windows colour numbers: red in the low byte.
inline int colorNumber(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
inline QColor colorOfNumber(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

inline const char *const kExportNames[8] = {"PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"};
inline const report::ExportFormat kExportFormats[8] = {
    report::ExportFormat::Pdf,  report::ExportFormat::Xlsx, report::ExportFormat::Rtf, report::ExportFormat::Html,
    report::ExportFormat::Jpeg, report::ExportFormat::Gif,  report::ExportFormat::Bmp, report::ExportFormat::Tiff};

inline void setSwatch(QToolButton *b, const QColor &c) {
    b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid #444;}").arg(c.name()));
    b->setProperty("color", c);
}

inline QPushButton *button(const QString &text, const QString &hint, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

}  // namespace kln2::trendwindow
