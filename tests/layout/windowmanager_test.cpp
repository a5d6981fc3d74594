// The program's windows under a real window manager (openbox), on an X server of their own (Xvfb)
// the size of a laptop's screen, with a desktop panel along the bottom edge that the window
// manager keeps free. Every window, in each of its views, has its whole frame, as the window
// manager drew it, within the room the panel leaves; so has the main window once it is restored
// from maximised. The frames and the room are read from the X server, not from Qt.
//
// The binary runs with --screen=1024x768 (the default) or --screen=1366x768 (ctest runs both).
// Where Xvfb or openbox is not installed the tests are skipped.

#include "programonxserver.h"
#include "windowcatalog.h"

#include "app/application.h"
#include "app/mainwindow.h"
#include "platform/fatal.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kln2::test {
namespace {

QSize g_screen(1024, 768);
// The desktop's panel.
constexpr int kPanelHeight = 40;
constexpr int kWaitMs = 30000;
// Why the tests cannot run on this machine; empty where they can.
QString g_missing;

QString rectText(const QRect &r) {
    return QStringLiteral("%1x%2%3%4")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? QString::number(r.x()) : QStringLiteral("+%1").arg(r.x()))
        .arg(r.y() < 0 ? QString::number(r.y()) : QStringLiteral("+%1").arg(r.y()));
}

// The X server as the window manager leaves it, seen through a connection of the test's own.
class ServerView {
public:
    explicit ServerView(const QByteArray &display) : m_connection(xcb_connect(display.constData(), nullptr)) {
        if (connected())
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ServerView() { xcb_disconnect(m_connection); }
    ServerView(const ServerView &) = delete;
    ServerView &operator=(const ServerView &) = delete;

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    bool windowManagerRunning() { return !property(m_root, "_NET_SUPPORTING_WM_CHECK").isEmpty(); }

    // The room the window manager leaves for windows (on the first desktop).
    QRect workArea() {
        const QList<quint32> area = property(m_root, "_NET_WORKAREA");
        return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
    }

    // A dock along the bottom edge of the screen that keeps `height` pixels for itself, as a
    // desktop's panel does. It lasts as long as this connection.
    void addPanel(QSize screen, int height) {
        const xcb_window_t panel = xcb_generate_id(m_connection);
        const quint32 background = 0x404060;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, panel, m_root, 0, int16_t(screen.height() - height),
                          uint16_t(screen.width()), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        setProperty(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {dock});
        // Left, right, top, bottom, then where along each edge: all of the bottom edge.
        setProperty(panel, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL,
                    {0, 0, 0, quint32(height), 0, 0, 0, 0, 0, 0, 0, quint32(screen.width() - 1)});
        setProperty(panel, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, {0, 0, 0, quint32(height)});
        // Placed by its own choice (the flags of the size hints: the position and size the user gave).
        QList<quint32> hints(18, 0);
        hints[0] = 1 | 2;
        hints[1] = 0;
        hints[2] = quint32(screen.height() - height);
        hints[3] = quint32(screen.width());
        hints[4] = quint32(height);
        setProperty(panel, "WM_NORMAL_HINTS", atom("WM_SIZE_HINTS"), hints);
        xcb_map_window(m_connection, panel);
        xcb_flush(m_connection);
    }

    // Whether the window manager has taken charge of the window: framed it (its frame's extents,
    // none included, are set) and shown it.
    bool isManaged(xcb_window_t window) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable && property(window, "_NET_FRAME_EXTENTS").size() == 4;
    }

    // The window on the screen.
    QRect windowRect(xcb_window_t window) {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect rect;
        if (geometry && at)
            rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(at);
        return rect;
    }

