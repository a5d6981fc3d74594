// How the program fits its windows to small screens, on two laptop screens side by side (1024 x 768
// and, right of it, 1366 x 768): a window opens within the screen of the window it opens over, as
// large as it was drawn where that fits, and keeps a size the user gave it only where that still
// fits; parts of a window switch to their narrow arrangement where the window is narrow; a panel
// scrolls only where the window is too small for it.

#include "app/application.h"
#include "platform/fatal.h"
#include "support/testsupport.h"
#include "widgets/arrangementswitch.h"
#include "widgets/scrollpanel.h"
#include "widgets/screenfit.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

QScreen *laptop(int n) { return QGuiApplication::screens().value(n); }

// A main window covering screen `n`, as the program shows its own.
void coverScreen(QWidget &window, int n) {
    window.setGeometry(laptop(n)->availableGeometry().adjusted(20, 40, -20, -20));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
}

TEST(WindowFit, TheScreensAreTheLaptops) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(laptop(0)->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(laptop(1)->geometry(), QRect(1024, 0, 1366, 768));
}

TEST(WindowFit, ADialogOpensWithinTheScreenOfItsOpenerAsLargeAsFits) {
    struct Row {
        const char *what;
        int screen;           // the opener's
        QSize drawn;          // the size the dialog was drawn for
        QSize smallest;       // what its layout needs at least
        QSize frame;          // expected size of the frame; 0 = as wide (tall) as the screen
    };
    const Row rows[] = {
        {"fits", 0, {600, 400}, {100, 100}, {604, 404}},
        {"too wide for the small screen", 0, {1240, 640}, {300, 200}, {0, 644}},
        {"too tall", 0, {1000, 800}, {300, 200}, {1004, 0}},
        {"too wide and too tall", 0, {1300, 860}, {300, 200}, {0, 0}},
        {"fits the larger screen", 1, {1240, 640}, {300, 200}, {1244, 644}},
        {"too tall for the larger screen", 1, {1240, 900}, {300, 200}, {1244, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QWidget opener;
        coverScreen(opener, row.screen);
        QDialog dialog(&opener);
        dialog.setMinimumSize(row.smallest);
        dialog.resize(row.drawn);
        dialog.show();
        settle();
        const QRect area = laptop(row.screen)->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.width(), row.frame.width() ? row.frame.width() : area.width());
        EXPECT_EQ(frame.height(), row.frame.height() ? row.frame.height() : area.height());
        // Still over its opener.
        EXPECT_TRUE(opener.frameGeometry().intersects(frame));
    }
}

TEST(WindowFit, AWindowNeverShrinksBelowWhatItsLayoutNeeds) {
    QWidget opener;
    coverScreen(opener, 0);
    QDialog dialog(&opener);
    dialog.setMinimumSize(1100, 300);
    dialog.resize(1200, 300);
    dialog.show();
    settle();
    EXPECT_EQ(dialog.size(), QSize(1100, 300));
    // What does not fit starts at the screen's left, where its beginning can be seen.
    EXPECT_EQ(dialog.frameGeometry().left(), laptop(0)->availableGeometry().left());
}

TEST(WindowFit, ASizeTheUserGaveIsKeptWhereItStillFits) {
    QWidget opener;
    coverScreen(opener, 1);
    QDialog dialog(&opener);
    dialog.setMinimumSize(300, 200);
    dialog.resize(500, 300);
    dialog.show();
    settle();
    // The user makes it large on the large screen.
    dialog.resize(1300, 600);
    settle();
    dialog.hide();
    dialog.show();
    settle();
    EXPECT_EQ(dialog.size(), QSize(1300, 600)) << "shown again on the same screen";
    dialog.hide();
    // The opener moves to the small screen: there the dialog is as large as fits.
    coverScreen(opener, 0);
    dialog.show();
    settle();
    EXPECT_EQ(dialog.frameGeometry().width(), laptop(0)->availableGeometry().width());
    EXPECT_EQ(dialog.height(), 600);
    EXPECT_TRUE(laptop(0)->availableGeometry().contains(dialog.frameGeometry()));
}

TEST(WindowFit, AWindowWithoutOpenerFitsTheScreenItIsPlacedOn) {
    QWidget window;
    window.setMinimumSize(200, 100);
    window.resize(1500, 500);
    window.show();
    settle();
    EXPECT_EQ(window.frameGeometry().width(), window.screen()->availableGeometry().width());
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
}

// As the program shows its main window: maximised, over a normal size of the whole screen (what
// it covers where no window manager maximises it). Restored, it has its frame on the screen.
TEST(WindowFit, AWindowRestoredFromMaximisedHasItsFrameWithinTheScreen) {
    QWidget window;
    window.setGeometry(laptop(0)->availableGeometry());
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    window.showNormal();
    settle();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(laptop(0)->availableGeometry().contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

TEST(WindowFit, MaximisedAndPopupWindowsAreLeftAlone) {
    QWidget window;
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    settle();
    const QRect maximised = window.geometry();
    keepWindowWithinScreen(window);
    EXPECT_EQ(window.geometry(), maximised);

    QWidget popup(nullptr, Qt::Popup);
    popup.setGeometry(900, 100, 400, 100);
    popup.show();
    settle();
    EXPECT_EQ(popup.geometry(), QRect(900, 100, 400, 100)) << "a menu may reach past a screen's edge";
}

// A window of two buttons of 300 pixels: side by side where it is wide, one above the other
// where it is narrow.
class TwoButtons : public QWidget {
public:
    TwoButtons() {
        auto *grid = new QGridLayout(this);
        for (QPushButton *&b : buttons) {
            b = new QPushButton(QStringLiteral("Button"), this);
            b->setFixedWidth(300);
        }
        grid->addWidget(buttons[0], 0, 0);
        grid->addWidget(buttons[1], 0, 1);
        ArrangementSwitch::of(*this).addPart([grid, this](bool wide) {
            grid->removeWidget(buttons[1]);
            if (wide)
                grid->addWidget(buttons[1], 0, 1);
            else
                grid->addWidget(buttons[1], 1, 0);
        });
        ArrangementSwitch::of(*this).start();
    }
    QPushButton *buttons[2] = {};
};

TEST(ArrangementSwitch, APartIsNarrowWhereTheWindowIsNarrowerThanItsWideArrangement) {
    TwoButtons window;
    ArrangementSwitch &arrangements = ArrangementSwitch::of(window);
    const int wideFrom = arrangements.wideFrom(0);
    EXPECT_GE(wideFrom, 600);
    EXPECT_LT(window.minimumWidth(), 400) << "the window may be as narrow as one button";
    struct Row {
        int width;
        bool wide;
    };
    for (const Row &row : {Row{wideFrom + 100, true}, Row{wideFrom, true}, Row{wideFrom - 1, false}, Row{350, false},
                           Row{wideFrom + 40, true}}) {
        SCOPED_TRACE(row.width);
        window.resize(row.width, 200);
        window.show();
        settle();
        EXPECT_EQ(arrangements.isWide(0), row.wide);
        const QRect first = window.buttons[0]->geometry();
        const QRect second = window.buttons[1]->geometry();
        EXPECT_FALSE(first.intersects(second));
        EXPECT_TRUE(window.rect().contains(second));
        EXPECT_EQ(second.top() == first.top(), row.wide);
    }
}

TEST(ScrollPanel, ScrollsOnlyWhereTheWindowIsTooSmallForIt) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    for (int i = 0; i < 12; ++i)
        inner->addWidget(new QPushButton(QStringLiteral("Setting %1").arg(i)));
    QScrollArea *panel = scrollPanel(content, &window);
    layout->addWidget(panel);
    const QSize wished = content->sizeHint();
    EXPECT_EQ(panel->sizeHint(), wished) << "a panel asks for all of its content";
    EXPECT_LT(window.minimumSizeHint().height(), wished.height() / 2) << "a window may be smaller than the content";

    window.resize(400, wished.height() + 100);
    window.show();
    settle();
    EXPECT_FALSE(panel->verticalScrollBar()->isVisible()) << "room enough";
    window.resize(400, wished.height() / 2);
    settle();
    EXPECT_TRUE(panel->verticalScrollBar()->isVisible()) << "too small";
}

// A panel that scrolls up and down only: the window is as wide as the panel's content and its bar
// need, so the content is never cut at the right, even where the bar is shown; a low window
// scrolls. Content that comes to need more width (another arrangement of it) widens the window.
TEST(ScrollPanel, AnUpAndDownPanelKeepsTheWidthOfItsContent) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 12; ++i) {
        buttons << new QPushButton(QStringLiteral("Setting %1").arg(i));
        buttons.last()->setMinimumWidth(300);
        inner->addWidget(buttons.last());
    }
    QScrollArea *panel = scrollPanel(content, &window, Qt::Vertical);
    layout->addWidget(panel);
    const int bar = panel->verticalScrollBar()->sizeHint().width();
    EXPECT_GE(window.minimumSizeHint().width(), content->minimumSizeHint().width() + bar);
    EXPECT_LT(window.minimumSizeHint().height(), content->sizeHint().height() / 2) << "a window may be lower than the content";

    window.resize(window.minimumSizeHint());
    window.show();
    settle();
    EXPECT_TRUE(panel->verticalScrollBar()->isVisible()) << "too low";
    EXPECT_FALSE(panel->horizontalScrollBar()->isVisible());
    EXPECT_GE(panel->viewport()->width(), content->minimumSizeHint().width());
    EXPECT_EQ(content->width(), panel->viewport()->width());

    for (QPushButton *b : std::as_const(buttons))
        b->setMinimumWidth(420);
    settle();
    EXPECT_GE(window.minimumSizeHint().width(), 420 + bar);
}

}  // namespace
}  // namespace kln2::test

// The program's own application object, on the two laptop screens.
int main(int argc, char **argv) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" +
                    QFile::encodeName(kln2::test::sourceDir() + QStringLiteral("/tests/layout/data/two-laptop-screens.json")));
    ::testing::InitGoogleTest(&argc, argv);
    kln2::Application app(argc, argv);
    kln2::setTerminateHandler(kln2::throwingTerminateHandler());
    return RUN_ALL_TESTS();
}
