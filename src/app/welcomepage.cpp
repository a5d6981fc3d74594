/*
 * Draws a fixed 1000 x 590 picture centred in the page: a rounded gradient panel, the title block,
 * a drawn soft starter and a "Get started" heading. Four tool buttons and a link label are laid
 * over the picture. hotSpotPositions and pictureOrigin turn the page size into picture
 * coordinates. placeHotSpots moves the children there after every resize and after the web address
 * changes, so the buttons stay aligned with what paintEvent draws.
 */
#include "app/welcomepage.h"

#include "widgets/programinfo.h"
#include "report/linklabel.h"

#include <QAction>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace kln2 {

namespace {
// Hot-spot geometry in picture coordinates: one left edge, four tops 53 to 60 apart, and a 290 x
// 44 button size; the spacing leaves 9 to 16 pixels between buttons.
constexpr int kHotSpotLeft = 669;
constexpr std::array<int, 4> kHotSpotTops = {177, 233, 286, 346};
constexpr QSize kHotSpotSize(290, 44);

// The picture's top-left corner; it may lie outside a page smaller than the picture.
QPointF pictureOrigin(const QSize &page) {
    // For a 1200 x 700 page the origin is (100, 55). For an 800 x 500 page it is (-100, -45), so
    // the picture is clipped on every side.
    return QPointF((page.width() - WelcomePage::kPictureWidth) / 2.0, (page.height() - WelcomePage::kPictureHeight) / 2.0);
}
}  // namespace

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent), m_url(new LinkLabel(QString(), this)) {
    setObjectName(QStringLiteral("WelcomePage"));
    // Object names in hot-spot order: new, open, parameter overview, help. The loop indexes this
    // array by hot-spot position.
    static const char *const names[4] = {"HotSpot_NewProject", "HotSpot_OpenProject", "HotSpot_ParameterOverview",
                                         "HotSpot_HelpDoc"};
    for (size_t i = 0; i < m_hotSpots.size(); ++i) {
        auto *spot = new QToolButton(this);
        spot->setObjectName(QString::fromLatin1(names[i]));
        spot->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        spot->setIconSize(QSize(28, 28));
        spot->setFixedSize(kHotSpotSize);
        spot->setAutoRaise(true);
        spot->setCursor(Qt::PointingHandCursor);
        // White text on a faint translucent fill, turning the picture's orange on hover or focus,
        // and dimmed when the bound action is disabled.
        spot->setStyleSheet(QStringLiteral(
            "QToolButton { color: white; font-size: 15px; text-align: left; padding-left: 10px;"
            "  border: 1px solid rgba(255,255,255,60); border-radius: 4px; background: rgba(255,255,255,18); }"
            "QToolButton:hover, QToolButton:focus { background: rgba(232,120,24,170); border-color: rgb(232,120,24); }"
            "QToolButton:disabled { color: rgba(255,255,255,110); }"));
        m_hotSpots[i] = spot;
    }
    m_url->setObjectName(QStringLiteral("URL"));
    // Light on the dark picture; the hover colour is the picture's orange.
    QPalette light = m_url->palette();
    light.setColor(QPalette::WindowText, QColor(200, 214, 232));
    m_url->setPalette(light);
    m_url->setHoverColor(QColor(240, 160, 80));
}

// A 1200 x 700 page gives left 769 and tops 232, 288, 341, 401. An odd width makes a half: width
// 1001 gives 669.5, which rounds to 670, and width 999 gives 668.5, which rounds to 668.
std::array<QPoint, 4> WelcomePage::hotSpotPositions(const QSize &pageSize) {
    const QPointF origin = pictureOrigin(pageSize);
    std::array<QPoint, 4> positions{};
    // nearbyint rounds an exact half to the even neighbour in the default rounding mode.
    const int left = static_cast<int>(std::nearbyint(origin.x() + kHotSpotLeft));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = QPoint(left, static_cast<int>(std::nearbyint(origin.y() + kHotSpotTops[i])));
    return positions;
}

// Indices outside 0..3 are ignored. Through setDefaultAction the button takes the action's text,
// icon and enabled state, and a click triggers the action.
void WelcomePage::setHotSpotAction(int index, QAction *action) {
    if (index < 0 || index >= static_cast<int>(m_hotSpots.size()))
        return;
    m_hotSpots[static_cast<size_t>(index)]->setDefaultAction(action);
}

// The same string serves as caption, link target and tooltip. The label is resized to its new text
// and all children are then repositioned.
void WelcomePage::setWebAddress(const QString &address) {
    m_url->setText(address);
    m_url->setURL(address);
    m_url->setToolTip(address);
    m_url->adjustSize();
    placeHotSpots();
}

