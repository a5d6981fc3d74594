/*
 * Builds the modal dialog in which one meter's display kind is chosen from five radio buttons,
 * each beside a preview drawn with sample values, along with the LED colour, the time span and the
 * trend line colour. The settings handed in are copied into the controls each time the program
 * shows the dialog. Accept copies the controls back into those settings, and Cancel leaves them
 * untouched. Clicking a preview, or choosing a colour, checks the kind it belongs to. typeButtons
 * is indexed by meter type both when showing and when accepting, so its order is the type
 * numbering.
 */
#include "monitor/meterselectiondialog.h"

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

// Every widget is created with the dialog as parent, so the dialog owns and frees them all.
MeterSelectionDialog::MeterSelectionDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SetMoni"));
    setWindowTitle(QStringLiteral("Meter Selection"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    layout->addLayout(grid);

    // The buttons share the dialog as parent and are auto-exclusive by default, so checking one
    // unchecks whichever was checked before.
    const auto radio = [this](const char *name, const QString &caption) {
        auto *b = new QRadioButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    gaugeRadio = radio("L1S", QStringLiteral("Angular Gauge"));
    slidingScaleRadio = radio("LS1S", QStringLiteral("Sliding Scale"));
    digitalRadio = radio("DIG", QStringLiteral("LED Display"));
    chartRadio = radio("Trend", QStringLiteral("Trender"));
    linearGaugeRadio = radio("LN1S", QStringLiteral("Linear Gauge"));
    // The position in this array is the stored meter type: 0 angular gauge, 1 sliding scale, 2 LED
    // display, 3 trender, 4 linear gauge.
    typeButtons = {gaugeRadio, slidingScaleRadio, digitalRadio, chartRadio, linearGaugeRadio};

    gaugePreview = new SmoothGauge(this);
    gaugePreview->setRange(0, 100);
    gaugePreview->setValue(62);
    gaugePreview->setMaxHoldValue(80);
    gaugePreview->setDialText(QStringLiteral("A"));
    // The dial sits a little below the gauge's middle (the units go above the hub): in a square
    // the bottom of its bezel would be cut off.
    gaugePreview->setFixedSize(120, 130);
    slidingScalePreview = new SlidingScale(this);
    slidingScalePreview->setSpan(200);
    slidingScalePreview->setValue(62);
    slidingScalePreview->setUnits(QStringLiteral("A"));
    slidingScalePreview->setFixedSize(170, 100);
    auto *digPanel = new QWidget(this);
    auto *digLayout = new QVBoxLayout(digPanel);
    digLayout->setContentsMargins(0, 0, 0, 0);
    digitalPreview = new SevenSegmentNumber(digPanel);
    digitalPreview->setDecimals(1);
    digitalPreview->setValue(62.5);
    digitalPreview->setFixedHeight(50);
    digitalBarPreview = new LedBar(digPanel);
    digitalBarPreview->setPosition(62);
    digLayout->addWidget(digitalPreview);
    digLayout->addWidget(digitalBarPreview);
    digPanel->setFixedSize(170, 80);
    chartPreview = new StripChart(this);
    chartPreview->setValueRange(0, 100);
    chartPreview->setFixedSize(200, 130);
    linearGaugePreview = new LinearGauge(this);
    linearGaugePreview->setRange(0, 100);
    // Each section runs up to its value: green to 80, yellow to 90 and red to 100.
    linearGaugePreview->setSections({{80, QColor(0, 128, 0)}, {90, QColor(255, 255, 0)}, {100, QColor(255, 0, 0)}});
    linearGaugePreview->setValue(40);
    linearGaugePreview->setValue(62);
    linearGaugePreview->setFixedSize(170, 90);
    // The LED bar is filtered as well as the number, so a click on either half of the LED panel
    // selects the LED display.
    const QList<QWidget *> previews = {gaugePreview, slidingScalePreview, digitalPreview, digitalBarPreview, chartPreview, linearGaugePreview};
    for (QWidget *w : previews)
        w->installEventFilter(this);

    grid->addWidget(gaugeRadio, 0, 0);
    grid->addWidget(gaugePreview, 0, 1);
    grid->addWidget(slidingScaleRadio, 0, 2);
    grid->addWidget(slidingScalePreview, 0, 3);
    grid->addWidget(digitalRadio, 1, 0);
    grid->addWidget(digPanel, 1, 1);
    grid->addWidget(linearGaugeRadio, 1, 2);
    grid->addWidget(linearGaugePreview, 1, 3);
    grid->addWidget(chartRadio, 2, 0);
    grid->addWidget(chartPreview, 2, 1);

    auto *options = new QGridLayout;
    ledColorBox = new QComboBox(this);
    ledColorBox->setObjectName(QStringLiteral("COLORBOX"));
    // The item index is the stored LED colour, turned into a colour by ledColorOf: 0 Lime, 1 Red,
    // 2 Blue, 3 Yellow.
    ledColorBox->addItems({QStringLiteral("Lime"), QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Yellow")});
    timeBaseBox = new QComboBox(this);
    timeBaseBox->setObjectName(QStringLiteral("TIMEBASE"));
    timeBaseBox->addItems(timeSpanNames());
    signalColorBox = new QComboBox(this);
    signalColorBox->setObjectName(QStringLiteral("SIGCOLORBOX"));
    signalColorBox->addItems(
        {QStringLiteral("Black"), QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Yellow"), QStringLiteral("Lime")});
    signalColorSwatch = new QFrame(this);
    signalColorSwatch->setObjectName(QStringLiteral("Sig1Color"));
    signalColorSwatch->setFixedSize(40, 16);
    options->addWidget(new QLabel(QStringLiteral("LED Color:"), this), 0, 0);
    options->addWidget(ledColorBox, 0, 1);
    options->addWidget(new QLabel(QStringLiteral("Time Span:"), this), 1, 0);
    options->addWidget(timeBaseBox, 1, 1);
    options->addWidget(new QLabel(QStringLiteral("Color:"), this), 2, 0);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(signalColorBox);
    colorRow->addWidget(signalColorSwatch);
    options->addLayout(colorRow, 2, 1);
    grid->addLayout(options, 2, 2, 1, 2);

    auto *note = new QLabel(
        QStringLiteral("Note: All meters use automatic scaling during operation unless manual scaling is active."), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Select meter then press accept."), this), 1);
    acceptButton = new QPushButton(QStringLiteral("&Accept"), this);
    acceptButton->setObjectName(QStringLiteral("SpeedButton1"));
    acceptButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(acceptButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    // activated is emitted only for a choice the user makes, not for setCurrentIndex. Filling the
    // boxes in prepareToShow therefore does not check the LED or trender kind.
    connect(acceptButton, &QPushButton::clicked, this, &MeterSelectionDialog::acceptMeterType);
    connect(cancelButton, &QPushButton::clicked, this, &MeterSelectionDialog::cancel);
    connect(ledColorBox, &QComboBox::activated, this, &MeterSelectionDialog::onLedColorChanged);
    connect(signalColorBox, &QComboBox::activated, this, &MeterSelectionDialog::onSignalColorChanged);
}

void MeterSelectionDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Shows from show() or exec() are not spontaneous. A spontaneous show comes from the window
    // system, for example on restoring from minimised, and keeps the user's unaccepted edits.
    if (!event->spontaneous())
        prepareToShow();
}

void MeterSelectionDialog::prepareToShow() {
    const MeterSettings &m = m_settings;
    for (QRadioButton *b : typeButtons)
        b->setAutoExclusive(false), b->setChecked(false), b->setAutoExclusive(true);
    if (m.meterType >= 0 && m.meterType < kMeterTypeCount)
        typeButtons[size_t(m.meterType)]->setChecked(true);
    // LED colour 4 (lime, kept after an out-of-range value) has no item of its own: it shows as lime.
    const int led = m.ledColor;
    // Any index the box lacks, negative or too high, shows item 0. Accept then stores 0, so a
    // colour of 4 comes back from the dialog as 0.
    ledColorBox->setCurrentIndex(led >= 0 && led < ledColorBox->count() ? led : 0);
    // For example, a time span of -3 shows the first item and 99 shows the last; Accept writes the
    // clamped index back.
    timeBaseBox->setCurrentIndex(qBound(0, m.timeSpan, kTimeSpanCount - 1));
    signalColorBox->setCurrentIndex(qBound(0, m.trendColor, 4));
    // The colour is taken from the box rather than from the settings, so the preview matches the
    // box even after a fallback.
    digitalPreview->setSegmentColor(QColor::fromRgb(ledColorOf(ledColorBox->currentIndex())));
    setSwatch();
}

void MeterSelectionDialog::setSwatch() {
    const QColor c = QColor::fromRgb(trendColorOf(signalColorBox->currentIndex()));
    // The border is given the fill colour too, so the swatch shows one solid block; arg fills both
    // %1 places with the same name.
    signalColorSwatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %1;").arg(c.name()));
    chartPreview->setLineColor(c);
}

bool MeterSelectionDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // Checking through setChecked unchecks the previous kind, because the buttons are
        // auto-exclusive.
        if (watched == gaugePreview)
            gaugeRadio->setChecked(true);
        else if (watched == slidingScalePreview)
            slidingScaleRadio->setChecked(true);
        else if (watched == digitalPreview || watched == digitalBarPreview)
            digitalRadio->setChecked(true);
        else if (watched == chartPreview)
            chartRadio->setChecked(true);
        else if (watched == linearGaugePreview)
            linearGaugeRadio->setChecked(true);
    }
    return QDialog::eventFilter(watched, event);
}

void MeterSelectionDialog::onLedColorChanged() {
    // Only the LED display uses this colour, so choosing one also picks that kind, and its preview
    // is recoloured at once.
    digitalRadio->setChecked(true);
    digitalPreview->setSegmentColor(QColor::fromRgb(ledColorOf(ledColorBox->currentIndex())));
}

void MeterSelectionDialog::onSignalColorChanged() {
    // Only the trender uses the line colour; the swatch and the chart preview both follow the new
    // choice.
    chartRadio->setChecked(true);
    setSwatch();
}

void MeterSelectionDialog::acceptMeterType() {
    // With no kind checked (a type out of range was handed in) the meter keeps its type.
    for (int t = 0; t < kMeterTypeCount; ++t)
        if (typeButtons[size_t(t)]->isChecked()) {
            m_settings.meterType = t;
            break;
        }
    // The box indices are stored as they are, which replaces any out-of-range value that was
    // handed in with the one shown.
    m_settings.ledColor = ledColorBox->currentIndex();
    m_settings.timeSpan = timeBaseBox->currentIndex();
    m_settings.trendColor = signalColorBox->currentIndex();
    accept();
}

// m_settings is not touched here, so settings() still returns what was handed in.
void MeterSelectionDialog::cancel() { reject(); }

}  // namespace kln2
