#pragma once

// Every window opens within the screen it opens on. Service laptops have small screens (1366 x 768,
// some 1024 x 768) while the windows were drawn for larger ones: a window whose size, the one it
// was drawn for or one the user gave it on a larger screen, does not fit the room its screen has
// for windows is made as large as fits, and its frame is kept on that screen. A window that fits
// opens as it always did.

#include <QMargins>
#include <QRect>

class QScreen;
class QWidget;

namespace kln2 {

// The screen a window opens on: the one it is shown on once it has been shown, else the screen
// of the window it opens over, else the one under its position.
QScreen *screenOfWindow(const QWidget &window);

// The frame the window system draws around the window: its own once the window is on the screen
// (a window manager frames a window only as it maps it), else as measured on another window of
// the program shown the same way (not maximised: a maximised window loses its borders), else a
// usual title bar and border. A frameless window has none.
QMargins expectedFrameMargins(const QWidget &window);

// The room the window's frame may take: the available geometry of its screen (the screen less
// the desktop's panels).
QRect availableAreaFor(const QWidget &window);

// Fits a window that is about to show (see above): a size larger than fits becomes the largest
// that fits, never below the smallest its layout allows; a window that had to shrink is centred
// again over the window it opens over (or on its screen), and the frame of a placed window is
// moved onto the screen. Where the window system places a window itself it stays free to.
// Maximised, full-screen and minimised windows, popups and child widgets are left alone.
//
// Until it is on the screen, a window's frame can only be guessed; once the window system has
// framed it, the window is fitted again with its own frame (made as large as fits, up to the size
// it wished, and its whole frame moved within the room). So is a window restored from maximised
// or full screen, whose normal size may have been the whole screen.
void keepWindowWithinScreen(QWidget &window);

}  // namespace kln2
