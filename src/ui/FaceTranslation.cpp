#include "ui/FaceTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

#include "core/AppData.h"
#include "core/FaceText.h"
#include "core/Log.h"
#include "store/SettingInfo.h"

namespace {
std::vector<std::unique_ptr<QTranslator>> gTranslators;

std::string Lookup(const char* source) {
  return QCoreApplication::translate("Face", source).toStdString();
}

bool Load(QCoreApplication& app, const QString& file, const QString& folder) {
  auto t = std::make_unique<QTranslator>();
  if (!t->load(file, folder)) return false;
  app.installTranslator(t.get());
  gTranslators.push_back(std::move(t));
  return true;
}
}  // namespace

// The translations are compiled into this static library; a library's
// resources register only when asked to.
static void RegisterTranslations() {
  Q_INIT_RESOURCE(Translations);
}

std::string InstallFaceTranslation(QCoreApplication& app) {
  RegisterTranslations();
  std::string language = SettingsFile::WindowLanguage();
  QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (language == "en") {
    if (!Load(app, "dovecotebridge_en", ":/i18n"))
      LogLine("the English window texts are missing from this build");
    Face::SetLookup(&Lookup);
  } else {
    Load(app, "qtbase_zh_CN", qtFolder);
  }
  return language;
}

void RemoveFaceTranslation() {
  Face::SetLookup(nullptr);
  for (auto& t : gTranslators) QCoreApplication::removeTranslator(t.get());
  gTranslators.clear();
}
