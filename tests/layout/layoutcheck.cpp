/*
 * Finds layout faults in a shown window. It collects the visible controls with their rectangles in
 * window coordinates, clipped by every panel that holds them. It then reports controls with no
 * room, controls reaching out of a holding panel, push buttons partly out of sight, captioned
 * controls overlapping other controls, and captions cut short. The frame check compares the
 * window's frame with its screen's available geometry. Each fault is one string built around
 * describeControl, so an empty list means the window passed.
 */
#include "layoutcheck.h"

#include "support/cutcaptions.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QWidget>

#include <vector>

namespace kln2::test {

namespace {

QString captionOf(const QWidget &w) {
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(&w))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(&w))
        text = button->text();
    else if (const auto *group = qobject_cast<const QGroupBox *>(&w))
        text = group->title();
    else if (const auto *tabs = qobject_cast<const QTabBar *>(&w))
        for (int i = 0; i < tabs->count(); ++i)
            text += (i ? QStringLiteral(" | ") : QString()) + tabs->tabText(i);
    // Mnemonic ampersands are removed and line breaks turned into spaces so a caption fits on one
    // fault line; a tab bar's caption joins all its tab texts with " | ".
    return text.remove(QLatin1Char('&')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

bool hasCaption(const QWidget &w) { return !captionOf(w).trimmed().isEmpty(); }

// Widgets whose inner widgets are their own business: the edit of a combo box, the viewport and
// scroll bars of a list, the scroll buttons of a tab bar.
bool keepsItsPartsToItself(const QWidget &w) {
    // A QScrollArea is left out on purpose: the widgets it scrolls are the window's own controls
    // and must be checked, unlike a list's viewport.
    return qobject_cast<const QComboBox *>(&w) || qobject_cast<const QAbstractSpinBox *>(&w) ||
           qobject_cast<const QLineEdit *>(&w) || qobject_cast<const QTabBar *>(&w) ||
           qobject_cast<const QCalendarWidget *>(&w) ||
           (qobject_cast<const QAbstractScrollArea *>(&w) && !qobject_cast<const QScrollArea *>(&w));
}

// The content a scroll area scrolls: whatever lies in it is reached by scrolling.
bool isScrolledContent(const QWidget &w) {
    // Scrolled content sits in the scroll area's viewport, so the scroll area is the grandparent;
    // only the widget the area scrolls matches, not other children of the viewport.
    const QWidget *viewport = w.parentWidget();
    const auto *area = viewport ? qobject_cast<const QScrollArea *>(viewport->parentWidget()) : nullptr;
    return area && area->widget() == &w;
}

bool isControl(const QWidget &w) {
    // A label without text is a picture behind other controls (the welcome picture).
    if (const auto *label = qobject_cast<const QLabel *>(&w))
        return !label->text().isEmpty();
    if (qobject_cast<const QAbstractButton *>(&w) || qobject_cast<const QComboBox *>(&w) ||
        qobject_cast<const QLineEdit *>(&w) || qobject_cast<const QAbstractSpinBox *>(&w) ||
        qobject_cast<const QAbstractSlider *>(&w) || qobject_cast<const QTabBar *>(&w) ||
        qobject_cast<const QProgressBar *>(&w) || qobject_cast<const QGroupBox *>(&w) ||
        (qobject_cast<const QAbstractScrollArea *>(&w) && !qobject_cast<const QScrollArea *>(&w)))
        return true;
    // Instruments, charts and the like: widgets that hold no other widget, other than plain
    // panels, lines and the size grip.
    const QByteArray cls = w.metaObject()->className();
    // Exact class names only, so a subclass of QWidget or QFrame that draws its own content still
    // counts when it has no child widget.
    if (cls == "QWidget" || cls == "QFrame" || cls == "QSizeGrip" || cls == "QSplitterHandle" ||
        cls == "QStackedWidget" || cls == "QRubberBand" || cls == "QFocusFrame")
        return false;
    return w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

struct Control {
    const QWidget *widget;
    QRect rect;     // in window coordinates
    QRect visible;  // the part not hidden by the panels that hold it
};

// The controls a user sees in the window: shown, and not a part of another control.
std::vector<Control> controlsOf(const QWidget &window) {
    std::vector<Control> out;
    // findChildren walks all descendants, not just direct children; separate windows such as child
    // dialogs are skipped, as they have their own frame.
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->isWindow() || !isControl(*w))
            continue;
        bool part = false;
        // A widget anywhere inside a combo box, spin box, list or similar is that control's part
        // and is left out.
        for (const QWidget *a = w->parentWidget(); a && a != &window; a = a->parentWidget())
            if (keepsItsPartsToItself(*a))
                part = true;
        if (part)
            continue;
        const QRect rect(w->mapTo(&window, QPoint(0, 0)), w->size());
        QRect visible = rect.intersected(window.rect());
        // The visible part shrinks by each ancestor's rectangle, so a control in a scroll area
        // keeps only what the viewport shows.
        for (const QWidget *a = w->parentWidget(); a && a != &window; a = a->parentWidget())
            visible &= QRect(a->mapTo(&window, QPoint(0, 0)), a->size());
        out.push_back({w, rect, visible});
    }
    return out;
}

bool isAncestor(const QWidget *ancestor, const QWidget *w) {
    // The walk starts at the parent, so a widget is not its own ancestor.
    for (const QWidget *a = w->parentWidget(); a; a = a->parentWidget())
        if (a == ancestor)
            return true;
    return false;
}

}  // namespace

