/*
 * Lists the bundled PDF documents and opens them. externalDocument returns an entry of a fixed
 * table, with the index clamped. pdfViewerInstalled asks xdg-mime for the default PDF handler.
 * openPdfDocument checks for that handler and for the file in the share folder before handing a
 * file URL to xdg-open.
 */
#include "app/pdfdocuments.h"

#include "platform/promptservice.h"
#include "report/helpviewer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <array>

namespace kln2 {

namespace {

// Long enough for a slow desktop database, short enough not to look hung.
constexpr int kQueryTimeoutMs = 5000;

}  // namespace

const ExternalDocument &externalDocument(int index) {
    // The titles are kept as the product's document list names them; the Help page shows its own
    // link captions.
    static const std::array<ExternalDocument, kExternalDocuments> documents{{
        {QStringLiteral("KLN2 Brochure (PDF)"), QStringLiteral("KLN2B.PDF")},
        {QStringLiteral("KLN2 Quick Startup Guide (PDF))"), QStringLiteral("KLN2Q.PDF")},
        {QStringLiteral("KLN2 User Manual (PDF)"), QStringLiteral("KLN2M.PDF")},
    }};
    // Out-of-range indexes are clamped, e.g. 5 gives the last entry and -1 the first, so at()
    // never throws.
    return documents.at(size_t(qBound(0, index, kExternalDocuments - 1)));
}

bool pdfViewerInstalled() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")});
    // A process that fails to start also lands here; on a timeout it is killed and given a second
    // to end, and the check counts as no viewer.
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // An empty answer means no default is set, even when xdg-mime exits with success.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

void openPdfDocument(const QString &fileName) {
    if (!pdfViewerInstalled()) {
        showInformation(QStringLiteral("This option requires a PDF viewer to be installed on your PC."));
        return;
    }
    const QString share = programShareFolder();
    // Only the file name part is kept, so "docs/KLN2M.PDF" is looked up as KLN2M.PDF in the share
    // folder.
    const QString path = share.isEmpty() ? QString() : QDir(share).filePath(QFileInfo(fileName).fileName());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        showError(QStringLiteral("PDF File not found!"));
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(path).toString()});
}

}  // namespace kln2
