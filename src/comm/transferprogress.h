#pragma once

#include <QString>

namespace kln2 {

// What a parameter transfer tells the user while it runs: a text, a bar that fills up to a
// maximum, and the window that shows both. The progress window of the program implements it
// and installs itself when it is created; without one the transfers run without showing
// progress. The user's Abort reaches the transfer through commStateData().transferAborted.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;

    virtual void setInfo(const QString &text) = 0;
    // The count that stands for a full bar; 0 leaves the bar where it is.
    virtual void setStatusMinMax(int max) = 0;
    virtual void setBar(int position) = 0;
    virtual void showProgress() = 0;
    virtual void hideProgress() = 0;
};

// The progress in force, nullptr when none is installed.
TransferProgress *transferProgress();
// Installs a progress (not owned); nullptr removes it.
void setTransferProgress(TransferProgress *progress);

// Shows the progress on top of everything (a program-made show: statusWinHidden False).
void showStatusWindow();
// Hides it (statusWinHidden True). Every exit of a transfer calls this.
void hideStatusWindow();

}  // namespace kln2
