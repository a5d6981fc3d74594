#pragma once

// The trend recorder's three small windows: the file-source chooser ("Trend File"), the
// custom sample-rate dialog ("Sample Rate") and the loading window with its Abort.

#include "trend/trendfile.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kln2 {

struct TextFileState;

// "Trend File": which file to play back. 0 cancelled, 1 last recording, 2 a file from disk.
class TrendFileChooser : public QDialog {
    Q_OBJECT
public:
    explicit TrendFileChooser(QWidget *parent = nullptr);
    int answer() const { return m_answer; }
    QPushButton *lastRecording = nullptr;
    QPushButton *openTrend = nullptr;
    QPushButton *cancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_answer = 0;
};
// Shows the chooser modally over Parent and returns its answer.
int askTrendFileSource(QWidget *parent);

// "Sample Rate": 1 out of n sweeps is stored. Opens with Rate; Value() is what the caller keeps
// afterwards (the rate shown at opening again after Cancel).
class SampleRateDialog : public QDialog {
    Q_OBJECT
public:
    explicit SampleRateDialog(quint16 rate = 10, QWidget *parent = nullptr);
    quint16 value() const { return m_value; }
    QLineEdit *rateEdit = nullptr;
    QPushButton *acceptButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // The number a text holds: the leading digits after an optional minus sign; 0 without any.
    static qint64 textNumber(const QString &text);
    // The rule of the edit: 0 becomes 1, 10000 and more or a negative number 9999.
    static quint16 clampedRate(qint64 number);

    void prepareToShow();
    // Enter in the edit and the focus leaving it both store the clamped value.
    void normalizeRate();
    void acceptRate();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    quint16 m_value;
    quint16 m_kept = 10;
};

// The loading window of a trend file: modal to the trend window, so nothing else there acts
// during a load but its Abort, which stops the read of the file state it is given.
class TrendLoadingWindow : public QDialog, public TrendLoadProgress {
    Q_OBJECT
public:
    explicit TrendLoadingWindow(TextFileState &files, QWidget *parent = nullptr);
    QProgressBar *loadBar = nullptr;
    QPushButton *cancelButton = nullptr;

    void showLoadProgress() override;
    void hideLoadProgress() override;
    void setLoadPosition(int percent) override;
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TextFileState &m_files;
};

}  // namespace kln2
