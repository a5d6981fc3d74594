// Started by hand under Xvfb (see README): every window the program opens, in each of its views,
// over the main window as the layout test opens them, with a picture of the screen for each and a
// line on stdout naming the picture, the window's size and the faults the layout test would find.
// Run it on the screens of service laptops, e.g.
//
//     xvfb-run -a -s "-screen 0 1024x768x24" windowlayout_probe OUTPUT_PREFIX [--tree] [CLASS...]
//
// With --tree it also prints each window's shown widgets with their smallest, wished and actual
// sizes, for finding what holds a window wide or tall.

#include "layoutcheck.h"
#include "windowcatalog.h"

#include "app/application.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>

using namespace kln2;
using namespace kln2::test;

int main(int argc, char **argv) {
    Application app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: windowlayout_probe OUTPUT_PREFIX [CLASS...]\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    QStringList only;
    bool tree = false;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--tree"))
            tree = true;
        else
            only << arg;
    }
    std::function<void(const QWidget &, int)> printTree = [&](const QWidget &w, int depth) {
        const QSize smallest = w.minimumSizeHint().expandedTo(w.minimumSize());
        std::printf("%*s%s %s: smallest %dx%d, wished %dx%d, shown %dx%d\n", 2 * depth, "", w.metaObject()->className(),
                    qPrintable(w.objectName()), smallest.width(), smallest.height(), w.sizeHint().width(),
                    w.sizeHint().height(), w.width(), w.height());
        for (const QObject *child : w.children())
            if (child->isWidgetType() && static_cast<const QWidget *>(child)->isVisible() &&
                !static_cast<const QWidget *>(child)->isWindow())
                printTree(*static_cast<const QWidget *>(child), depth + 1);
    };

    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    IsolatedEnvironment environment;
    WindowTour tour(environment);
    for (const WindowEntry &entry : windowCatalog()) {
        if (!only.isEmpty() && !only.contains(entry.className))
            continue;
        entry.visit(tour, [&](QWidget &window, const QString &view) {
            // Painted, as a user sees it.
            QTest::qWait(300);
            const QString file = QStringLiteral("%1-%2-%3.png")
                                     .arg(prefix, entry.className, view.toLower().replace(unsafe, QStringLiteral("-")));
            QGuiApplication::primaryScreen()->grabWindow(0).save(file);
            const QStringList faults = layoutFaults(window);
            // The frame as the window system drew it, and the room the screen has for windows.
            const QRect frame = window.frameGeometry();
            const QRect area = window.screen()->availableGeometry();
            std::printf("%s\t%dx%d\tframe %dx%d%+d%+d in %dx%d%+d%+d\t%s\n", qPrintable(file), window.width(),
                        window.height(), frame.width(), frame.height(), frame.x(), frame.y(), area.width(),
                        area.height(), area.x(), area.y(),
                        faults.isEmpty() ? "" : qPrintable(faults.join(QStringLiteral("; "))));
            if (tree)
                printTree(window, 1);
            std::fflush(stdout);
        });
    }
    return 0;
}
