// Every window of the program on the screens of service laptops: 1024 x 768 (ruggedised and older
// ones, projectors) and 1366 x 768 (most of them). Each window, in each of its views, opens with
// its frame within the screen, keeps every control inside the window and the panel that holds
// it, no caption over another control, every command button in sight and every caption whole;
// and it still does so at the size it gets on such a laptop once the desktop's panel and the
// window's title bar have taken their share. The catalog of windows is held against the code, so
// a window added to the program cannot be left out.
//
// The screen is the offscreen platform's, sized by a configuration file: the binary runs with
// --screen=1024x768 (the default) or --screen=1366x768 (ctest runs both).

#include "layoutcheck.h"
#include "windowcatalog.h"

#include "app/application.h"
#include "platform/fatal.h"
#include "support/testsupport.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace kln2::test {
namespace {

QSize g_screen(1024, 768);

// What a laptop's desktop takes from the screen, and what the window manager puts around a window.
constexpr int kDesktopPanel = 48;
constexpr QSize kTitleBarAndBorders(10, 40);

QString sizeText(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// The faults of the window's inside at `size` (as large as it may be at most), the window put
// back as it was afterwards.
QStringList faultsAtMost(QWidget &window, QSize size) {
    const Qt::WindowStates state = window.windowState();
    const QRect geometry = window.geometry();
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        window.setWindowState(Qt::WindowNoState);
    window.resize(size);
    WindowTour::settle();
    QStringList faults;
    if (window.width() > size.width() || window.height() > size.height())
        faults << QStringLiteral("cannot shrink to %1: needs at least %2").arg(sizeText(size), sizeText(window.size()));
    faults += contentFaults(window);
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        window.setWindowState(state);
    } else {
        window.setGeometry(geometry);
    }
    WindowTour::settle();
    return faults;
}

class WindowLayout : public testing::TestWithParam<size_t> {};

TEST_P(WindowLayout, FitsTheLaptopScreenWithEveryControlInSight) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), g_screen) << "the offscreen screen is not the one asked for";
    IsolatedEnvironment environment;
    WindowTour tour(environment);
    const WindowEntry &entry = windowCatalog()[GetParam()];
    // On the laptop the window is no larger than the screen less the panel and its title bar.
    const QSize laptop = g_screen - QSize(0, kDesktopPanel) - kTitleBarAndBorders;
    QStringList views;
    entry.visit(tour, [&](QWidget &window, const QString &view) {
        views << view;
        SCOPED_TRACE(testing::Message() << entry.className.toStdString() << ", " << view.toStdString());
        const QStringList opened = layoutFaults(window);
        EXPECT_TRUE(opened.isEmpty()) << "as opened at " << sizeText(window.size()).toStdString() << ":\n"
                                      << opened.join(QLatin1Char('\n')).toStdString();
        if (window.width() > laptop.width() || window.height() > laptop.height()) {
            const QStringList onLaptop = faultsAtMost(window, window.size().boundedTo(laptop));
            EXPECT_TRUE(onLaptop.isEmpty()) << "on a laptop with a desktop panel:\n"
                                            << onLaptop.join(QLatin1Char('\n')).toStdString();
        }
    });
    EXPECT_FALSE(views.isEmpty()) << "the window was never shown";
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowLayout, testing::Range(size_t(0), windowCatalog().size()),
                         [](const testing::TestParamInfo<size_t> &entry) {
                             return windowCatalog()[entry.param].className.toStdString();
                         });

