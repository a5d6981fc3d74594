#include "app/commandgroup.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kln2 {

namespace {
constexpr int kSmallPerColumn = 3;
}

CommandGroup::CommandGroup(const QString &caption, QWidget *parent)
    : QFrame(parent), m_caption(caption), m_row(new QHBoxLayout) {
    setObjectName(QStringLiteral("CommandGroup"));
    setFrameShape(QFrame::NoFrame);

    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("CommandGroupCaption"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    m_row->setSpacing(2);
    m_row->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(2);
    layout->addLayout(m_row, 1);
    layout->addWidget(label);
}

QToolButton *CommandGroup::makeButton(QAction *action) {
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    // A tool button follows its action's text and enabled state, but not whether it is shown.
    button->setVisible(action->isVisible());
    connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
    return button;
}

QToolButton *CommandGroup::addLargeButton(QAction *action) {
    QToolButton *button = makeButton(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->setMinimumWidth(64);
    // A large caption is never cut short; the group grows instead.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_row->addWidget(button);
    m_smallColumn = nullptr;
    return button;
}

QToolButton *CommandGroup::addSmallButton(QAction *action) {
    if (!m_smallColumn || m_smallCount == kSmallPerColumn) {
        m_smallColumn = new QGridLayout;
        m_smallColumn->setSpacing(0);
        m_smallColumn->setAlignment(Qt::AlignTop);
        m_row->addLayout(m_smallColumn);
        m_smallCount = 0;
    }
    QToolButton *button = makeButton(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_smallColumn->addWidget(button, m_smallCount++, 0);
    return button;
}

}  // namespace kln2