QString describeControl(const QWidget &control) {
    QString name = control.objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(control.metaObject()->className());
    const QString caption = captionOf(control).trimmed();
    return caption.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, caption);
}

QStringList frameFaults(const QWidget &window) {
    QStringList faults;
    const QScreen *screen = window.screen();
    // Without a screen nothing else can be compared, so this is the only fault.
    if (!screen)
        return {QStringLiteral("the window is on no screen")};
    // availableGeometry leaves out the parts of the screen reserved by the desktop, such as
    // panels, so a frame under one of them counts as a fault.
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (!area.contains(frame))
        faults << QStringLiteral("frame %1x%2+%3+%4 beyond the screen's %5x%6+%7+%8")
                      .arg(frame.width())
                      .arg(frame.height())
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(area.width())
                      .arg(area.height())
                      .arg(area.x())
                      .arg(area.y());
    return faults;
}

QStringList contentFaults(const QWidget &window) {
    QStringList faults;
    const std::vector<Control> controls = controlsOf(window);
    for (const Control &c : controls) {
        const QString name = describeControl(*c.widget);
        // A control with an empty rectangle is a fault only when it has a caption; a blank one
        // with no room is not reported.
        if (c.rect.isEmpty()) {
            if (hasCaption(*c.widget))
                faults << name + QStringLiteral(" has no room at all");
            continue;
        }
        // Within every panel that holds it, up to the window or the content of a scroll area.
        for (const QWidget *a = c.widget->parentWidget(); a; a = a->parentWidget()) {
            const QRect holder = a == &window ? window.rect() : QRect(a->mapTo(&window, QPoint(0, 0)), a->size());
            if (!holder.contains(c.rect)) {
                faults << QStringLiteral("%1 reaches out of %2").arg(name, a == &window ? QStringLiteral("the window") : describeControl(*a));
                break;
            }
            if (a == &window || isScrolledContent(*a))
                break;
        }
        // Push buttons must be wholly visible; other controls may be partly clipped by their
        // panels.
        if (qobject_cast<const QPushButton *>(c.widget) && c.visible != c.rect)
            faults << name + QStringLiteral(" is not wholly in sight");
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control &a = controls[i];
            const Control &b = controls[j];
            // A pair is reported only if at least one has a caption, and never when one holds the
            // other, such as a group box and its controls. Visible rectangles are compared, so
            // parts clipped away do not overlap.
            if (!hasCaption(*a.widget) && !hasCaption(*b.widget))
                continue;
            if (isAncestor(a.widget, b.widget) || isAncestor(b.widget, a.widget))
                continue;
            if (a.visible.intersects(b.visible))
                faults << QStringLiteral("%1 overlaps %2").arg(describeControl(*a.widget), describeControl(*b.widget));
        }
    }
    // Each entry from cutCaptions becomes a fault line of its own.
    for (const QString &cut : cutCaptions(window))
        faults << QStringLiteral("caption cut short: ") + cut;
    return faults;
}

// Frame faults come first in the list.
QStringList layoutFaults(const QWidget &window) { return frameFaults(window) + contentFaults(window); }

}  // namespace kln2::test
