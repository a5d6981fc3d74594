/*
 * Edits the program options stored in section PRG of the setup path through a tabbed modal dialog.
 * The constructor builds six pages of check boxes whose object names are their keys, collected in
 * m_boxes so box() can find them, and setUpWindow hides the pages and boxes that are not offered.
 * Each non-spontaneous show reloads every box and the scan limit from the store. Accept writes
 * them back in one batch, reloads the program state and may run the drive-selection callback.
 * While boxes are filled in code, m_shown and m_passwordGuard keep the welcome-screen hints and
 * the test-mode password from firing.
 */
#include "app/programpropertiesdialog.h"
#include "foundation/textroutines.h"

#include "app/programoptions.h"
#include "app/passworddialog.h"
#include "app/updatedialog.h"
#include "comm/commhost.h"
#include "comm/program.h"
#include "drivemodel/programstate.h"
#include "foundation/integertext.h"
#include "foundation/settingsstore.h"
#include "widgets/uihelper.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// This must be the section that loadProgramOptions reads, since saveOptions reloads the state from
// what it has just written here.
const QString kOptionSection = QStringLiteral("PRG");
// Where the update check box is stored when no UpdateDialog has been set.
const QString kUpdateNotificationSection = QStringLiteral("AutomaticUpdate\\UpdateNotification");
const QString kUpdateNotificationValue = QStringLiteral("UpdateNotification");

// Pages in the window's order; only the first three are offered.
enum PageIndex { kSoftwarePage, kStartupPage, kEditPage, kKeypadControlPage, kLayoutPage, kKeypadOperatorPage };

// One stored option box: its name, the value it is stored as, its default.
struct OptionBox {
    // The object name that addBox gave the box and that box() matches.
    const char *name;
    // The key in section PRG; it equals the name except that box L1 is stored as L1A, the key read
    // into standardSoftwareOption.
    const char *value;
    // Used when the key is missing; each key that also appears in programoptions.cpp has the same
    // default there, so the box and the program state agree on a fresh store.
    bool defaultValue;
};

// In the order Accept writes them.
constexpr OptionBox kOptionBoxes[] = {
    {"L1", "L1A", false}, {"L2", "L2", false},   {"L3", "L3", false},   {"L4", "L4", true},    {"L5", "L5", false},
    {"L6", "L6", false},  {"L7", "L7", true},    {"L8", "L8", true},    {"L9", "L9", false},   {"L12", "L12", true},
    {"L13", "L13", true}, {"L14", "L14", true},  {"L15", "L15", false}, {"L16", "L16", false}, {"L20", "L20", false},
    {"L22", "L22", false}, {"L26", "L26", true}, {"L27", "L27", false}, {"L28", "L28", true},  {"L30", "L30", false},
    {"L31", "L31", false},
};

// Bounds passed to readInteger and writeIntegerAsString; normalizeScanNodes writes the same limits
// as the literal texts 1 and 254.
constexpr int kDefaultScanNodes = 16;
constexpr int kMinScanNodes = 1;
constexpr int kMaxScanNodes = 254;

// Appends a page as the next tab, so the constructor's order of calls is what makes the tab
// indexes match PageIndex.
QWidget *newPage(QTabWidget *pages, const QString &name, const QString &caption) {
    auto *page = new QWidget(pages);
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    pages->addTab(page, caption);
    return page;
}

}  // namespace

