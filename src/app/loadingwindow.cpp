/*
 * Shows a frameless splash window painted with the program name, the version and a loading line.
 * It also records in the program state which file the command line named and whether that file
 * exists. The update-check label stays hidden until the caller shows it through
 * updateCheckLabel().
 */
#include "app/loadingwindow.h"

#include "widgets/programinfo.h"
#include "drivemodel/programstate.h"

#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace kln2 {

LoadingWindow::LoadingWindow(ProgramState &state, const QStringList &arguments, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_updateCheckLabel(new QLabel(QStringLiteral("Checking for updates, please wait..."), this)) {
    setObjectName(QStringLiteral("Loading"));
    setWindowTitle(kProgramTitle);

    ProgramState &s = state;
    // With no arguments the state's file name is left as it was, and its validity is still worked
    // out from it.
    if (!arguments.isEmpty())
        s.commandLineFile = arguments.join(QLatin1Char(' '));
    // Valid only for an existing regular file: a directory or a missing path leaves it false.
    s.commandLineFileValid = !s.commandLineFile.isEmpty() && QFileInfo(s.commandLineFile).isFile();

    m_updateCheckLabel->setObjectName(QStringLiteral("UpdateCheckLabel"));
    m_updateCheckLabel->setStyleSheet(QStringLiteral("color: white;"));
    m_updateCheckLabel->setAlignment(Qt::AlignHCenter);
    m_updateCheckLabel->hide();

    auto *layout = new QVBoxLayout(this);
    // The stretch above pushes the update label down to the bottom margin, below the orange band.
    layout->addStretch();
    layout->addWidget(m_updateCheckLabel);
    layout->setContentsMargins(24, 24, 24, 18);
    resize(sizeHint());
}

QSize LoadingWindow::sizeHint() const { return QSize(520, 300); }

void LoadingWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();

    QLinearGradient back(r.topLeft(), r.bottomRight());
    back.setColorAt(0.0, QColor(16, 52, 96));
    back.setColorAt(1.0, QColor(6, 22, 44));
    p.fillRect(r, back);
    // The band sits at 62% of the height. At the default 300 pixels it starts at y 186, and the
    // "Loading..." line is drawn 14 pixels below it, at 200.
    p.fillRect(QRectF(0, r.height() * 0.62, r.width(), 4), QColor(232, 120, 24));

    p.setPen(Qt::white);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 2.6);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRectF(28, 60, r.width() - 56, 60), Qt::AlignLeft | Qt::AlignVCenter, kDriveFamily);

    QFont mid = font();
    mid.setPointSizeF(mid.pointSizeF() * 1.35);
    p.setFont(mid);
    p.drawText(QRectF(28, 118, r.width() - 56, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Series Dalto Software"));

    p.setFont(font());
    p.setPen(QColor(200, 214, 232));
    p.drawText(QRectF(28, 150, r.width() - 56, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version ") + kProgramVersion);
    p.drawText(QRectF(28, r.height() * 0.62 + 14, r.width() - 56, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
}

}  // namespace kln2
