#pragma once

#include <QString>

namespace kln2 {

// Fixed facts about the program that several windows show or store.
inline const QString kProgramTitle = QStringLiteral("KLN2 Series Dalto Software");
inline const QString kProgramVersion = QStringLiteral("1.2.0.3");
inline const QString kDriveFamily = QStringLiteral("KLN2");
// The maker's web address, shown in the link labels of the welcome page, the About page and the
// backstage's help.
inline const QString kMakerWebAddress = QStringLiteral("https://www.quenderstall.example/");
// The legal notice line of the About page.
inline const QString kLegalNotice = QStringLiteral(
    "Copyright \u00A9 Quenderstall. All rights reserved. This program is protected by copyright law.");
// Where the main window keeps its own settings and the toolbar layout.
inline const QString kMainMenuKey = QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\MENU");

// What the main window hands to the automatic update: the start key of the first-start notice
// and the update server's fixed login.
inline const QString kUpdateStartKey = QStringLiteral("KLN2N");
inline const QString kUpdateUserName = QStringLiteral("KLN2DaltoUpdate");
inline const QString kUpdatePassword = QStringLiteral("Qs7Kln2Upd4te0Dalto9");

}  // namespace kln2