// Builds every page, box, button and connection, then loads the options once through setUpWindow;
// the boxes are filled again on each show.
ProgramPropertiesDialog::ProgramPropertiesDialog(Program &program, QWidget *parent)
    : QDialog(parent),
      m_state(program.state()),
      m_reg(new SettingsSection(this)),
      m_pages(new QTabWidget(this)),
      m_accept(new QPushButton(QStringLiteral("&Accept"), this)),
      m_cancel(new QPushButton(QStringLiteral("&Cancel"), this)),
      m_help(new QPushButton(QStringLiteral("&Help"), this)),
      m_next(new QPushButton(QStringLiteral("P&age"), this)),
      m_back(new QPushButton(QStringLiteral("&Page"), this)) {
    setObjectName(QStringLiteral("PSetup"));
    setWindowTitle(QStringLiteral("Program Properties"));
    setModal(true);
    m_pages->setObjectName(QStringLiteral("PageControl"));

    // Page 1: the software and the network
    QWidget *software = newPage(m_pages, QStringLiteral("SoftwarePage"), QStringLiteral("KLN2 Software/Network"));
    QCheckBox *standardSoftwareBox = addBox(software, "L1", QStringLiteral("Standard software"));
    QCheckBox *transparentSoftwareBox = addBox(software, "L9", QStringLiteral("Transparent Software ++"));
    // Hidden but still created, so box("L9") resolves and Accept keeps storing its value.
    transparentSoftwareBox->hide();
    addBox(software, "L3", QStringLiteral("Automatically scan for KLN2 type after going online"));
    addBox(software, "L27", QStringLiteral("Check parameter limits during read operation"));
    auto *scanRow = new QHBoxLayout;
    auto *scanLabel = new QLabel(QStringLiteral("Maximum Number of Nodes to Scan:"), software);
    m_scanNode = new QLineEdit(software);
    m_scanNode->setObjectName(QStringLiteral("SCANNODE"));
    m_scanNode->setMaxLength(3);
    m_scanNode->setFixedWidth(60);
    // Key presses in the limit field go through eventFilter, which checks each printable key
    // against digits, minus and period.
    m_scanNode->installEventFilter(this);
    scanLabel->setBuddy(m_scanNode);
    scanRow->addWidget(scanLabel);
    scanRow->addWidget(m_scanNode);
    scanRow->addStretch(1);
    // newPage gave every page a QVBoxLayout, and the cast relies on that; plain layout() offers no
    // addLayout.
    static_cast<QVBoxLayout *>(software->layout())->addLayout(scanRow);

    // Page 2: what happens at start-up
    QWidget *startup = newPage(m_pages, QStringLiteral("StartupPage"), QStringLiteral("Program Startup"));
    addBox(startup, "L4", QStringLiteral("Show welcome screen at program startup"));
    QCheckBox *startupQuestionsBox = addBox(startup, "L5", QStringLiteral("Startup questions (e.g. KLN2 connected, etc.)"));
    QCheckBox *visualSetupFirstBox = addBox(startup, "L6", QStringLiteral("Open Visual setup screen first after startup"));
    addBox(startup, "L26", QStringLiteral("Program shows backup option after going online"));
    // L60 is not in kOptionBoxes: prepareToShow and saveOptions read and write it through the
    // update dialog or the update-notification key.
    addBox(startup, "L60", QStringLiteral("Check for updates"));
    m_url = new QLabel(QStringLiteral("<a href=\"proxy\">Use Proxy Server</a>"), startup);
    m_url->setObjectName(QStringLiteral("URL"));
    m_url->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    startup->layout()->addWidget(m_url);
    connect(m_url, &QLabel::linkActivated, this, &ProgramPropertiesDialog::showProxySettings);
    // The proxy settings belong to the automatic update.
    m_url->setEnabled(false);

    // Page 3: editing and overview
    QWidget *edit = newPage(m_pages, QStringLiteral("EditPage"), QStringLiteral("Parameter Edit/Overview"));
    addBox(edit, "L7", QStringLiteral("Open parameter overview window after reading parameters from the KLN2"));
    addBox(edit, "L8", QStringLiteral("Open user information screen after a file has been loaded"));
    addBox(edit, "L13", QStringLiteral("Open parameter overview after a file has been loaded"));
    addBox(edit, "L2", QStringLiteral("Parameter change confirmation (KLN2)"));
    addBox(edit, "L20", QStringLiteral("Parameter change confirmation (Program)"));
    addBox(edit, "L12", QStringLiteral("Show information dialog window after automatic KLN2 scan"));
    addBox(edit, "L22", QStringLiteral("Ignore parameter communication errors"));
    addBox(edit, "L15", QStringLiteral("Factory mode"));
    addBox(edit, "L30", QStringLiteral("Custom mode"));
    // Checking this box asks for the test-mode password through onTestModeToggled.
    QCheckBox *testModeBox = addBox(edit, "L31", QStringLiteral("Test mode"));

    // Pages that are kept but not offered
    QWidget *keypad = newPage(m_pages, QStringLiteral("KeypadControlPage"), QStringLiteral("Keypad Control"));
    addBox(keypad, "L16", QStringLiteral("RUN command confirmation"));
    addBox(keypad, "L28", QStringLiteral("Show warning when activating the HMI / Keypad"));
    QWidget *layoutPage = newPage(m_pages, QStringLiteral("LayoutPage"), QStringLiteral("Program Layout"));
    addBox(layoutPage, "L14", QStringLiteral("Serial heartbeat"));
    newPage(m_pages, QStringLiteral("KeypadOperatorPage"), QStringLiteral("Keypad/Operator"));
    // The stretches go in last, below every box already added, so the boxes stay packed at the top
    // of each page.
    for (int i = 0; i < m_pages->count(); ++i)
        static_cast<QVBoxLayout *>(m_pages->widget(i)->layout())->addStretch(1);

    m_accept->setObjectName(QStringLiteral("SaveSetup"));
    m_accept->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("CancelSetup"));
    m_help->setObjectName(QStringLiteral("Help"));
    m_next->setObjectName(QStringLiteral("NextStepButton"));
    m_back->setObjectName(QStringLiteral("BackStepButton"));
    // Both captions read "Page"; the arrows tell which way each one turns.
    m_next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addStretch(1);
    buttons->addWidget(m_help);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(560, 340);

    connect(m_accept, &QPushButton::clicked, this, &ProgramPropertiesDialog::saveOptions);
    connect(m_cancel, &QPushButton::clicked, this, &ProgramPropertiesDialog::cancel);
    connect(m_help, &QPushButton::clicked, this, &ProgramPropertiesDialog::showHelp);
    connect(m_next, &QPushButton::clicked, this, &ProgramPropertiesDialog::nextPage);
    connect(m_back, &QPushButton::clicked, this, &ProgramPropertiesDialog::previousPage);
    // The slot takes no argument; the toggled value is dropped and the box states are read again.
    connect(standardSoftwareBox, &QCheckBox::toggled, this, &ProgramPropertiesDialog::onStandardSoftwareToggled);
    connect(startupQuestionsBox, &QCheckBox::toggled, this, &ProgramPropertiesDialog::onStartupQuestionsToggled);
    connect(visualSetupFirstBox, &QCheckBox::toggled, this, &ProgramPropertiesDialog::onVisualSetupFirstToggled);
    connect(testModeBox, &QCheckBox::toggled, this, &ProgramPropertiesDialog::onTestModeToggled);
    // editingFinished fires on Enter or when the field loses focus.
    connect(m_scanNode, &QLineEdit::editingFinished, this, &ProgramPropertiesDialog::normalizeScanNodes);

    setUpWindow();
}

