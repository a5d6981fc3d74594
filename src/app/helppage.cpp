/*
 * Builds the help page as a heading over a grid of large link buttons, each one driven by the
 * QAction it is given, on a painted background. Links appear in the order addLink is called,
 * filling two columns row by row.
 */
#include "app/helppage.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kln2 {

namespace {
constexpr int kColumns = 2;
}

HelpPage::HelpPage(QWidget *parent) : QWidget(parent), m_links(new QGridLayout) {
    setObjectName(QStringLiteral("HelpPage"));
    auto *heading = new QLabel(QStringLiteral("Help and Documentation"), this);
    QFont f = heading->font();
    f.setPixelSize(24);
    f.setBold(true);
    heading->setFont(f);
    heading->setStyleSheet(QStringLiteral("color: #123866;"));

    m_links->setHorizontalSpacing(24);
    m_links->setVerticalSpacing(14);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 36, 48, 36);
    layout->addWidget(heading);
    layout->addSpacing(20);
    layout->addLayout(m_links);
    // The stretch keeps the heading and the links at the top when the page is taller than they
    // need.
    layout->addStretch(1);
}

void HelpPage::addLink(QAction *action, const QString &objectName) {
    auto *link = new QToolButton(this);
    link->setObjectName(objectName);
    link->setDefaultAction(action);
    link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    link->setIconSize(QSize(32, 32));
    link->setAutoRaise(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setMinimumSize(360, 52);
    link->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    link->setStyleSheet(QStringLiteral(
        "QToolButton { font-size: 15px; color: #123866; text-align: left; padding-left: 8px;"
        "  border: 1px solid #c5ccd6; border-radius: 4px; background: white; }"
        "QToolButton:hover, QToolButton:focus { border-color: #e87818; background: #fff4ea; }"
        "QToolButton:disabled { color: #9aa4b0; }"));
    // Row-by-row placement from the running count: the third link (m_count 2) goes to row 1,
    // column 0, and the fourth to row 1, column 1.
    m_links->addWidget(link, m_count / kColumns, m_count % kColumns, Qt::AlignLeft);
    ++m_count;
}

void HelpPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 243, 247));
    // A six-pixel orange band across the top, painted over the background fill.
    p.fillRect(QRect(0, 0, width(), 6), QColor(232, 120, 24));
}

}  // namespace kln2