// The check itself finds what a user would see, and nothing else: each case a small window with
// one fault (or none), the faults it must report, each by the start of its line.
TEST(LayoutCheck, FindsEachFaultOfASmallWindow) {
    struct Case {
        const char *what;
        std::function<void(QDialog &)> build;  // on a window of 400 x 300 with no layout
        QStringList faults;
    };
    const auto label = [](QWidget *parent, const char *name, const QString &text, QRect at) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        return l;
    };
    const Case cases[] = {
        {"controls side by side", [&](QDialog &w) {
             label(&w, "Name", QStringLiteral("Name:"), QRect(10, 10, 80, 20));
             new QLineEdit(&w);
             w.findChild<QLineEdit *>()->setGeometry(100, 10, 200, 22);
             auto *ok = new QPushButton(QStringLiteral("OK"), &w);
             ok->setGeometry(300, 260, 90, 28);
         }, {}},
        {"two captions on each other", [&](QDialog &w) {
             label(&w, "First", QStringLiteral("First"), QRect(10, 10, 80, 20));
             label(&w, "Second", QStringLiteral("Second"), QRect(60, 15, 80, 20));
         }, {QStringLiteral("First \"First\" overlaps Second \"Second\"")}},
        {"a caption over an edit", [&](QDialog &w) {
             label(&w, "Level", QStringLiteral("Level:"), QRect(10, 10, 80, 20));
             auto *edit = new QLineEdit(&w);
             edit->setObjectName(QStringLiteral("LevelEdit"));
             edit->setGeometry(50, 10, 200, 22);
         }, {QStringLiteral("Level \"Level:\" overlaps LevelEdit")}},
        {"a button beyond its group", [&](QDialog &w) {
             auto *group = new QGroupBox(QStringLiteral("Group"), &w);
             group->setObjectName(QStringLiteral("Box"));
             group->setGeometry(10, 10, 200, 100);
             auto *b = new QPushButton(QStringLiteral("Apply"), group);
             b->setObjectName(QStringLiteral("Apply"));
             b->setGeometry(150, 60, 90, 28);
         }, {QStringLiteral("Apply \"Apply\" reaches out of Box \"Group\""),
             QStringLiteral("Apply \"Apply\" is not wholly in sight")}},
        {"a button beyond the window", [&](QDialog &w) {
             auto *b = new QPushButton(QStringLiteral("Close"), &w);
             b->setObjectName(QStringLiteral("Close"));
             b->setGeometry(350, 280, 90, 28);
         }, {QStringLiteral("Close \"Close\" reaches out of the window"),
             QStringLiteral("Close \"Close\" is not wholly in sight")}},
        {"a label scrolled out of view, a button likewise", [&](QDialog &w) {
             auto *area = new QScrollArea(&w);
             area->setGeometry(0, 0, 400, 200);
             auto *content = new QWidget;
             content->resize(380, 1000);
             label(content, "Far", QStringLiteral("Far below"), QRect(10, 900, 100, 20));
             auto *b = new QPushButton(QStringLiteral("Start"), content);
             b->setObjectName(QStringLiteral("Start"));
             b->setGeometry(10, 950, 90, 28);
             area->setWidget(content);
         }, {QStringLiteral("Start \"Start\" is not wholly in sight")}},
        {"a caption cut short", [&](QDialog &w) {
             label(&w, "Long", QStringLiteral("A caption far longer than its room"), QRect(10, 10, 40, 20));
         }, {QStringLiteral("caption cut short: Long: A caption far longer than its room")}},
        {"a button with no room", [&](QDialog &w) {
             auto *b = new QPushButton(QStringLiteral("Help"), &w);
             b->setObjectName(QStringLiteral("Help"));
             b->setGeometry(10, 10, 0, 28);
         }, {QStringLiteral("Help \"Help\" has no room at all")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDialog window;
        window.resize(400, 300);
        c.build(window);
        window.show();
        WindowTour::settle();
        EXPECT_EQ(contentFaults(window).join(QLatin1Char('\n')).toStdString(), c.faults.join(QLatin1Char('\n')).toStdString());
    }
}

TEST(LayoutCheck, FindsAFrameBeyondTheScreen) {
    QDialog window;
    window.resize(300, 200);
    window.show();
    WindowTour::settle();
    EXPECT_EQ(frameFaults(window), QStringList());
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.right() - 100, screen.top() + 10);
    WindowTour::settle();
    const QStringList faults = frameFaults(window);
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].contains(QStringLiteral("beyond the screen's"))) << faults[0].toStdString();
}

// The windows the code creates: classes derived from a dialog or main window, widgets made
// windows by their constructor, and Qt's own dialogs the code opens.
QSet<QString> windowsInTheCode() {
    static const QRegularExpression windowClass(
        QStringLiteral(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:QDialog|QMainWindow|QWizard)\b)"));
    static const QRegularExpression widgetWindow(
        QStringLiteral(R"(\b(\w+)::\1\([^)]*\)\s*:\s*QWidget\([^)]*Qt::(?:Window|Dialog|Tool|SplashScreen|Sheet)\b)"));
    static const QRegularExpression qtDialog(QStringLiteral(
        R"(\b(Q(?:PrintPreviewDialog|PrintDialog|PageSetupDialog|MessageBox|FileDialog|ColorDialog|FontDialog|)"
        R"(InputDialog|ProgressDialog|ErrorMessage|Wizard|Dialog))\b(?:\s+\w+\s*[({;]|::(?:get\w+|warning|information|)"
        R"(critical|question|about\w*)\s*\())"));
    static const QRegularExpression newQtDialog(QStringLiteral(
        R"(\bnew\s+(Q(?:PrintPreviewDialog|PrintDialog|PageSetupDialog|MessageBox|FileDialog|ColorDialog|FontDialog|)"
        R"(InputDialog|ProgressDialog|ErrorMessage|Wizard|Dialog))\b)"));
    QSet<QString> found;
    QDirIterator files(sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression *pattern : {&windowClass, &widgetWindow, &qtDialog, &newQtDialog}) {
            auto matches = pattern->globalMatch(text);
            while (matches.hasNext())
                found.insert(matches.next().captured(1));
        }
    }
    return found;
}

TEST(WindowCatalog, HoldsEveryWindowTheCodeCreates) {
    const QSet<QString> inCode = windowsInTheCode();
    ASSERT_TRUE(inCode.contains(QStringLiteral("MainWindow"))) << "the scan of the code found nothing";
    QSet<QString> inCatalog;
    for (const WindowEntry &entry : windowCatalog())
        inCatalog.insert(entry.className);
    QStringList missing = QSet<QString>(inCode).subtract(inCatalog).values();
    QStringList gone = QSet<QString>(inCatalog).subtract(inCode).values();
    missing.sort();
    gone.sort();
    EXPECT_EQ(missing, QStringList()) << "windows of the code that the layout test does not open";
    EXPECT_EQ(gone, QStringList()) << "windows of the layout test that the code no longer has";
}

}  // namespace
}  // namespace kln2::test

// The program's own application object, on an offscreen screen of the size asked for.
int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screen=", 9) != 0)
            continue;
        const QStringList parts = QString::fromLatin1(argv[i] + 9).split(QLatin1Char('x'));
        if (parts.size() == 2)
            kln2::test::g_screen = QSize(parts[0].toInt(), parts[1].toInt());
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = kln2::test::sourceDir() +
                               QStringLiteral("/tests/layout/data/screen-%1.json").arg(kln2::test::sizeText(kln2::test::g_screen));
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    ::testing::InitGoogleTest(&argc, argv);
    kln2::Application app(argc, argv);
    kln2::Application::setApplicationName(QStringLiteral("kln2dalto-tests"));
    kln2::setTerminateHandler(kln2::throwingTerminateHandler());
    return RUN_ALL_TESTS();
}
