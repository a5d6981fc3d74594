#include "app/appservices.h"

#include "app/shellstate.h"

namespace kln2 {

AppServices::~AppServices() = default;

bool AppServices::ReadFirmwareRegisterAt(qint32, const bool *) { return false; }

bool AppServices::scandriveprocedure(int) { return false; }

void AppServices::ShowSelectionWindow() { Shell().SelectionCancelled = true; }

void AppServices::OpenProjectFile(const QString &) {}

bool AppServices::SaveDriveFile1Click() { return false; }

}  // namespace kln2
