#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace kln2 {

struct ProgramState;

// The loading window shown while the program creates its windows. Creating it takes the file
// named on the command line: all arguments joined with single blanks, so that a name with
// blanks passed unquoted still names the file.
class LoadingWindow : public QWidget {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments without the program name; the file they name
    // is noted in `state`.
    LoadingWindow(ProgramState &state, const QStringList &arguments, QWidget *parent = nullptr);

    // "Checking for updates, please wait...", shown only while a start-up update check runs.
    QLabel *updateCheckLabel() const { return m_updateCheckLabel; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_updateCheckLabel;
};

}  // namespace kln2
