#pragma once

// What happened in the program that windows may want to follow: the tables were rebuilt, the
// selected firmware, model or control mode changed, the drive link went on or off line. The
// model and the link say it here; windows connect to it, so nothing below them calls a window.

#include <QObject>
#include <QString>

namespace kln2 {

class ProgramEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The main window's caption, as a rebuild sets it.
    void captionChanged(const QString &caption);
    // Every table was rebuilt for the selection in force (never in the very first build).
    void tablesRebuilt();
    // The selected firmware, model or control mode changed; the tables already follow it.
    void selectionChanged();
    // The drive link went on or off line, or its settings changed.
    void linkStateChanged();
};

// The program's one instance.
ProgramEvents &programEvents();

}  // namespace kln2
