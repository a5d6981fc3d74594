#pragma once

#include "app/updatedialog.h"

#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace kln2::test {

// Plays the user while an update run waits on its pages: every few milliseconds it notes the
// page shown and, the first time a page appears, runs the action given for it.
class PagePilot {
public:
    explicit PagePilot(UpdateDialog &dialog) : m_dialog(dialog) {
        QObject::connect(dialog.pageControl(), &QStackedWidget::currentChanged, &m_timer,
                         [this](int page) { m_pages.append(page); });
        QObject::connect(dialog.progress(), &QProgressBar::valueChanged, &m_timer, [this, &dialog](int value) {
            progress << QStringLiteral("%1 %2/%3").arg(dialog.activeFile()->text()).arg(value).arg(dialog.progress()->maximum());
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }
    void on(int page, std::function<void(UpdateDialog &)> action) { m_actions[page] = std::move(action); }
    // The pages in the order they were shown.
    const QList<int> &pages() const { return m_pages; }
    // What a page showed when it first appeared (what's new, files and count).
    QString seen(int page) const { return m_seen.value(page); }
    // "Downloading <file> <position>/<size>" at every move of the progress bar.
    QStringList progress;

private:
    void tick() {
        if (!m_dialog.isVisible())
            return;
        const int page = m_dialog.currentPage();
        if (page == m_acted)
            return;
        m_acted = page;
        if (page == UpdateDialog::WhatsNewPage)
            m_seen[page] = m_dialog.whatsNewMemo()->toPlainText();
        if (page == UpdateDialog::FilesPage) {
            QStringList files;
            for (int i = 0; i < m_dialog.fileList()->count(); ++i)
                files << m_dialog.fileList()->item(i)->text();
            m_seen[page] = files.join(QLatin1Char(',')) + QLatin1Char('|') + m_dialog.fileCount()->text();
        }
        const auto it = m_actions.find(page);
        if (it != m_actions.end())
            it->second(m_dialog);
    }
    UpdateDialog &m_dialog;
    QTimer m_timer;
    QList<int> m_pages;
    int m_acted = -1;
    QHash<int, QString> m_seen;
    std::map<int, std::function<void(UpdateDialog &)>> m_actions;
};

inline void click(UpdateDialog &d, int page, const char *caption) {
    QPushButton *b = d.button(page, QString::fromUtf8(caption));
    ASSERT_NE(b, nullptr) << caption;
    ASSERT_TRUE(b->isEnabled()) << caption;
    b->click();
}

}  // namespace kln2::test
