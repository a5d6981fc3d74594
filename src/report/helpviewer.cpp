/*
 * Finds the program's share folder, picks a help folder of topic pages inside it, and shows those
 * pages in one top-level window that is created when first needed. HelpViewer::setChmFile turns a
 * name into the folder <share>/help/<base name>, topicFile maps a topic to an .htm file in that
 * folder, and helpTopic creates the window on first use and hands it both the page and the
 * contents page. HelpWindow wraps a QTextBrowser: its history drives the Back and Forward buttons
 * and each page's title drives the window title.
 */
#include "report/helpviewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kln2 {

namespace {

const QString kShareSubfolder = QStringLiteral("share/kln2dalto");

}  // namespace

QString programShareFolder() {
    const QByteArray overridden = qgetenv("KLN2_SHARE_DIR");
    // A set variable wins outright: if it names no existing folder the result is empty, and
    // neither the executable's surroundings nor the compiled-in folder is tried.
    if (!overridden.isEmpty())
        return QFileInfo(QString::fromLocal8Bit(overridden)).isDir() ? QString::fromLocal8Bit(overridden) : QString();
    // The executable's folder and up to three above it: bin/ in an install, the tool's or test's
    // own folder in a build tree.
    QDir dir(QCoreApplication::applicationDirPath());
    // up 0 checks the executable's own folder and up 3 its great-grandparent; the walk stops early
    // at the file-system root, where cdUp fails.
    for (int up = 0; up <= 3; ++up) {
        const QString candidate = dir.filePath(kShareSubfolder);
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
        if (!dir.cdUp())
            break;
    }
    // The last resort is the KLN2_SHARE_DIR string fixed at compile time, used only if that folder
    // exists.
    const QString installed = QStringLiteral(KLN2_SHARE_DIR);
    return QFileInfo(installed).isDir() ? installed : QString();
}

// ---------------------------------------------------------------------------------------------

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_browser(new QTextBrowser(this)),
      m_back(new QToolButton(this)),
      m_forward(new QToolButton(this)),
      m_contents(new QToolButton(this)) {
    // The Qt::Window flag passed above makes this a top-level window even when a parent is given.
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("KLN2 Help"));
    resize(760, 620);
    m_back->setObjectName(QStringLiteral("Back"));
    m_back->setText(QStringLiteral("&Back"));
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_forward->setObjectName(QStringLiteral("Forward"));
    m_forward->setText(QStringLiteral("&Forward"));
    m_forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_contents->setObjectName(QStringLiteral("Contents"));
    m_contents->setText(QStringLiteral("&Contents"));
    m_contents->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    for (QToolButton *b : {m_back, m_forward, m_contents})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // There is nothing to go back or forward to before the first page; the browser's availability
    // signals wired below enable the buttons later.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to other pages stay in the window; links to the web go to the desktop's browser.
    m_browser->setOpenExternalLinks(true);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(m_contents);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_contents, &QToolButton::clicked, this, [this] {
        if (!m_contentsPath.isEmpty())
            m_browser->setSource(QUrl::fromLocalFile(m_contentsPath));
    });
    // This runs after every page change, including Back and Forward, so the title follows the
    // page's own title; a page without one leaves just "KLN2 Help".
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("KLN2 Help") : QStringLiteral("KLN2 Help - ") + title);
    });
}

void HelpWindow::showPage(const QString &path, const QString &contentsPath) {
    // The contents path is stored before the page loads, so Contents matches the new help; an
    // empty path disables the button and makes its click do nothing.
    m_contentsPath = contentsPath;
    m_contents->setEnabled(!contentsPath.isEmpty());
    m_browser->setSource(QUrl::fromLocalFile(path));
    // Raising and activating also bring an already open but buried window to the front.
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------

HelpViewer::HelpViewer(QObject *parent) : QObject(parent) {}

// The window has no parent, so the viewer owns it; if the window is already destroyed the QPointer
// is null and the delete does nothing.
HelpViewer::~HelpViewer() { delete m_window.data(); }

void HelpViewer::setChmFile(const QString &name) {
    // Only the file name's part before its last dot counts: "/x/Guide.chm" gives "Guide" and the
    // folder <share>/help/Guide.
    const QString base = QFileInfo(QFileInfo(name).fileName()).completeBaseName();
    const QString share = programShareFolder();
    // With no base name, no share folder or no such help folder, m_folder keeps its previous
    // value.
    if (base.isEmpty() || share.isEmpty())
        return;
    const QString folder = QDir(share).filePath(QStringLiteral("help/") + base);
    if (QFileInfo(folder).isDir())
        m_folder = QDir::cleanPath(folder);
}

QString HelpViewer::topicFile(const QString &aTopic) const {
    if (m_folder.isEmpty())
        return QString();
    // Only the name counts: a topic cannot reach outside the help folder.
    const QString name = QFileInfo(aTopic).fileName();
    // A topic with an extension loses it ("Setup.TXT" becomes "Setup"); a name whose part before
    // the last dot is empty is kept whole.
    const QString base = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    const QString page = base + QStringLiteral(".htm");
    const QDir dir(m_folder);
    if (QFileInfo(dir.filePath(page)).isFile())
        return dir.filePath(page);
    // Topic names were written on a system that ignores letter case.
    const QStringList pages = dir.entryList({QStringLiteral("*.htm")}, QDir::Files);
    // The exact name was tried first; here "SETUP.HTM" also matches the topic "setup", and when
    // several case variants exist the first one listed wins.
    for (const QString &candidate : pages)
        if (candidate.compare(page, Qt::CaseInsensitive) == 0)
            return dir.filePath(candidate);
    return QString();
}

int HelpViewer::helpTopic(const QString &aTopic) {
    const QString file = topicFile(aTopic);
    if (file.isEmpty())
        return 0;
    if (!m_window)
        m_window = new HelpWindow;
    // The contents page is looked up again on every request; if the folder has no "contents" page,
    // the Contents button is disabled.
    m_window->showPage(file, topicFile(QStringLiteral("contents")));
    return 1;
}

}  // namespace kln2