ProgramPropertiesDialog::~ProgramPropertiesDialog() = default;

// Records the box in m_boxes under its object name, which box() matches; the constructor uses each
// name once, so each lookup finds one box.
QCheckBox *ProgramPropertiesDialog::addBox(QWidget *page, const char *name, const QString &caption) {
    auto *box = new QCheckBox(caption, page);
    box->setObjectName(QString::fromLatin1(name));
    page->layout()->addWidget(box);
    m_boxes.append(box);
    return box;
}

// A linear search through m_boxes. An unknown name gives nullptr, and the callers dereference the
// result at once, so each name they pass must have been created by addBox.
QCheckBox *ProgramPropertiesDialog::box(const QString &name) const {
    for (QCheckBox *box : m_boxes)
        if (box->objectName() == name)
            return box;
    return nullptr;
}

void ProgramPropertiesDialog::setUpWindow() {
    // Loads the program state from the store when the dialog is built, before any show.
    m_reg->setPath(kRegSetupPath);
    m_reg->open();
    loadProgramOptions(m_state, *m_reg);
    m_scanNode->setText(QString::number(m_state.maxScanNode));
    m_reg->close();

    // Factory mode and custom mode stay hidden yet keep their stored values, since Accept still
    // writes every box in kOptionBoxes.
    box(QStringLiteral("L15"))->hide();
    box(QStringLiteral("L30"))->hide();
    box(QStringLiteral("L31"))->show();
    // stepPage also skips hidden tabs.
    m_pages->setTabVisible(kKeypadControlPage, false);
    m_pages->setTabVisible(kLayoutPage, false);
    m_pages->setTabVisible(kKeypadOperatorPage, false);
    m_pages->setCurrentIndex(kSoftwarePage);
}

void ProgramPropertiesDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only shows that the program makes refill the boxes; a restore by the window system keeps
    // what the user has changed.
    if (!event->spontaneous())
        prepareToShow();
}

void ProgramPropertiesDialog::prepareToShow() {
    ProgramState &s = m_state;
    // False while loading, so the welcome-screen hints in the toggled handlers stay silent.
    m_shown = false;
    m_reg->setPath(kRegSetupPath);
    m_reg->open();

    // The drive identification may have switched the standard software off since the last show.
    if (m_reg->readBoolean(kOptionSection, QStringLiteral("L1A"), false) != s.standardSoftwareOption)
        m_reg->writeBoolean(kOptionSection, QStringLiteral("L1A"), s.standardSoftwareOption);

    // With the guard off, a stored L31 of true checks the box without asking for the password,
    // because onTestModeToggled returns early.
    m_passwordGuard = false;
    for (const OptionBox &o : kOptionBoxes)
        box(QString::fromLatin1(o.name))
            ->setChecked(m_reg->readBoolean(kOptionSection, QString::fromLatin1(o.value), o.defaultValue));
    m_passwordGuard = true;
    // setChecked emits toggled only on a change, so the enabled state of L9 is set here directly.
    onStandardSoftwareToggled();
    // Accept compares L1 against this value to decide whether to ask about the model selection.
    m_standardAtShow = box(QStringLiteral("L1"))->isChecked();

    // Taken from the update dialog when one is set, otherwise from the update-notification key,
    // which gives true when missing.
    box(QStringLiteral("L60"))->setChecked(m_updateDialog ? m_updateDialog->auuCheckForUpdateFlag()
                                                          : m_reg->readBoolean(kUpdateNotificationSection,
                                                                               kUpdateNotificationValue, true));

    // The program state's limit is refreshed too, clamped to 1..254, with 16 when missing.
    s.maxScanNode = m_reg->readInteger(kOptionSection, QStringLiteral("NSC"), kDefaultScanNodes, kMinScanNodes,
                                       kMaxScanNodes);
    m_scanNode->setText(QString::number(s.maxScanNode));
    m_reg->close();
    m_shown = true;
}

void ProgramPropertiesDialog::saveOptions() {
    {
        // The options accepted go to the file together, before the question below can wait.
        const SettingsBatch batch;
        m_reg->setPath(kRegSetupPath);
        m_reg->open();
        // Each box goes under its stored key, e.g. box L1 as L1A; hidden boxes are written too.
        for (const OptionBox &o : kOptionBoxes)
            m_reg->writeBoolean(kOptionSection, QString::fromLatin1(o.value), box(QString::fromLatin1(o.name))->isChecked());
        if (m_updateDialog)
            m_updateDialog->setAuuCheckForUpdateFlag(box(QStringLiteral("L60"))->isChecked());
        else
            m_reg->writeBoolean(kUpdateNotificationSection, kUpdateNotificationValue,
                                box(QStringLiteral("L60"))->isChecked());
        // A text that is not a whole number leaves the stored limit in force.
        if (const auto nodes = parseIntegerText(m_scanNode->text()))
            m_reg->writeIntegerAsString(kOptionSection, QStringLiteral("NSC"), QString::number(*nodes), kMinScanNodes,
                                        kMaxScanNodes);
        // Reloads the program state from the values just written, so the rest of the program sees
        // them once the dialog closes.
        loadProgramOptions(m_state, *m_reg);
        m_reg->close();
    }

    // The question is asked only when L1 differs from its state at show. The drive-selection
    // callback runs only on Yes and only when one is set. The dialog closes either way.
    if (box(QStringLiteral("L1"))->isChecked() != m_standardAtShow &&
        ask(PromptKind::Warning,
            QStringLiteral("Standard software setup has been changed, to activate this function select KLN2 model. "
                           "Proceed?"),
            pbYes | pbNo) == pbYes &&
        m_driveSelection)
        m_driveSelection();
    accept();
}

void ProgramPropertiesDialog::cancel() { reject(); }

