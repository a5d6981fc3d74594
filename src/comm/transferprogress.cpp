#include "comm/transferprogress.h"

#include "comm/commstate.h"

namespace kln2 {

namespace {
TransferProgress *g_progress = nullptr;
}  // namespace

TransferProgress *transferProgress() { return g_progress; }

void setTransferProgress(TransferProgress *progress) { g_progress = progress; }

void ShowStatusWindow() {
    CommStateData().StatusWinHidden = false;
    if (g_progress)
        g_progress->ShowProgress();
}

void HideStatusWindow() {
    CommStateData().StatusWinHidden = true;
    if (g_progress)
        g_progress->HideProgress();
}

}  // namespace kln2
