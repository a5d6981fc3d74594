#pragma once

#include <QString>

namespace kln2 {

// The product documents that come with the install (in its share folder), opened in the
// desktop's PDF viewer.
struct ExternalDocument {
    QString title;
    QString fileName;
};

// Brochure, user manual, basic installation and start-up guide, in the order of the Help page.
const ExternalDocument &externalDocument(int index);
inline constexpr int kExternalDocuments = 3;

// Whether the desktop names a default application for PDF files.
bool pdfViewerInstalled();

// Opens fileName from the share folder in the PDF viewer; tells the user when there is no
// viewer or no such file.
void openPdfDocument(const QString &fileName);

}  // namespace kln2