void ProgramPropertiesDialog::showHelp() { commHost().getHelp(QStringLiteral("Program_Setup")); }

// Moves to the next visible tab in the given direction, wrapping around; adding count keeps the
// index non-negative when going back. E.g. with tabs 3 to 5 hidden, going forward from 2 tries 3,
// 4 and 5 and stops at 0, and going back from 0 tries 5, 4 and 3 and stops at 2.
void ProgramPropertiesDialog::stepPage(int direction) {
    const int count = m_pages->count();
    int page = m_pages->currentIndex();
    // At most count steps, so with no visible tab the loop ends on the starting page.
    for (int i = 0; i < count; ++i) {
        page = (page + direction + count) % count;
        if (m_pages->isTabVisible(page))
            break;
    }
    m_pages->setCurrentIndex(page);
}

void ProgramPropertiesDialog::nextPage() { stepPage(1); }

void ProgramPropertiesDialog::previousPage() { stepPage(-1); }

// Transparent software is enabled only while standard software is checked.
void ProgramPropertiesDialog::onStandardSoftwareToggled() { box(QStringLiteral("L9"))->setEnabled(box(QStringLiteral("L1"))->isChecked()); }

void ProgramPropertiesDialog::onStartupQuestionsToggled(bool checked) {
    // Hints only on a check by the user (m_shown) while L4 is also checked.
    if (checked && m_shown && box(QStringLiteral("L4"))->isChecked())
        showMessage(PromptKind::Information,
                    QStringLiteral("Uncheck the welcome screen option for the startup questions to work!"));
}

void ProgramPropertiesDialog::onVisualSetupFirstToggled(bool checked) {
    if (checked && m_shown && box(QStringLiteral("L4"))->isChecked())
        showMessage(PromptKind::Information, QStringLiteral("Please uncheck the welcome screen option for this option to work!"));
}

void ProgramPropertiesDialog::onTestModeToggled(bool checked) {
    // Unchecking, and filling from the store while the guard is off, need no password.
    if (!checked || !m_passwordGuard)
        return;
    // The mode takes effect only when Accept stores it.
    if (!showPasswordDialog())
        box(QStringLiteral("L31"))->setChecked(false);
}

// A fresh dialog each time; passwordAccepted is true only if this showing ended with the right
// code.
bool ProgramPropertiesDialog::showPasswordDialog() {
    PasswordDialog dialog(this);
    showModal(dialog);
    return dialog.passwordAccepted();
}

void ProgramPropertiesDialog::setUpdateDialog(UpdateDialog *dialog) {
    m_updateDialog = dialog;
    // The proxy link works only through the update dialog.
    m_url->setEnabled(dialog != nullptr);
}

void ProgramPropertiesDialog::showProxySettings() {
    if (!m_updateDialog)
        return;
    m_updateDialog->showProxySettingDialog();
    // The box follows the update dialog's flag once its proxy window closes.
    box(QStringLiteral("L60"))->setChecked(m_updateDialog->auuCheckForUpdateFlag());
}

// Clamps what the user typed: empty text becomes 1, 0 or -5 become 1, and 300 becomes 254. A value
// in range is left as typed. Text that is not a whole number is also left as typed, and the stored
// limit then stays in force on Accept.
void ProgramPropertiesDialog::normalizeScanNodes() {
    const QString text = m_scanNode->text().trimmed();
    if (text.isEmpty()) {
        m_scanNode->setText(QStringLiteral("1"));
        return;
    }
    const auto nodes = parseIntegerText(text);
    if (!nodes)
        return;
    if (*nodes < kMinScanNodes)
        m_scanNode->setText(QStringLiteral("1"));
    else if (*nodes > kMaxScanNodes)
        m_scanNode->setText(QStringLiteral("254"));
}

bool ProgramPropertiesDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_scanNode && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Backspace and keys without a single printable character, such as the arrows and Delete,
        // pass unchecked.
        if (keyEvent->key() != Qt::Key_Backspace && keyEvent->text().size() == 1 && keyEvent->text().at(0).isPrint()) {
            QChar key = keyEvent->text().at(0);
            static const CharSet allowed = makeCharSet(u"0123456789-.");
            // Returning true swallows the key, so it never reaches the field.
            if (!keyFilter(key, allowed))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kln2
