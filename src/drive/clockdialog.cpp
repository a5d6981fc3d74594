/*
 * Lets the user pick a date and time, starting from the model clock's current time. On Set, the
 * choice is copied into a ClockSetting that the caller reads after the modal showing. A year
 * outside 2000 to 2047 is refused with an information prompt, and the dialog stays open. The
 * setting and the cancelled flag are reset whenever the program shows the dialog, so Cancel, Esc
 * or closing the window leaves it marked cancelled with a default setting.
 */
#include "drive/clockdialog.h"

#include "drivemodel/modelclock.h"
#include "platform/promptservice.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kln2 {

namespace {
// Inclusive bounds on the year: 2000 and 2047 pass, 1999 and 2048 are refused by setClock.
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2047;
}  // namespace

ClockDialog::ClockDialog(QWidget *parent)
    : QDialog(parent),
      m_date(new QDateEdit(this)),
      m_time(new QTimeEdit(this)),
      m_set(new QPushButton(QStringLiteral("&Set"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)) {
    setObjectName(QStringLiteral("InitMode2"));
    setWindowTitle(QStringLiteral("Set System Real Time Clock"));
    setModal(true);

    m_date->setObjectName(QStringLiteral("DateEdit"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_time->setObjectName(QStringLiteral("TimeEdit"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_set->setObjectName(QStringLiteral("SetButton"));
    m_set->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Date:"), m_date);
    form->addRow(QStringLiteral("Time:"), m_time);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_set);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    connect(m_set, &QPushButton::clicked, this, &ClockDialog::setClock);
    connect(m_cancel, &QPushButton::clicked, this, &ClockDialog::cancel);
}

void ClockDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Returning early keeps the user's unfinished edits instead of resetting them to the
    // current time.
    if (event->spontaneous())
        return;
    m_setting = ClockSetting{};
    const QDateTime now = modelClock().currentDateTime();
    m_date->setDate(now.date());
    m_time->setTime(now.time());
    // Assumed cancelled until Set succeeds, so every other way out of the dialog reports a
    // cancellation.
    m_cancelled = true;
}

void ClockDialog::setClock() {
    const QDate date = m_date->date();
    if (date.year() < kFirstYear || date.year() > kLastYear) {
        showMessage(PromptKind::Information,
                    QStringLiteral("The year selected falls outside the specified range (%1 - %2). Please select a "
                                   "different year.")
                        .arg(kFirstYear)
                        .arg(kLastYear));
        // Returning here neither accepts nor touches the setting, so the user can correct the year
        // and press Set again.
        return;
    }
    const QTime time = m_time->time();
    // After the year check, every field fits in quint16: the year is 2000 to 2047, the month 1 to
    // 12, the day 1 to 31, and the hour, minute and second are under 60.
    m_setting.year = quint16(date.year());
    m_setting.month = quint16(date.month());
    m_setting.day = quint16(date.day());
    m_setting.hour = quint16(time.hour());
    m_setting.minute = quint16(time.minute());
    m_setting.second = quint16(time.second());
    // Cleared only after the whole setting is filled in and just before accept(), so the caller
    // never sees a partly written setting marked as valid.
    m_cancelled = false;
    accept();
}

void ClockDialog::cancel() { reject(); }

}  // namespace kln2