    // The window's frame: the window of the window manager's that holds it, border included.
    QRect frameRect(xcb_window_t window) {
        xcb_window_t top = window;
        for (;;) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, top), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            std::free(tree);
            if (parent == XCB_WINDOW_NONE || parent == m_root)
                break;
            top = parent;
        }
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, top), nullptr);
        QRect rect;
        if (geometry)
            rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                         geometry->height + 2 * geometry->border_width);
        std::free(geometry);
        return rect;
    }

    bool isMaximised(xcb_window_t window) {
        return property(window, "_NET_WM_STATE").contains(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
    }

    // What the window manager's restore button does: the window's maximised state ended.
    void askToRestore(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_WM_STATE");
        message.data.data32[0] = 0;  // remove
        message.data.data32[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        message.data.data32[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        message.data.data32[3] = 2;  // asked by the user (a pager, a button)
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The 32-bit values of a property of the window; empty where it has none.
    QList<quint32> property(xcb_window_t window, const char *name) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        QList<quint32> values;
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            values = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    void setProperty(xcb_window_t window, const char *name, xcb_atom_t type, const QList<quint32> &values) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32, uint32_t(values.size()),
                            values.constData());
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// The X server, the window manager and the panel the tests run on, started before the
// application object connects to them.
struct Desktop {
    ProgramOnXServer x;
    QProcess windowManager;
    std::unique_ptr<ServerView> server;

    ~Desktop() {
        server.reset();
        endGently(windowManager);
    }

    // Empty when the desktop is up, else what went wrong.
    QString start() {
        x.screenSize = g_screen;
        if (!x.startXServer())
            return QStringLiteral("Xvfb did not start");
        server = std::make_unique<ServerView>(x.display.toLocal8Bit());
        if (!server->connected())
            return QStringLiteral("cannot reach the X server on %1").arg(x.display);
        // Shown before the window manager starts, which takes charge of every window shown then.
        server->addPanel(g_screen, kPanelHeight);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), x.display);
        windowManager.setProcessEnvironment(environment);
        windowManager.setProgram(QStringLiteral("openbox"));
        windowManager.setArguments({QStringLiteral("--sm-disable")});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.setStandardErrorFile(QProcess::nullDevice());
        windowManager.start();
        if (!windowManager.waitForStarted(kWaitMs))
            return QStringLiteral("openbox did not start");
        if (!waitFor([&] { return server->windowManagerRunning() || windowManager.state() == QProcess::NotRunning; },
                     kWaitMs) ||
            !server->windowManagerRunning())
            return QStringLiteral("openbox did not take charge of the screen");
        const QRect room(0, 0, g_screen.width(), g_screen.height() - kPanelHeight);
        if (!waitFor([&] { return server->workArea() == room; }, kWaitMs))
            return QStringLiteral("the window manager left %1 for windows, not %2")
                .arg(rectText(server->workArea()), rectText(room));
        return {};
    }
};

Desktop *g_desktop = nullptr;

// Waits, handling the program's events, until the window manager shows the window where the
// program last put it (it has carried out what it was asked).
::testing::AssertionResult settles(QWidget &window) {
    ServerView &server = *g_desktop->server;
    const xcb_window_t id = xcb_window_t(window.winId());
    const bool settled = QTest::qWaitFor(
        [&] {
            return window.windowHandle() && window.windowHandle()->isExposed() && server.isManaged(id) &&
                   server.windowRect(id) == window.geometry();
        },
        kWaitMs);
    if (settled)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window never settled: the program put it at "
                                         << rectText(window.geometry()).toStdString() << ", the X server shows it at "
                                         << rectText(server.windowRect(id)).toStdString();
}

// The window's whole frame lies within the room the panel leaves.
::testing::AssertionResult frameWithinRoom(QWidget &window) {
    ServerView &server = *g_desktop->server;
    const QRect frame = server.frameRect(xcb_window_t(window.winId()));
    const QRect room = server.workArea();
    if (room.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the frame " << rectText(frame).toStdString() << " reaches out of "
                                         << rectText(room).toStdString();
}

class UnderAWindowManager : public testing::Test {
protected:
    void SetUp() override {
        if (!g_missing.isEmpty())
            GTEST_SKIP() << g_missing.toStdString();
        ASSERT_NE(g_desktop, nullptr);
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(),
                  QRect(0, 0, g_screen.width(), g_screen.height() - kPanelHeight))
            << "Qt does not see the room the panel leaves";
    }
};

class EveryWindow : public UnderAWindowManager, public testing::WithParamInterface<size_t> {};

TEST_P(EveryWindow, HasItsWholeFrameWithinTheRoomThePanelLeaves) {
    IsolatedEnvironment environment;
    WindowTour tour(environment);
    const WindowEntry &entry = windowCatalog()[GetParam()];
    QStringList views;
    entry.visit(tour, [&](QWidget &window, const QString &view) {
        views << view;
        SCOPED_TRACE(testing::Message() << entry.className.toStdString() << ", " << view.toStdString());
        ASSERT_TRUE(settles(window));
        EXPECT_TRUE(frameWithinRoom(window));
    });
    EXPECT_FALSE(views.isEmpty()) << "the window was never shown";
}

INSTANTIATE_TEST_SUITE_P(Catalog, EveryWindow, testing::Range(size_t(0), windowCatalog().size()),
                         [](const testing::TestParamInfo<size_t> &entry) {
                             return windowCatalog()[entry.param].className.toStdString();
                         });

TEST_F(UnderAWindowManager, TheMainWindowRestoredFromMaximisedHasItsWholeFrameWithinTheRoom) {
    struct Row {
        const char *how;
        bool byTheUser;  // the window manager's button, else the program's own showNormal()
    };
    for (const Row &row : {Row{"with the window manager's button", true}, Row{"by the program", false}}) {
        SCOPED_TRACE(row.how);
        IsolatedEnvironment environment;
        WindowTour tour(environment);
        MainWindow &form = tour.mainWindow();
        ServerView &server = *g_desktop->server;
        const xcb_window_t id = xcb_window_t(form.winId());
        ASSERT_TRUE(settles(form));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.isMaximised(id); }, kWaitMs)) << "never maximised";
        EXPECT_TRUE(frameWithinRoom(form)) << "maximised";

        if (row.byTheUser)
            server.askToRestore(id);
        else
            form.showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.isMaximised(id) && !form.isMaximized(); }, kWaitMs))
            << "never restored";
        ASSERT_TRUE(settles(form));
        EXPECT_TRUE(frameWithinRoom(form)) << "restored";
    }
}

}  // namespace
}  // namespace kln2::test

