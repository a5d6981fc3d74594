#pragma once

#include <QtCore/qnamespace.h>

class QScrollArea;
class QWidget;

namespace kln2 {

// A panel that scrolls where the window is too small for it: `content` in a scroll area without
// a frame or a background of its own, so that it looks as it did wherever it fits, with scroll
// bars only where it does not. The scroll area takes `content` over and is a child of `parent`.
//
// A panel that scrolls only up and down (`directions` Qt::Vertical) keeps the width its content
// needs, with room for its scroll bar: the window stays as wide as the content, which never
// hides beyond the right edge.
QScrollArea *scrollPanel(QWidget *content, QWidget *parent, Qt::Orientations directions = Qt::Horizontal | Qt::Vertical);

}  // namespace kln2
