/*
 * Builds the trend recorder's three small dialogs with plain Qt layouts. The file chooser stores
 * in m_answer which button closed it, and showEvent resets that to 0, so Cancel or the close box
 * reads as cancelled. The sample-rate dialog filters the keys typed into its edit. It turns the
 * text into a rate of 1..9999 on Enter, on losing focus and on Accept, and it keeps the value from
 * opening for Cancel. The file loader drives the loading window through the progress interface,
 * and its Abort only sets the shared file state's abort flag, which the loader checks.
 */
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

TrendFileChooser::TrendFileChooser(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Trend File"));
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *choices = new QHBoxLayout;
    lastRecording = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                                    QStringLiteral("&Playback last recording"), this);
    openTrend = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                QStringLiteral("&Open Trend file from disk"), this);
    // With autoDefault off, a focused button does not become the default, so Enter does not press
    // it.
    for (QPushButton *b : {lastRecording, openTrend}) {
        b->setIconSize(QSize(32, 32));
        b->setMinimumSize(200, 64);
        b->setAutoDefault(false);
        choices->addWidget(b);
    }
    layout->addLayout(choices);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setAutoDefault(false);
    bottom->addWidget(cancelButton);
    layout->addLayout(bottom);
    // The layout fixes the dialog at its minimum size, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Answers 1 and 2 are the codes askTrendFileSource returns. accept() ends exec().
    connect(lastRecording, &QPushButton::clicked, this, [this] {
        m_answer = 1;
        accept();
    });
    connect(openTrend, &QPushButton::clicked, this, [this] {
        m_answer = 2;
        accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TrendFileChooser::showEvent(QShowEvent *event) {
    // Reset on every showing, so a chooser shown again starts as cancelled.
    m_answer = 0;
    QDialog::showEvent(event);
}

int askTrendFileSource(QWidget *parent) {
    TrendFileChooser dialog(parent);
    // The result of exec() is not used. answer() stays 0 after Cancel or the close box, because
    // only the two choice buttons set it.
    dialog.exec();
    return dialog.answer();
}

// --- sample rate ----------------------------------------------------------------------------

SampleRateDialog::SampleRateDialog(quint16 rate, QWidget *parent) : QDialog(parent), m_value(rate) {
    setWindowTitle(QStringLiteral("Sample Rate"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sample Rate:"), this), 0, 0);
    // The starting text "10" is replaced by prepareToShow when the dialog is shown.
    rateEdit = new QLineEdit(QStringLiteral("10"), this);
    // Four characters hold up to 9999, or a minus sign with three digits.
    rateEdit->setMaxLength(4);
    rateEdit->setToolTip(QStringLiteral("1 out of n Samples is stored"));
    // The dialog sees the edit's key presses and focus loss in eventFilter.
    rateEdit->installEventFilter(this);
    layout->addWidget(rateEdit, 1, 0);
    auto *example =
        new QLabel(QStringLiteral("Example: Sample rate set to 4 means that 1 out of 4 samples is stored."), this);
    example->setWordWrap(true);
    example->setMinimumWidth(180);
    layout->addWidget(example, 0, 1, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    acceptButton = new QPushButton(QStringLiteral("&Accept"), this);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton *b : {acceptButton, cancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(acceptButton, &QPushButton::clicked, this, &SampleRateDialog::acceptRate);
    connect(cancelButton, &QPushButton::clicked, this, &SampleRateDialog::cancel);
}

// Reads the digits after an optional leading '-' and stops at the first character that is not an
// ASCII digit. The running value is capped at 1,000,000,000. For example, "-12a" gives -12, "7x9"
// gives 7, and "-" or "abc" gives 0.
qint64 SampleRateDialog::textNumber(const QString &text) {
    int i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    qint64 n = 0;
    bool any = false;
    // The ASCII test keeps out other Unicode digits, which isDigit accepts but whose unicode() -
    // '0' is not their value.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        any = true;
        n = std::min<qint64>(n * 10 + (text[i].unicode() - '0'), 1000000000);
    }
    if (!any)
        return 0;
    return negative ? -n : n;
}

// For example, 0 gives 1, 25 gives 25, 12000 gives 9999 and -5 gives 9999.
quint16 SampleRateDialog::clampedRate(qint64 number) {
    if (number == 0)
        return 1;
    if (number >= 10000 || number < 0)
        return 9999;
    return quint16(number);
}

void SampleRateDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a show that the program asks for reloads the edit. A spontaneous one from the window
    // system keeps what the user typed.
    if (!event->spontaneous())
        prepareToShow();
}

void SampleRateDialog::prepareToShow() {
    // A stored rate of 0 opens as 1. m_kept then holds the value that Cancel restores.
    if (m_value == 0)
        m_value = 1;
    m_kept = m_value;
    rateEdit->setText(QString::number(m_value));
    rateEdit->setFocus();
}

void SampleRateDialog::normalizeRate() {
    const quint16 n = clampedRate(textNumber(rateEdit->text()));
    m_value = n;
    // The edit shows the clamped number right away, so a typed "0" becomes "1".
    rateEdit->setText(QString::number(n));
}

bool SampleRateDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == rateEdit) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter is consumed here after normalising, so it does not reach the dialog as a key
            // that could accept or close it.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                normalizeRate();
                return true;
            }
            const QString text = key->text();
            const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                                 key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                 key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Tab ||
                                 key->key() == Qt::Key_Escape;
            // Any key with text other than one digit or "-" is dropped. Editing keys and keys
            // without text pass through.
            if (!editing && !text.isEmpty() && text != QStringLiteral("-") &&
                !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the edit, for example by Tab or by a click elsewhere, normalises the text
            // too. The event still goes on to QDialog.
            normalizeRate();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SampleRateDialog::acceptRate() {
    // The click takes the focus from the edit first.
    normalizeRate();
    accept();
}

void SampleRateDialog::cancel() {
    // Restores the value from opening, and never 0.
    m_value = m_kept == 0 ? 1 : m_kept;
    reject();
}

// --- loading --------------------------------------------------------------------------------

TrendLoadingWindow::TrendLoadingWindow(TextFileState &files, QWidget *parent) : QDialog(parent), m_files(files) {
    setWindowTitle(QStringLiteral("Trend Recorder"));
    // The title bar has no close or system buttons, and closeEvent also ignores close requests.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Window-modal blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please wait loading Trend Recorder file..."), this));
    loadBar = new QProgressBar(this);
    loadBar->setRange(0, 100);
    loadBar->setMinimumWidth(320);
    layout->addWidget(loadBar);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    cancelButton = new QPushButton(QStringLiteral("&Abort"), this);
    bottom->addWidget(cancelButton);
    layout->addLayout(bottom);
    connect(cancelButton, &QPushButton::clicked, this, &TrendLoadingWindow::cancel);
}

void TrendLoadingWindow::showLoadProgress() {
    loadBar->setValue(0);
    show();
    // One pass of events draws the window before the loader starts reading.
    QCoreApplication::processEvents();
}

void TrendLoadingWindow::hideLoadProgress() { hide(); }

void TrendLoadingWindow::setLoadPosition(int percent) {
    // Shown at the loader's next pass of events, which also takes a click on Abort.
    loadBar->setValue(qBound(0, percent, 100));
}

void TrendLoadingWindow::cancel() {
    // The loader checks this flag between lines and then closes its file and returns false. The
    // window is hidden at once rather than when the loader stops.
    m_files.fileLoadAbort = true;
    hide();
}

void TrendLoadingWindow::keyPressEvent(QKeyEvent *event) {
    // Escape goes through cancel() and sets the abort flag, instead of QDialog's plain reject.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TrendLoadingWindow::closeEvent(QCloseEvent *event) {
    // No close box: only Abort ends a load.
    event->ignore();
}

}  // namespace kln2
