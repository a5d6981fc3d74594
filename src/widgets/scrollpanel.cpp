#include "widgets/scrollpanel.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QWidget>

namespace kln2 {

namespace {

// Asks for all the room its content asks for (a plain scroll area asks for at most a few dozen
// lines), so that it only ever scrolls where the window has less. Content with wrapped text
// asks for the height it takes at the width it is shown at.
class ScrollPanel : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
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
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width() && widget() && widget()->hasHeightForWidth())
            updateGeometry();
    }
};

}  // namespace

QScrollArea *scrollPanel(QWidget *content, QWidget *parent) {
    auto *area = new ScrollPanel(parent);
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
