#include "trend/trenddialogs.h"

#include "drivemodel/sharedtextfile.h"
#include "trend/trendstate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kln2 {

// --- file source ----------------------------------------------------------------------------

TOscTransfer::TOscTransfer(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Trend File"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *choices = new QHBoxLayout;
    LastRecording = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                                    QStringLiteral("&Playback last recording"), this);
    openTrend = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                QStringLiteral("&Open Trend file from disk"), this);
    for (QPushButton *b : {LastRecording, openTrend}) {
        b->setIconSize(QSize(32, 32));
        b->setMinimumSize(200, 64);
        b->setAutoDefault(false);
        choices->addWidget(b);
    }
    layout->addLayout(choices);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setAutoDefault(false);
    bottom->addWidget(CancelButton);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(LastRecording, &QPushButton::clicked, this, [this] {
        m_answer = 1;
        accept();
    });
    connect(openTrend, &QPushButton::clicked, this, [this] {
        m_answer = 2;
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TOscTransfer::showEvent(QShowEvent *event) {
    m_answer = 0;
    QDialog::showEvent(event);
}

int AskTrendFileSource(QWidget *Parent) {
    TOscTransfer dialog(Parent);
    dialog.exec();
    return dialog.Answer();
}

// --- sample rate ----------------------------------------------------------------------------

TSmp::TSmp(quint16 Rate, QWidget *parent) : QDialog(parent), m_value(Rate) {
    setWindowTitle(QStringLiteral("Sample Rate"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sample Rate:"), this), 0, 0);
    SAMPLER = new QLineEdit(QStringLiteral("10"), this);
    SAMPLER->setMaxLength(4);
    SAMPLER->setToolTip(QStringLiteral("1 out of n Samples is stored"));
    SAMPLER->installEventFilter(this);
    layout->addWidget(SAMPLER, 1, 0);
    auto *example =
        new QLabel(QStringLiteral("Example: Sample rate set to 4 means that 1 out of 4 samples is stored."), this);
    example->setWordWrap(true);
    example->setMinimumWidth(180);
    layout->addWidget(example, 0, 1, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    CtrlOK = new QPushButton(QStringLiteral("&Accept"), this);
    CANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton *b : {CtrlOK, CANCEL}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(CtrlOK, &QPushButton::clicked, this, &TSmp::BitBtn1Click);
    connect(CANCEL, &QPushButton::clicked, this, &TSmp::CANCELClick);
}

qint64 TSmp::TextNumber(const QString &Text) {
    int i = 0;
    const bool negative = Text.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    qint64 n = 0;
    bool any = false;
    for (; i < Text.size() && Text[i].isDigit() && Text[i].unicode() < 128; ++i) {
        any = true;
        n = std::min<qint64>(n * 10 + (Text[i].unicode() - '0'), 1000000000);
    }
    if (!any)
        return 0;
    return negative ? -n : n;
}

quint16 TSmp::ClampedRate(qint64 Number) {
    if (Number == 0)
        return 1;
    if (Number >= 10000 || Number < 0)
        return 9999;
    return quint16(Number);
}

void TSmp::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSmp::FormShow() {
    if (m_value == 0)
        m_value = 1;
    m_kept = m_value;
    SAMPLER->setText(QString::number(m_value));
    SAMPLER->setFocus();
}

void TSmp::SAMPLERExit() {
    const quint16 n = ClampedRate(TextNumber(SAMPLER->text()));
    m_value = n;
    SAMPLER->setText(QString::number(n));
}

bool TSmp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == SAMPLER) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                SAMPLERExit();
                return true;
            }
            const QString text = key->text();
            const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                                 key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                 key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Tab ||
                                 key->key() == Qt::Key_Escape;
            if (!editing && !text.isEmpty() && text != QStringLiteral("-") &&
                !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            SAMPLERExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSmp::BitBtn1Click() {
    // The click takes the focus from the edit first.
    SAMPLERExit();
    accept();
}

void TSmp::CANCELClick() {
    m_value = m_kept == 0 ? 1 : m_kept;
    reject();
}

// --- loading --------------------------------------------------------------------------------

TLoadTrendWindow::TLoadTrendWindow(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Trend Recorder"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please wait loading Trend Recorder file..."), this));
    LoadBar = new QProgressBar(this);
    LoadBar->setRange(0, 100);
    LoadBar->setMinimumWidth(320);
    layout->addWidget(LoadBar);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    Cancel = new QPushButton(QStringLiteral("&Abort"), this);
    bottom->addWidget(Cancel);
    layout->addLayout(bottom);
    connect(Cancel, &QPushButton::clicked, this, &TLoadTrendWindow::CancelClick);
}

void TLoadTrendWindow::ShowLoadProgress() {
    LoadBar->setValue(0);
    show();
    QCoreApplication::processEvents();
}

void TLoadTrendWindow::HideLoadProgress() { hide(); }

void TLoadTrendWindow::SetLoadPosition(int Percent) {
    // Shown at the loader's next pass of events, which also takes a click on Abort.
    LoadBar->setValue(qBound(0, Percent, 100));
}

void TLoadTrendWindow::CancelClick() {
    FileState().FileLoadAbort = true;
    hide();
}

void TLoadTrendWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        CancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLoadTrendWindow::closeEvent(QCloseEvent *event) {
    // No close box: only Abort ends a load.
    event->ignore();
}

}  // namespace kln2
