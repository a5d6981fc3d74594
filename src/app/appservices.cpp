#include "app/appservices.h"

namespace kln2 {

AppServices::~AppServices() = default;

bool AppServices::ReadFirmwareRegisterAt(qint32, const bool *) { return false; }

bool AppServices::scandriveprocedure(int) { return false; }

bool AppServices::ShowSelectionWindow() { return false; }

void AppServices::OpenProjectFile(const QString &) {}

bool AppServices::SaveDriveFile1Click() { return false; }

}  // namespace kln2
