/*
 * Default bodies of the service interface's out-of-line methods: each returns false or does
 * nothing, so no read, scan, selection or save succeeds.
 */
#include "app/appservices.h"

namespace kln2 {

AppServices::~AppServices() = default;

bool AppServices::readFirmwareRegisterAt(qint32, const bool *) { return false; }

bool AppServices::scandriveprocedure(int) { return false; }

bool AppServices::showSelectionWindow() { return false; }

void AppServices::openProjectFile(const QString &) {}

bool AppServices::saveProjectUnderNewName() { return false; }

}  // namespace kln2
