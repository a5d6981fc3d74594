#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kln2::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
};

// Runs an independent tool (pdftotext, pdfinfo, unzip, file, xmllint) and keeps what it printed.
ToolRun runTool(const QString &program, const QStringList &args);
// The text of a PDF as pdftotext lays it out (a ligature glyph stays one character, as a viewer's
// search sees it); empty when the tool failed.
QString pdfText(const QString &path);
// The text of one page (1-based).
QString pdfPageText(const QString &path, int page);
// A field of pdfinfo ("Pages", "Encrypted", "PDF version").
QString pdfInfo(const QString &path, const QString &field);
// The text of a cell ("B7") of the first worksheet of an .xlsx, read from its XML with unzip.
QString xlsxCell(const QString &path, const QString &cell);

// A stand-in for a program the report commands start (the mail program "xdg-email", the file
// opener "xdg-open"): put first on PATH, it writes each argument of each call on a line of its
// own and succeeds. The PATH is put back when the stub goes.
class ProgramStub {
public:
    ProgramStub(const QString &folder, const QString &program);
    ~ProgramStub();
    ProgramStub(const ProgramStub &) = delete;
    ProgramStub &operator=(const ProgramStub &) = delete;

    bool called() const;
    // The arguments of every call so far, in order.
    QStringList arguments() const;
    void forget() const;

private:
    QString m_argv;
    QByteArray m_oldPath;
};

}  // namespace kln2::test
