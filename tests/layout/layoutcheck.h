#pragma once

// What a user would find wrong with a window as it stands on the screen: a frame beyond the room
// the screen has for windows, a control cut off by the window or by the panel that holds it, two
// controls over each other, a command button out of sight, a caption cut short. Each fault is one
// line naming the control by its object name (or its class) and its text.

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace kln2::test {

// The faults of `window` as it is shown now.
QStringList layoutFaults(const QWidget &window);

// The faults of the frame alone: the window's frame beyond the available geometry of its screen.
QStringList frameFaults(const QWidget &window);

// The faults of the window's inside (everything but the frame check).
QStringList contentFaults(const QWidget &window);

// How a control is named in a fault: "objectName" or the class, with its caption in quotes.
QString describeControl(const QWidget &control);

}  // namespace kln2::test
