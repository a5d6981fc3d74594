/*
 * Asks for the text the parameter grid search looks for, typed or picked from a fixed list of
 * common words, and keeps it in the shared ProgramState's searchText. Each showing starts from the
 * stored text, fully selected. Enter in the box or "&Search" runs startSearch, which stores the
 * box's text and accepts. "&Close" rejects and leaves searchText unchanged. The event filter is
 * installed on both the combo box and its line edit, because a key can arrive at either one.
 */
#include "parameters/searchdialog.h"

#include "comm/program.h"
#include "drivemodel/programstate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

SearchDialog::SearchDialog(Program &program, QWidget *parent)
    : QDialog(parent),
      m_state(program.state()),
      m_box(new QComboBox(this)),
      m_search(new QPushButton(QStringLiteral("&Search"), this)),
      m_close(new QPushButton(QStringLiteral("&Close"), this)) {
    setObjectName(QStringLiteral("SearchIt"));
    setWindowTitle(QStringLiteral("Parameter Search"));
    setModal(true);

    m_box->setObjectName(QStringLiteral("SearchFor"));
    m_box->setEditable(true);
    // Picking a suggestion must not add the typed texts to the list.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setMinimumWidth(260);
    m_box->setMaxVisibleItems(16);
    m_box->addItems({QStringLiteral("%"), QStringLiteral("A."), QStringLiteral("Acceleration"), QStringLiteral("Coast"),
                     QStringLiteral("Control"), QStringLiteral("Current"), QStringLiteral("Deceleration"),
                     QStringLiteral("Frequency"), QStringLiteral("Peak"), QStringLiteral("Phase"), QStringLiteral("Power"),
                     QStringLiteral("Relay"), QStringLiteral("Stall"), QStringLiteral("Time"), QStringLiteral("Trip"),
                     QStringLiteral("Voltage")});
    // The user's keys reach the combo box, which hands them to its line edit itself (past the
    // line edit's filters): Enter is caught on the way to either.
    m_box->installEventFilter(this);
    m_box->lineEdit()->installEventFilter(this);
    m_search->setObjectName(QStringLiteral("SearchButton"));
    m_close->setObjectName(QStringLiteral("CloseButton"));
    // Enter belongs to the box (it searches there); no button takes it as the default.
    m_search->setAutoDefault(false);
    m_close->setAutoDefault(false);

    auto *label = new QLabel(QStringLiteral("Search for:"), this);
    label->setBuddy(m_box);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_box, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_search);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_search, &QPushButton::clicked, this, &SearchDialog::startSearch);
    connect(m_close, &QPushButton::clicked, this, &SearchDialog::cancel);
}

// m_accepted is reset here so that searchAccepted() reports only this showing. Clearing the
// current index first means no list entry is preselected, so the edit shows exactly the stored
// text; selecting it all lets the first key typed replace it.
void SearchDialog::showEvent(QShowEvent *event) {
    m_accepted = false;
    m_box->setCurrentIndex(-1);
    m_box->setEditText(m_state.searchText);
    m_box->lineEdit()->selectAll();
    m_box->setFocus();
    QDialog::showEvent(event);
}

bool SearchDialog::eventFilter(QObject *watched, QEvent *event) {
    // Both the main Return key and the keypad Enter key start the search. Returning true consumes
    // the key, so neither the box nor the dialog handles it as well.
    if ((watched == m_box || watched == m_box->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            startSearch();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SearchDialog::startSearch() {
    // For an editable box, currentText() is the edit text, so a word typed by hand that is not in
    // the list is stored as it is.
    m_state.searchText = m_box->currentText();
    m_accepted = true;
    accept();
}

// m_accepted is cleared in case cancel is called after a search in the same showing.
void SearchDialog::cancel() {
    m_accepted = false;
    reject();
}

}  // namespace kln2
