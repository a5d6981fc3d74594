#pragma once

#include <QDialog>

class QLabel;

namespace kln2 {

class LinkLabel;

// The backstage's "About" tab: the program's name and version, the maker's web address as a
// link label and the legal notice line.
class AboutPage : public QDialog {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    // Fills the name, the version, the link and the notice.
    void setLinks();

    QLabel *programNameLabel() const { return m_programName; }
    QLabel *versionLabel() const { return m_version; }
    LinkLabel *urlLink() const { return m_link; }
    QLabel *noticeLabel() const { return m_notice; }

private:
    QLabel *m_programName;
    QLabel *m_version;
    LinkLabel *m_link;
    QLabel *m_notice;
};

}  // namespace kln2
