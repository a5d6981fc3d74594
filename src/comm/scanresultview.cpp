/*
 * Holds the installed scan-result view in one file-local pointer, which it never owns.
 */
#include "comm/scanresultview.h"

namespace kln2 {

namespace {
ScanResultView *g_view = nullptr;
}  // namespace

ScanResultView *scanResultView() { return g_view; }

void setScanResultView(ScanResultView *view) { g_view = view; }

}  // namespace kln2
