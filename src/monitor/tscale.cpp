/*
 * Edits the manual full scale of one meter and whether it applies, in a modal dialog with Accept
 * and Cancel. A caller hands in the meter number, full scale and active flag through setScale, and
 * each showing by code copies them into the edit and the check box. Accept clamps the typed value,
 * keeps both results in the dialog and writes the full scale to the settings store. A key filter
 * on the edit admits only digits and the locale's decimal point; Enter reformats the value in
 * place, and leaving the edit reformats and clamps it.
 */
#include "monitor/tscale.h"

#include "drivemodel/prmvalues.h"
#include "foundation/ureg.h"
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

// Every value put into the edit goes through this one formatter, so FormShow, Enter, leaving the
// edit and Accept all show it in the same form.
QString scaleText(FixedPoint value) { return FixedToStr(2, 0, value); }

}  // namespace

// The settings store is a child of the dialog and lives as long as it does; its path is set once
// here, and every Accept writes under it.
TScale::TScale(QWidget *parent) : QDialog(parent), m_regist(new TReg(this)) {
    setObjectName(QStringLiteral("Scale"));
    setWindowTitle(QStringLiteral("Signal Scaling"));
    setModal(true);
    m_regist->setPath(kRegSclPath);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter maximum value to scale meter."), this));
    auto *grid = new QGridLayout;
    MaxL = new QLineEdit(this);
    MaxL->setObjectName(QStringLiteral("MaxL"));
    MaxL->setMaxLength(8);
    MaxL->setToolTip(QStringLiteral("Enter maximum level"));
    MaxL->setAlignment(Qt::AlignRight);
    MaxL->installEventFilter(this);
    grid->addWidget(new QLabel(QStringLiteral("Maximum:"), this), 0, 0);
    grid->addWidget(MaxL, 0, 1);
    CB1 = new QCheckBox(QStringLiteral("Activate scaling"), this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setToolTip(QStringLiteral("Activate custom scaling"));
    grid->addWidget(CB1, 1, 1);
    layout->addLayout(grid);
    Comment = new QLabel(this);
    Comment->setObjectName(QStringLiteral("Comment"));
    layout->addWidget(Comment);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBTN = new QPushButton(QStringLiteral("&Accept"), this);
    OKBTN->setObjectName(QStringLiteral("OKBTN"));
    CANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    CANCEL->setObjectName(QStringLiteral("CANCEL"));
    // Neither button becomes the default when it has focus, so Return never closes the dialog
    // through a focused button; in the edit, Return is taken by the key filter instead.
    OKBTN->setAutoDefault(false);
    CANCEL->setAutoDefault(false);
    buttons->addWidget(OKBTN);
    buttons->addWidget(CANCEL);
    layout->addLayout(buttons);
    connect(OKBTN, &QPushButton::clicked, this, &TScale::BitBtn1Click);
    connect(CANCEL, &QPushButton::clicked, this, &TScale::BitBtn2Click);
    connect(MaxL, &QLineEdit::editingFinished, this, [this] {
        // Enter is handled as its own key; this is the edit being left.
        if (!MaxL->hasFocus())
            MaxLExit();
    });

    // FormCreate
    MaxL->setText(scaleText(100 * kFixedOne));
}

TScale::~TScale() = default;

void TScale::setScale(int n, FixedPoint FullScale, bool Active) {
    // Meter numbers outside 1..kScaleChannels are moved to the nearest end, so 0 becomes meter 1
    // and the title and the MSCALE key always name a meter in range.
    m_meter = qBound(1, n, kScaleChannels);
    m_fullScale = FullScale;
    m_active = Active;
}

void TScale::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a show requested by code refreshes the controls. A spontaneous show from the window
    // system, such as restoring after minimising, keeps what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TScale::FormShow() {
    setWindowTitle(QStringLiteral("Monitor Signal %1 Scaling").arg(m_meter));
    Comment->clear();
    MaxL->setText(scaleText(m_fullScale));
    CB1->setChecked(m_active);
    // What the user types replaces the shown value instead of running on behind it.
    MaxL->setFocus(Qt::OtherFocusReason);
    MaxL->selectAll();
}

bool TScale::eventFilter(QObject *watched, QEvent *event) {
    // Only key presses on the edit are screened; every other event goes to the base filter
    // unchanged.
    if (watched == MaxL && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            MaxLEnter();
            return true;
        }
        // Selecting, copying and undoing bring no character into the edit; pasting could.
        for (const auto shortcut : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Undo,
                                    QKeySequence::Redo})
            if (key->matches(shortcut))
                return false;
        const QString text = key->text();
        const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                             key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                             key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Tab ||
                             key->key() == Qt::Key_Backtab;
        if (editing || text.isEmpty())
            return false;
        const QChar c = text.at(0);
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // A character passes if it is a digit or equals the current locale's decimal point. In a
        // locale that uses a comma, for example, ',' is let through while '.' and '-' are dropped.
        if (!digit && text != QLocale().decimalPoint())
            return true;  // any other key is dropped
    }
    return QDialog::eventFilter(watched, event);
}

// Enter only reformats the typed text and does not clamp it; clamping happens when the edit is
// left and on Accept.
void TScale::MaxLEnter() { MaxL->setText(scaleText(StrToFixed(MaxL->text(), 0))); }

void TScale::MaxLExit() { MaxL->setText(scaleText(ClampFullScale(StrToFixed(MaxL->text(), 0)))); }

void TScale::BitBtn1Click() {
    // The full scale always lies within 1..2000, whatever the edit was left holding.
    const FixedPoint value = ClampFullScale(StrToFixed(MaxL->text(), 0));
    // The clamped value is shown before the dialog closes, so the edit holds exactly what was
    // stored.
    MaxL->setText(scaleText(value));
    m_fullScale = value;
    m_active = CB1->isChecked();
    // Stored with "." and no grouping, so that any locale reads it back.
    m_regist->WriteString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(m_meter), FullScaleStoreText(value));
    accept();
}

// Cancel leaves the full scale and active flag as setScale or the last Accept set them.
void TScale::BitBtn2Click() { reject(); }

}  // namespace kln2
