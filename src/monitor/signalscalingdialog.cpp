/*
 * Edits one meter's manual full scale and whether that scale is in force. setScale stores the
 * meter number, scale and flag, and each showing that the program makes (prepareToShow) copies
 * them into the edit and the check box. An event filter on the edit lets only digits, the locale's
 * decimal point and editing keys through, and turns Enter into a reformat of the typed value.
 * Accept clamps the value, keeps it with the check box state, writes the scale to the settings
 * store and closes the dialog; Cancel closes it and leaves the kept values as handed in.
 */
#include "foundation/fixedpoint.h"
#include "monitor/signalscalingdialog.h"

#include "drivemodel/parametervalues.h"
#include "foundation/settingsstore.h"
#include "monitor/monitorstate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// The one text form of a full scale, used for the edit's first text, each showing, Enter, leaving
// the edit and Accept.
QString scaleText(FixedPoint value) { return fixedToStr(2, 0, value); }

}  // namespace

// The settings section is a child of the dialog and writes under kRegSclPath.
SignalScalingDialog::SignalScalingDialog(QWidget *parent) : QDialog(parent), m_settings(new SettingsSection(this)) {
    setObjectName(QStringLiteral("Scale"));
    setWindowTitle(QStringLiteral("Signal Scaling"));
    setModal(true);
    m_settings->setPath(kRegSclPath);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter maximum value to scale meter."), this));
    auto *grid = new QGridLayout;
    fullScaleEdit = new QLineEdit(this);
    fullScaleEdit->setObjectName(QStringLiteral("MaxL"));
    fullScaleEdit->setMaxLength(8);
    fullScaleEdit->setToolTip(QStringLiteral("Enter maximum level"));
    fullScaleEdit->setAlignment(Qt::AlignRight);
    fullScaleEdit->installEventFilter(this);
    grid->addWidget(new QLabel(QStringLiteral("Maximum:"), this), 0, 0);
    grid->addWidget(fullScaleEdit, 0, 1);
    scalingBox = new QCheckBox(QStringLiteral("Activate scaling"), this);
    scalingBox->setObjectName(QStringLiteral("CB1"));
    scalingBox->setToolTip(QStringLiteral("Activate custom scaling"));
    grid->addWidget(scalingBox, 1, 1);
    layout->addLayout(grid);
    comment = new QLabel(this);
    comment->setObjectName(QStringLiteral("Comment"));
    layout->addWidget(comment);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    acceptButton = new QPushButton(QStringLiteral("&Accept"), this);
    acceptButton->setObjectName(QStringLiteral("OKBTN"));
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CANCEL"));
    // With neither button auto-default, the dialog's default-button handling never clicks Accept
    // or Cancel on Enter.
    acceptButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    buttons->addWidget(acceptButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(acceptButton, &QPushButton::clicked, this, &SignalScalingDialog::acceptScaling);
    connect(cancelButton, &QPushButton::clicked, this, &SignalScalingDialog::cancel);
    connect(fullScaleEdit, &QLineEdit::editingFinished, this, [this] {
        // Enter is handled as its own key; this is the edit being left.
        if (!fullScaleEdit->hasFocus())
            normalizeFullScale();
    });

    // setUpWindow
    fullScaleEdit->setText(scaleText(100 * kFixedOne));
}

SignalScalingDialog::~SignalScalingDialog() = default;

void SignalScalingDialog::setScale(int n, FixedPoint fullScale, bool active) {
    // The meter number is kept within 1..kScaleChannels (0 gives 1), so the caption and the stored
    // key always name a real meter.
    m_meter = qBound(1, n, kScaleChannels);
    m_fullScale = fullScale;
    m_active = active;
}

void SignalScalingDialog::showEvent(QShowEvent *event) {
    // Only a showing the program makes reloads the fields; a spontaneous one, such as restoring
    // the window, keeps what the user typed.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepareToShow();
}

void SignalScalingDialog::prepareToShow() {
    setWindowTitle(QStringLiteral("Monitor Signal %1 Scaling").arg(m_meter));
    comment->clear();
    fullScaleEdit->setText(scaleText(m_fullScale));
    scalingBox->setChecked(m_active);
    // What the user types replaces the shown value instead of running on behind it.
    fullScaleEdit->setFocus(Qt::OtherFocusReason);
    fullScaleEdit->selectAll();
}

bool SignalScalingDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == fullScaleEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter reformats the value without clamping it and is consumed, so the edit never sees it
        // and emits no editingFinished for it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            formatFullScale();
            return true;
        }
        // Selecting, copying and undoing bring no character into the edit; pasting could.
        for (const auto shortcut : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Undo,
                                    QKeySequence::Redo})
            if (key->matches(shortcut))
                return false;
        // Keys that produce no character (Shift, function keys) have empty text and pass through
        // unchanged.
        const QString text = key->text();
        const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                             key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                             key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Tab ||
                             key->key() == Qt::Key_Backtab;
        if (editing || text.isEmpty())
            return false;
        // Only the first character is tested, so "-" or a letter is dropped and a negative scale
        // cannot be typed.
        const QChar c = text.at(0);
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && text != QLocale().decimalPoint())
            return true;  // any other key is dropped
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the typed value in the standard form but unclamped: 5000 stays 5000 until the edit is left
// or Accept is pressed.
void SignalScalingDialog::formatFullScale() { fullScaleEdit->setText(scaleText(strToFixed(fullScaleEdit->text(), 0))); }

// Runs when focus leaves the edit and shows the clamped value, so the edit never keeps an
// out-of-range scale on screen.
void SignalScalingDialog::normalizeFullScale() { fullScaleEdit->setText(scaleText(clampFullScale(strToFixed(fullScaleEdit->text(), 0)))); }

void SignalScalingDialog::acceptScaling() {
    // The full scale always lies within 1..2000, whatever the edit was left holding.
    const FixedPoint value = clampFullScale(strToFixed(fullScaleEdit->text(), 0));
    fullScaleEdit->setText(scaleText(value));
    m_fullScale = value;
    m_active = scalingBox->isChecked();
    // Stored with "." and no grouping, so that any locale reads it back.
    m_settings->writeString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(m_meter), fullScaleStoreText(value));
    accept();
}

// fullScale() and scalingActive() keep the values setScale handed in.
void SignalScalingDialog::cancel() { reject(); }

}  // namespace kln2
