/*
 * Lets the user pick one of five meter kinds, plus the LED colour, the trend colour and the trend
 * time span, in a modal dialog with live previews. The choices live in m_settings. Each showing by
 * code copies them into the radio buttons and combo boxes, Accept copies the controls back, and
 * Cancel leaves m_settings untouched. Clicking a preview widget or choosing a colour checks the
 * radio button of the matching kind, so choosing an option also chooses the meter it belongs to.
 */
#include "monitor/tsetmoni.h"

#include "monitor/monitorstate.h"
#include "widgets/ledbar.h"
#include "widgets/lineargauge.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/slidingscale.h"
#include "widgets/smoothgauge.h"
#include "widgets/stripchart.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kln2 {

TSetMoni::TSetMoni(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SetMoni"));
    setWindowTitle(QStringLiteral("Meter Selection"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    layout->addLayout(grid);

    // Each radio button gets an object name so it can be found by name like the dialog's other
    // named controls.
    const auto radio = [this](const char *name, const QString &caption) {
        auto *b = new QRadioButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    L1S = radio("L1S", QStringLiteral("Angular Gauge"));
    LS1S = radio("LS1S", QStringLiteral("Sliding Scale"));
    DIG = radio("DIG", QStringLiteral("LED Display"));
    Trend = radio("Trend", QStringLiteral("Trender"));
    LN1S = radio("LN1S", QStringLiteral("Linear Gauge"));
    // A button's position in TypeButtons is the MeterType value that FormShow checks and Accept
    // stores: angular 0, sliding 1, LED 2, trender 3, linear 4.
    TypeButtons = {L1S, LS1S, DIG, Trend, LN1S};

    // The previews show fixed sample values so the kinds can be compared side by side; only the
    // LED segment colour and the chart line colour change while the dialog is open.
    L1 = new SmoothGauge(this);
    L1->setRange(0, 100);
    L1->setValue(62);
    L1->setMaxHoldValue(80);
    L1->setDialText(QStringLiteral("A"));
    L1->setFixedSize(120, 120);
    LS1 = new SlidingScale(this);
    LS1->setSpan(200);
    LS1->setValue(62);
    LS1->setUnits(QStringLiteral("A"));
    LS1->setFixedSize(170, 100);
    auto *digPanel = new QWidget(this);
    auto *digLayout = new QVBoxLayout(digPanel);
    digLayout->setContentsMargins(0, 0, 0, 0);
    DIG1 = new SevenSegmentNumber(digPanel);
    DIG1->setDecimals(1);
    DIG1->setValue(62.5);
    DIG1->setFixedHeight(50);
    DIG1B = new LedBar(digPanel);
    DIG1B->setPosition(62);
    digLayout->addWidget(DIG1);
    digLayout->addWidget(DIG1B);
    digPanel->setFixedSize(170, 80);
    CHART01 = new StripChart(this);
    CHART01->setValueRange(0, 100);
    CHART01->setFixedSize(200, 130);
    LN1 = new LinearGauge(this);
    LN1->setRange(0, 100);
    LN1->setSections({{80, QColor(0, 128, 0)}, {90, QColor(255, 255, 0)}, {100, QColor(255, 0, 0)}});
    LN1->setValue(40);
    LN1->setValue(62);
    LN1->setFixedSize(170, 90);
    // Every preview, including both parts of the LED display, reports its mouse presses to
    // eventFilter, which checks the matching kind.
    const QList<QWidget *> previews = {L1, LS1, DIG1, DIG1B, CHART01, LN1};
    for (QWidget *w : previews)
        w->installEventFilter(this);

    grid->addWidget(L1S, 0, 0);
    grid->addWidget(L1, 0, 1);
    grid->addWidget(LS1S, 0, 2);
    grid->addWidget(LS1, 0, 3);
    grid->addWidget(DIG, 1, 0);
    grid->addWidget(digPanel, 1, 1);
    grid->addWidget(LN1S, 1, 2);
    grid->addWidget(LN1, 1, 3);
    grid->addWidget(Trend, 2, 0);
    grid->addWidget(CHART01, 2, 1);

    auto *options = new QGridLayout;
    COLORBOX = new QComboBox(this);
    COLORBOX->setObjectName(QStringLiteral("COLORBOX"));
    COLORBOX->addItems({QStringLiteral("Lime"), QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Yellow")});
    TIMEBASE = new QComboBox(this);
    TIMEBASE->setObjectName(QStringLiteral("TIMEBASE"));
    // The time-span items come from TimeSpanNames, and FormShow bounds the stored span by
    // kTimeSpanCount to stay inside this list.
    TIMEBASE->addItems(TimeSpanNames());
    SIGCOLORBOX = new QComboBox(this);
    SIGCOLORBOX->setObjectName(QStringLiteral("SIGCOLORBOX"));
    SIGCOLORBOX->addItems(
        {QStringLiteral("Black"), QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Yellow"), QStringLiteral("Lime")});
    Sig1Color = new QFrame(this);
    Sig1Color->setObjectName(QStringLiteral("Sig1Color"));
    Sig1Color->setFixedSize(40, 16);
    options->addWidget(new QLabel(QStringLiteral("LED Color:"), this), 0, 0);
    options->addWidget(COLORBOX, 0, 1);
    options->addWidget(new QLabel(QStringLiteral("Time Span:"), this), 1, 0);
    options->addWidget(TIMEBASE, 1, 1);
    options->addWidget(new QLabel(QStringLiteral("Color:"), this), 2, 0);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(SIGCOLORBOX);
    colorRow->addWidget(Sig1Color);
    options->addLayout(colorRow, 2, 1);
    grid->addLayout(options, 2, 2, 1, 2);

    auto *note = new QLabel(
        QStringLiteral("Note: All meters use automatic scaling during operation unless manual scaling is active."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Select meter then press accept."), this), 1);
    SpeedButton1 = new QPushButton(QStringLiteral("&Accept"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Accept is the default button, so Enter in the dialog accepts the current choice.
    SpeedButton1->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, &TSetMoni::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TSetMoni::BitBtn1Click);
    // activated fires only on a user's choice and not on setCurrentIndex, so filling the boxes in
    // FormShow does not check the LED or trender kind.
    connect(COLORBOX, &QComboBox::activated, this, &TSetMoni::COLORBOXChange);
    connect(SIGCOLORBOX, &QComboBox::activated, this, &TSetMoni::SIGCOLORBOXChange);
}

void TSetMoni::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSetMoni::FormShow() {
    const MeterSettings &m = m_settings;
    for (QRadioButton *b : TypeButtons)
        b->setAutoExclusive(false), b->setChecked(false), b->setAutoExclusive(true);
    if (m.MeterType >= 0 && m.MeterType < kMeterTypeCount)
        TypeButtons[size_t(m.MeterType)]->setChecked(true);
    // LED colour 4 (lime, kept after an out-of-range value) has no item of its own: it shows as lime.
    const int led = m.LedColor;
    COLORBOX->setCurrentIndex(led >= 0 && led < COLORBOX->count() ? led : 0);
    // A span out of range is moved to the nearest item; for example, -1 shows the first span.
    TIMEBASE->setCurrentIndex(qBound(0, m.TimeSpan, kTimeSpanCount - 1));
    // The five trend colours run from 0 to 4, so 7 shows as 4 (lime) and -1 as 0 (black); this
    // list is ordered differently from the LED list, where 0 is lime.
    SIGCOLORBOX->setCurrentIndex(qBound(0, m.TrendColor, 4));
    // The preview takes the colour of the item actually shown rather than the stored value, so an
    // out-of-range LED colour previews as the first item.
    DIG1->setSegmentColor(QColor::fromRgb(LedColorOf(COLORBOX->currentIndex())));
    setSwatch();
}

void TSetMoni::setSwatch() {
    const QColor c = QColor::fromRgb(TrendColorOf(SIGCOLORBOX->currentIndex()));
    // The border matches the fill so the swatch reads as one solid block, and the preview chart
    // line follows the same colour.
    Sig1Color->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %1;").arg(c.name()));
    CHART01->setLineColor(c);
}

bool TSetMoni::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == L1)
            L1S->setChecked(true);
        else if (watched == LS1)
            LS1S->setChecked(true);
        else if (watched == DIG1 || watched == DIG1B)
            DIG->setChecked(true);
        else if (watched == CHART01)
            Trend->setChecked(true);
        else if (watched == LN1)
            LN1S->setChecked(true);
    }
    // Presses are not consumed, so the previews still receive them after the kind is checked.
    return QDialog::eventFilter(watched, event);
}

void TSetMoni::COLORBOXChange() {
    // Choosing an LED colour also chooses the LED kind, and the preview is recoloured to match.
    DIG->setChecked(true);
    DIG1->setSegmentColor(QColor::fromRgb(LedColorOf(COLORBOX->currentIndex())));
}

void TSetMoni::SIGCOLORBOXChange() {
    // Choosing a trend colour also chooses the trender kind, and the swatch and chart line follow
    // it.
    Trend->setChecked(true);
    setSwatch();
}

void TSetMoni::SpeedButton1Click() {
    // With no kind checked (a type out of range was handed in) the meter keeps its type.
    for (int t = 0; t < kMeterTypeCount; ++t)
        if (TypeButtons[size_t(t)]->isChecked()) {
            m_settings.MeterType = t;
            break;
        }
    // The colours and the time span are stored whatever kind is checked, so a meter switched from
    // trender to LED keeps its trend colour and span for later.
    m_settings.LedColor = COLORBOX->currentIndex();
    m_settings.TimeSpan = TIMEBASE->currentIndex();
    m_settings.TrendColor = SIGCOLORBOX->currentIndex();
    accept();
}

// m_settings keeps what it held before the dialog was shown.
void TSetMoni::BitBtn1Click() { reject(); }

}  // namespace kln2
