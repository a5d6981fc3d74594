#include "widgets/scrollpanel.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QWidget>

namespace kln2 {

namespace {

// Asks for all the room its content asks for (a plain scroll area asks for at most a few dozen
// lines), so that it only ever scrolls where the window has less. Content with wrapped text
// asks for the height it takes at the width it is shown at.
class ScrollPanel : public QScrollArea {
public:
    ScrollPanel(QWidget *parent, Qt::Orientations directions) : QScrollArea(parent), m_directions(directions) {
        if (!(directions & Qt::Horizontal))
            setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!(directions & Qt::Vertical))
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QSize minimumSizeHint() const override {
        QSize smallest = QScrollArea::minimumSizeHint();
        const QWidget *content = widget();
        if (!content)
            return smallest;
        const int frame = 2 * frameWidth();
        const QSize contentSmallest = content->minimumSizeHint().expandedTo(content->minimumSize());
        // Whatever does not scroll is as large as the content needs, beside the other bar.
        if (!(m_directions & Qt::Horizontal))
            smallest.setWidth(contentSmallest.width() + frame +
                              (m_directions & Qt::Vertical ? verticalScrollBar()->sizeHint().width() : 0));
        if (!(m_directions & Qt::Vertical))
            smallest.setHeight(contentSmallest.height() + frame +
                               (m_directions & Qt::Horizontal ? horizontalScrollBar()->sizeHint().height() : 0));
        return smallest;
    }
    QSize sizeHint() const override {
        const QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        QSize hint = content->sizeHint();
        if (content->hasHeightForWidth() && isVisible())
            hint.setHeight(content->heightForWidth(width() - frame));
        return hint + QSize(frame, frame);
    }

protected:
    // The content laid out anew (another arrangement, a page of it shown) may need another size.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width() && widget() && widget()->hasHeightForWidth())
            updateGeometry();
    }

private:
    Qt::Orientations m_directions;
};

}  // namespace

QScrollArea *scrollPanel(QWidget *content, QWidget *parent, Qt::Orientations directions) {
    auto *area = new ScrollPanel(parent, directions);
    if (!content->objectName().isEmpty())
        area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // What is behind the panel shows through, as it did without the scroll area.
    area->setBackgroundRole(QPalette::NoRole);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    content->setAutoFillBackground(false);
    return area;
}

}  // namespace kln2
