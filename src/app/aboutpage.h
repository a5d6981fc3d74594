#pragma once

#include <QDialog>

class QLabel;

namespace kln2 {

class TLink;

// The backstage's "About" tab: the program's name and version, the maker's web address as a
// link label and the legal notice line.
class AboutPage : public QDialog {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    // Fills the name, the version, the link and the notice.
    void SetLinks();

    QLabel *lblProgramName() const { return m_programName; }
    QLabel *lblVersion01() const { return m_version; }
    TLink *UrlLink() const { return m_link; }
    QLabel *lblNotice() const { return m_notice; }

private:
    QLabel *m_programName;
    QLabel *m_version;
    TLink *m_link;
    QLabel *m_notice;
};

}  // namespace kln2
