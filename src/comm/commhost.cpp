/*
 * Keeps the installed CommHost, falling back to a do-nothing default host.
 */
#include "comm/commhost.h"

namespace kln2 {

namespace {
CommHost g_silentHost;
CommHost *g_host = nullptr;
}  // namespace

CommHost &commHost() { return g_host ? *g_host : g_silentHost; }

void setCommHost(CommHost *host) { g_host = host; }

}  // namespace kln2
