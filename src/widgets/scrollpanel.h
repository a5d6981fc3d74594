#pragma once

class QScrollArea;
class QWidget;

namespace kln2 {

// A panel that scrolls where the window is too small for it: `content` in a scroll area without
// a frame or a background of its own, so that it looks as it did wherever it fits, with scroll
// bars only where it does not. The scroll area takes `content` over and is a child of `parent`.
QScrollArea *scrollPanel(QWidget *content, QWidget *parent);

}  // namespace kln2