// The picture stays centred, so every resize moves the overlaid children with it.
void WelcomePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeHotSpots();
}

void WelcomePage::placeHotSpots() {
    const std::array<QPoint, 4> positions = hotSpotPositions(size());
    for (size_t i = 0; i < m_hotSpots.size(); ++i)
        m_hotSpots[i]->move(positions[i]);
    const QPointF origin = pictureOrigin(size());
    // Unlike the hot spots, the label's origin is truncated toward zero, not rounded. Its place is
    // 60 pixels in from the picture's left and 538 down, near the bottom edge.
    m_url->move(static_cast<int>(origin.x()) + 60, static_cast<int>(origin.y()) + kPictureHeight - 52);
}

void WelcomePage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(226, 232, 240));

    const QPointF o = pictureOrigin(size());
    const QRectF picture(o, QSizeF(kPictureWidth, kPictureHeight));

    QLinearGradient back(picture.topLeft(), picture.bottomRight());
    back.setColorAt(0.0, QColor(18, 56, 102));
    back.setColorAt(1.0, QColor(6, 22, 44));
    QPainterPath frame;
    frame.addRoundedRect(picture, 8, 8);
    p.fillPath(frame, back);
    // An orange accent bar on the picture's left edge, from 96 to 216 pixels down, beside the
    // title block.
    p.fillRect(QRectF(o.x(), o.y() + 96, 8, 120), QColor(232, 120, 24));

    // Title block.
    p.setPen(Qt::white);
    QFont title = font();
    title.setPixelSize(64);
    title.setBold(true);
    p.setFont(title);
    // The title, subtitle and version lines share a left margin of 60 and a width of 560, stacked
    // at 90, 166 and 206 pixels down.
    p.drawText(QRectF(o.x() + 60, o.y() + 90, 560, 80), Qt::AlignLeft | Qt::AlignVCenter, kDriveFamily);
    QFont subtitle = font();
    subtitle.setPixelSize(28);
    p.setFont(subtitle);
    p.drawText(QRectF(o.x() + 60, o.y() + 166, 560, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Series Dalto Software"));
    QFont small = font();
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(QColor(200, 214, 232));
    p.drawText(QRectF(o.x() + 60, o.y() + 206, 560, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version ") + kProgramVersion);

    // A soft starter, front view: housing, display and three indicator lamps.
    const QRectF unit(o.x() + 120, o.y() + 262, 190, 240);
    QLinearGradient housing(unit.topLeft(), unit.topRight());
    housing.setColorAt(0.0, QColor(214, 220, 228));
    housing.setColorAt(1.0, QColor(168, 178, 190));
    p.setPen(QPen(QColor(60, 70, 84), 2));
    p.setBrush(housing);
    p.drawRoundedRect(unit, 10, 10);
    p.setBrush(QColor(36, 44, 56));
    p.drawRoundedRect(QRectF(unit.x() + 24, unit.y() + 26, unit.width() - 48, 54), 4, 4);
    p.setPen(QColor(120, 230, 140));
    QFont lcd = font();
    lcd.setPixelSize(22);
    lcd.setBold(true);
    p.setFont(lcd);
    p.drawText(QRectF(unit.x() + 24, unit.y() + 26, unit.width() - 48, 54), Qt::AlignCenter, QStringLiteral("READY"));
    // Green, amber and red lamps sit 43 pixels apart, at x offsets 52, 95 and 138 in the housing.
    // The next loop draws a line below each one at the same offsets.
    const QColor lamps[3] = {QColor(40, 200, 60), QColor(240, 190, 30), QColor(220, 50, 40)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(50, 50, 50), 1));
        p.setBrush(lamps[i]);
        p.drawEllipse(QPointF(unit.x() + 52 + i * 43, unit.y() + 112), 8, 8);
    }
    p.setPen(QPen(QColor(110, 120, 134), 3));
    for (int i = 0; i < 3; ++i) {
        const qreal x = unit.x() + 52 + i * 43;
        p.drawLine(QPointF(x, unit.y() + 150), QPointF(x, unit.y() + 214));
    }

    // Heading of the hot-spot column.
    p.setPen(QColor(200, 214, 232));
    QFont heading = font();
    heading.setPixelSize(16);
    heading.setBold(true);
    p.setFont(heading);
    // The heading sits in the hot-spot column from 136 to 164 pixels down, just above the first
    // hot spot at 177.
    p.drawText(QRectF(o.x() + kHotSpotLeft, o.y() + 136, kHotSpotSize.width(), 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Get started"));
}

}  // namespace kln2
