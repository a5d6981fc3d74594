/*
 * Builds one command group and the two ways it can narrow. The group is a vertical stack: a
 * horizontal button row above a caption label. Large buttons go straight into the row. Small
 * buttons fill grid columns of up to three, and a new column is added to the row when needed.
 * Every button is tied to its action by follow. The group records its large buttons and each small
 * column, so that CommandBar can later wrap the large captions or hide the small ones column by
 * column.
 */
#include "app/commandgroup.h"

#include <QAction>
#include <QActionEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace kln2 {

namespace {
// Small buttons per grid column; the fourth small button in a run opens a new column.
constexpr int kSmallPerColumn = 3;

// A large button whose caption may go on two lines. A tool button takes its action's text again
// whenever the action changes; the button keeps its own form of it.
class LargeCommandButton final : public QToolButton {
public:
    explicit LargeCommandButton(QWidget *parent) : QToolButton(parent) {}

    // Re-setting the same state does nothing, so the button's text is not reset on every fitting
    // pass.
    void setWrapped(bool wrapped) {
        if (wrapped == m_wrapped)
            return;
        m_wrapped = wrapped;
        showCaption();
    }

protected:
    // The base class copies the action's text on every change. The button then puts its own form
    // back over it, wrapped or not. Events for other actions are left alone.
    void actionEvent(QActionEvent *event) override {
        QToolButton::actionEvent(event);
        if (event->action() == defaultAction())
            showCaption();
    }

private:
    void showCaption() {
        if (const QAction *action = defaultAction()) {
            // iconText is the text a tool button shows beside or under its icon.
            const QString caption = action->iconText();
            setText(m_wrapped ? CommandGroup::wrappedCaption(caption) : caption);
        }
    }

    bool m_wrapped = false;
};

}  // namespace

CommandGroup::CommandGroup(const QString &caption, QWidget *parent)
    : QFrame(parent), m_caption(caption), m_row(new QHBoxLayout) {
    setObjectName(QStringLiteral("CommandGroup"));
    setFrameShape(QFrame::NoFrame);

    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("CommandGroupCaption"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    // m_row has no parent until the vertical layout below adds it and takes ownership.
    m_row->setSpacing(2);
    m_row->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(2);
    // Stretch factor 1 gives the button row all spare height; the caption label keeps only its own
    // height.
    layout->addLayout(m_row, 1);
    layout->addWidget(label);
}

// Keeps the space nearest the middle index. A tie goes to the earlier space, because only a
// strictly nearer space replaces the one found. For "Go to device": the size is 12 and the middle
// is 6; the spaces at 2 and 5 lie 4 and 1 away, so the result is "Go to\ndevice".
QString CommandGroup::wrappedCaption(const QString &caption) {
    const qsizetype middle = caption.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption.at(i) == QLatin1Char(' ') && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    // With no space, as in an empty caption or a single word, the text comes back unchanged.
    if (best < 0)
        return caption;
    // The chosen space itself is dropped and the line break takes its place.
    return caption.left(best) + QLatin1Char('\n') + caption.mid(best + 1);
}

void CommandGroup::follow(QToolButton *button, QAction *action) {
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    // A tool button follows its action's text and enabled state, but not whether it is shown.
    button->setVisible(action->isVisible());
    // The visibility is copied again on every change of the action. The button is the context
    // object, so the connection ends with the button.
    connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
}

QToolButton *CommandGroup::addLargeButton(QAction *action) {
    auto *button = new LargeCommandButton(this);
    follow(button, action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    // A minimum width of 64 keeps a short caption from making a thin button.
    button->setMinimumWidth(64);
    // A large caption is never cut short; the group grows instead.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_row->addWidget(button);
    // Clearing the current column makes the next small button open a new column to the right of
    // this large button, instead of joining the column before it.
    m_smallColumn = nullptr;
    m_large << button;
    return button;
}

QToolButton *CommandGroup::addSmallButton(QAction *action) {
    // A new column is opened for the first small button, for the first one after a large button,
    // and when the current column already holds three.
    if (!m_smallColumn || m_smallCount == kSmallPerColumn) {
        m_smallColumn = new QGridLayout;
        m_smallColumn->setSpacing(0);
        // Top alignment keeps a column with fewer than three buttons packed at the top.
        m_smallColumn->setAlignment(Qt::AlignTop);
        m_row->addLayout(m_smallColumn);
        m_smallCount = 0;
        // One list per grid column, so an index into m_smallColumns matches the column's place
        // from the left.
        m_smallColumns.append(QList<QToolButton *>());
    }
    auto *button = new QToolButton(this);
    follow(button, action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_smallCount is the grid row; it counts 0, 1, 2 within a column.
    m_smallColumn->addWidget(button, m_smallCount++, 0);
    m_smallColumns.last() << button;
    return button;
}

void CommandGroup::setLargeCaptionsWrapped(bool wrapped) {
    // The cast holds because m_large is filled only by addLargeButton, which always creates a
    // LargeCommandButton.
    for (QToolButton *button : m_large)
        static_cast<LargeCommandButton *>(button)->setWrapped(wrapped);
}

void CommandGroup::setSmallCaptionsShown(int column, bool shown) {
    // A column index out of range is ignored; fitTab only asks for indexes below smallColumnCount.
    if (column < 0 || column >= m_smallColumns.size())
        return;
    for (QToolButton *button : m_smallColumns[column])
        button->setToolButtonStyle(shown ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

}  // namespace kln2
