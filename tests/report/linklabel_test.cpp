/*
 * Tests LinkLabel. The first test checks that it looks like a link: underlined and blue, turning
 * to the hover colour with a pointing-hand cursor on enter, and back on leave. The second checks
 * clicks: with no URL set, a click emits clicked. Once a URL is set, a click hands it to
 * QDesktopServices and emits urlOpened instead. UrlCatcher is registered for the kln2test scheme,
 * so the opened URL is caught inside the test process.
 */
#include "report/linklabel.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls the handler by the method name given to setUrlHandler, so this must
    // stay a slot named open.
    void open(const QUrl &url) { urls.append(url); }
};

TEST(Link, LooksLikeALinkAndHoverSwapsColourAndCursor) {
    LinkLabel link(QStringLiteral("Open Project"));
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.fontColor(), QColor(Qt::blue));
    link.setHoverColor(QColor(255, 128, 0));
    // The events are sent directly to the label, so no real mouse or window focus is needed.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.fontColor(), QColor(255, 128, 0));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.fontColor(), QColor(Qt::blue));
    EXPECT_EQ(link.cursor().shape(), Qt::ArrowCursor);
}

TEST(Link, ClickOpensTheUrlOrFiresItsOwnClick) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("kln2test"), &catcher, "open");
    LinkLabel link(QStringLiteral("x"));
    link.resize(80, 20);
    QSignalSpy clicks(&link, &LinkLabel::clicked);
    QSignalSpy opened(&link, &LinkLabel::urlOpened);

    // No URL has been set yet, so this click must only emit clicked.
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(catcher.urls.isEmpty());

    link.setURL(QStringLiteral("kln2test://maker/page"));
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(opened.count(), 1);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl(QStringLiteral("kln2test://maker/page")));
    // The handler is unregistered before catcher is destroyed, so it never points at a dead
    // object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("kln2test"));
}

}  // namespace
}  // namespace kln2

#include "linklabel_test.moc"
