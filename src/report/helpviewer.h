#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace kln2 {

// The folder of the read-only files that come with the program (help pages, documents): the
// KLN2_SHARE_DIR environment variable when set, else "share/kln2dalto" found beside or above the
// executable (installed: bin/../share/kln2dalto; build tree: <build>/share/kln2dalto), else the
// install prefix's. Empty when there is none. Never the working folder.
QString programShareFolder();

// The program's help window: one page at a time, with Back, Forward and Contents.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    void showPage(const QString &path, const QString &contentsPath);
    QTextBrowser *browser() const { return m_browser; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *contentsButton() const { return m_contents; }

private:
    QTextBrowser *m_browser;
    QToolButton *m_back;
    QToolButton *m_forward;
    QToolButton *m_contents;
    QString m_contentsPath;
};

// The program's help: a folder of topic pages, each topic one ".htm" file, shown in the help
// window. Without a help folder every request does nothing.
class HelpViewer : public QObject {
    Q_OBJECT
public:
    explicit HelpViewer(QObject *parent = nullptr);
    ~HelpViewer() override;

    // Setting a name looks for the help of that name (its extension dropped) in the "help" folder
    // of the program's share folder; when it exists it is used from now on, when not the help
    // found before stays. Reading gives the folder in use, empty without one.
    QString chmFile() const { return m_folder; }
    void setChmFile(const QString &name);

    // Opens the topic's page (the topic's extension replaced by ".htm"; letter case ignored);
    // 1 when a page was shown, 0 when there is no help or no such page (nothing happens then).
    int helpTopic(const QString &aTopic);

    // The page file of a topic in the help in use; empty when there is none.
    QString topicFile(const QString &aTopic) const;

    // The help window, once a topic was shown.
    HelpWindow *window() const { return m_window.data(); }

private:
    QString m_folder;
    QPointer<HelpWindow> m_window;
};

}  // namespace kln2
