// The windows' language: chosen once at start from the "cbbLanguage" setting
// and the locale, before any window is built.
#pragma once

#include <string>

class QCoreApplication;

// Installs the translation of the chosen language into the application and
// Face::tr, with Qt's own texts (standard buttons, file dialogs) for Chinese
// when present; returns "en" or "zh".
std::string InstallFaceTranslation(QCoreApplication& app);
// Undoes it before the application object goes.
void RemoveFaceTranslation();
