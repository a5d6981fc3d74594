/*
 * Builds the modal About dialog. The constructor creates the four labels as children of the
 * dialog, styles them and lays them out, then calls setLinks. setLinks fills their texts from the
 * program's title, version, web address and legal notice, and may be called again later to refill
 * them.
 */
#include "app/aboutpage.h"

#include "widgets/programinfo.h"
#include "report/linklabel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kln2 {

AboutPage::AboutPage(QWidget *parent)
    : QDialog(parent),
      m_programName(new QLabel(this)),
      m_version(new QLabel(this)),
      m_link(new LinkLabel(QString(), this)),
      m_notice(new QLabel(this)) {
    setObjectName(QStringLiteral("AboutPage"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    m_programName->setObjectName(QStringLiteral("lblProgramName"));
    QFont name = m_programName->font();
    name.setBold(true);
    // The name's font is the label's own font made bold and half again as large; for example, 10
    // pt becomes 15 pt.
    name.setPointSizeF(name.pointSizeF() * 1.5);
    m_programName->setFont(name);
    m_version->setObjectName(QStringLiteral("lblVersion01"));
    m_link->setObjectName(QStringLiteral("UrlLink"));
    m_link->setHoverColor(QColor(232, 120, 24));
    m_notice->setObjectName(QStringLiteral("lblNotice"));
    m_notice->setWordWrap(true);

    auto *facts = new QFormLayout;
    facts->addRow(QStringLiteral("Version:"), m_version);
    facts->addRow(QStringLiteral("Web:"), m_link);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    // The Close button has the rejected role, so clicking it rejects the dialog, just as Escape
    // does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_programName);
    layout->addLayout(facts);
    layout->addSpacing(8);
    layout->addWidget(m_notice);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setLinks();
    setMinimumWidth(460);
}

void AboutPage::setLinks() {
    m_programName->setText(kProgramTitle);
    m_version->setText(kProgramVersion);
    m_link->setText(kMakerWebAddress);
    // The same address serves as the link's shown text, its target and its tool tip.
    m_link->setURL(kMakerWebAddress);
    m_link->setToolTip(kMakerWebAddress);
    m_notice->setText(kLegalNotice);
}

}  // namespace kln2
