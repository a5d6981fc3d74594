#include "widgets/arrangementswitch.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace kln2 {

namespace {

// The smallest size the window's layout allows as its parts stand now. Layouts keep what they
// measured until told otherwise, and a hidden window is never told: every layout and every
// widget's cached size is made to measure afresh.
QSize smallestSize(QWidget &window) {
    for (QWidget *w : window.findChildren<QWidget *>())
        w->updateGeometry();
    for (QLayout *l : window.findChildren<QLayout *>())
        l->invalidate();
    QLayout *layout = window.layout();
    layout->invalidate();
    return layout->totalMinimumSize();
}

}  // namespace

ArrangementSwitch::ArrangementSwitch(QWidget &window) : QObject(&window), m_window(window) {}

ArrangementSwitch &ArrangementSwitch::of(QWidget &window) {
    if (auto *existing = window.findChild<ArrangementSwitch *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new ArrangementSwitch(window);
}

void ArrangementSwitch::addPart(Arrange arrange) { m_parts.push_back(Part{std::move(arrange), true, 0}); }

void ArrangementSwitch::set(Part &part, bool wide) {
    if (part.wide == wide)
        return;
    part.wide = wide;
    part.arrange(wide);
}

void ArrangementSwitch::start() {
    QLayout *layout = m_window.layout();
    if (!layout || m_parts.empty())
        return;
    for (Part &part : m_parts) {
        part.wide = true;
        part.arrange(false);
        part.wide = false;
    }
    const QSize narrow = smallestSize(m_window);
    QSize smallest = narrow;
    // Each part is wide from the width the window needs with that part wide and the others narrow.
    for (Part &part : m_parts) {
        set(part, true);
        const QSize withWide = smallestSize(m_window);
        part.wideFrom = withWide.width();
        smallest.setHeight(std::max(smallest.height(), withWide.height()));
        set(part, false);
    }
    // The window's smallest size is the narrow arrangements', whatever arrangement it shows.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_window.setMinimumSize(smallest);
    m_window.installEventFilter(this);
    arrangeFor(m_window.width());
}

void ArrangementSwitch::arrangeFor(int width) {
    for (Part &part : m_parts)
        set(part, width >= part.wideFrom);
}

bool ArrangementSwitch::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &m_window && event->type() == QEvent::Resize)
        arrangeFor(m_window.width());
    return QObject::eventFilter(watched, event);
}

}  // namespace kln2