// The program's own application object, on an X server of its own with openbox and a panel.
int main(int argc, char **argv) {
    using namespace kln2::test;
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screen=", 9) == 0) {
            const QStringList parts = QString::fromLatin1(argv[i] + 9).split(QLatin1Char('x'));
            if (parts.size() == 2)
                g_screen = QSize(parts[0].toInt(), parts[1].toInt());
        }
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    for (const char *tool : {"Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            g_missing += QStringLiteral("%1 is not installed (scripts/setup installs it). ").arg(QString::fromLatin1(tool));
    std::unique_ptr<Desktop> desktop;
    if (g_missing.isEmpty()) {
        desktop = std::make_unique<Desktop>();
        if (const QString failed = desktop->start(); !failed.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failed));
            return 1;
        }
        g_desktop = desktop.get();
        qputenv("DISPLAY", desktop->x.display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // No desktop session: Qt would look for its message bus, and libdbus leaks what it
        // read while trying to start one for the display.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        kln2::Application app(argc, argv);
        kln2::Application::setApplicationName(QStringLiteral("kln2dalto-tests"));
        kln2::setTerminateHandler(kln2::throwingTerminateHandler());
        result = RUN_ALL_TESTS();
    }
    // The application object leaves the X server before the server goes.
    g_desktop = nullptr;
    desktop.reset();
    return result;
}
