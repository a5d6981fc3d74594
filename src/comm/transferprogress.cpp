/*
 * Keeps the installed progress in one file-level pointer; showing and hiding always record
 * statusWinHidden, and reach the window only when one is installed.
 */
#include "comm/transferprogress.h"

#include "comm/commstate.h"

namespace kln2 {

namespace {
TransferProgress *g_progress = nullptr;
}  // namespace

TransferProgress *transferProgress() { return g_progress; }

void setTransferProgress(TransferProgress *progress) { g_progress = progress; }

void showStatusWindow() {
    commStateData().statusWinHidden = false;
    if (g_progress)
        g_progress->showProgress();
}

void hideStatusWindow() {
    commStateData().statusWinHidden = true;
    if (g_progress)
        g_progress->hideProgress();
}

}  // namespace kln2
