#pragma once

#include <QString>
#include <QStringList>

namespace kln2::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
};

// Runs an independent tool (pdftotext, pdfinfo, unzip, file, xmllint) and keeps what it printed.
ToolRun runTool(const QString &program, const QStringList &args);
// The text of a PDF as pdftotext lays it out, ligatures read as their letters; empty when the
// tool failed.
QString pdfText(const QString &path);
// The text of one page (1-based).
QString pdfPageText(const QString &path, int page);
// A field of pdfinfo ("Pages", "Encrypted", "PDF version").
QString pdfInfo(const QString &path, const QString &field);
// The text of a cell ("B7") of the first worksheet of an .xlsx, read from its XML with unzip.
QString xlsxCell(const QString &path, const QString &cell);

}  // namespace kln2::test
