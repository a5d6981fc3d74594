#pragma once

// What the user sees of the cursor while a command waits on the starter: the windows' cursors
// are looked at whenever the link sends a frame, a message or question comes up, and the link
// goes online or offline, which is when the command is waiting.

#include "comm/drivelink.h"
#include "platform/promptservice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kln2::test {

inline bool showsBusyCursor(const QWidget &window) { return window.cursor().shape() == Qt::BusyCursor; }

class BusyCursorWatch {
public:
    BusyCursorWatch(DriveLink &link, ScriptedPromptService &prompts, const QList<QWidget *> &windows)
        : m_link(link), m_prompts(prompts) {
        for (QWidget *w : windows)
            m_windows << w;
        m_link.gateway().master().m_evtSend = [this](const QByteArray &) {
            look(kRequest);
            ++m_requests;
            if (m_onRequest)
                m_onRequest(m_requests);
        };
        m_prompts.setObserver([this](const Prompt &prompt, PromptButton) { look(QStringLiteral("\"%1\"").arg(prompt.text)); });
        m_stateChanged = QObject::connect(&m_link, &DriveLink::stateChanged,
                                          [this] { look(QStringLiteral("the link's state")); });
    }
    ~BusyCursorWatch() {
        m_link.gateway().master().m_evtSend = nullptr;
        m_prompts.setObserver(nullptr);
        QObject::disconnect(m_stateChanged);
    }
    BusyCursorWatch(const BusyCursorWatch &) = delete;
    BusyCursorWatch &operator=(const BusyCursorWatch &) = delete;

    // Runs after each request has gone out, with the number of requests so far (a test that
    // closes a window in the middle of a wait, at an exact request).
    void setOnRequest(std::function<void(int requests)> onRequest) { m_onRequest = std::move(onRequest); }

    // How many moments of waiting were looked at.
    int looks() const { return m_looks; }
    // The moments at which a window showed another cursor ("window title at what").
    const QStringList &withoutBusyCursor() const { return m_missing; }
    // The same, of the requests only.
    QStringList withoutBusyCursorAtRequests() const { return m_missing.filter(kAtRequest); }

private:
    static inline const QString kRequest = QStringLiteral("a request");
    static inline const QString kAtRequest = QStringLiteral(" at a request");

    void look(const QString &moment) {
        ++m_looks;
        for (const QPointer<QWidget> &w : m_windows)
            if (w && !showsBusyCursor(*w))
                m_missing << w->windowTitle() + QStringLiteral(" at ") + moment;
    }

    DriveLink &m_link;
    ScriptedPromptService &m_prompts;
    QList<QPointer<QWidget>> m_windows;
    QMetaObject::Connection m_stateChanged;
    std::function<void(int)> m_onRequest;
    int m_requests = 0;
    int m_looks = 0;
    QStringList m_missing;
};

}  // namespace kln2::test
