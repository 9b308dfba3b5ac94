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

std::string Lookup(const char* source, int n) {
  return QCoreApplication::translate("Face", source, n < 0 ? nullptr : "", n).toStdString();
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
  // Chinese is the source language of most texts; its file carries the
  // texts whose source is English.
  const char* file = language == "en" ? "dovecotebridge_en" : "dovecotebridge_zh";
  if (!Load(app, file, ":/i18n")) LogLine(std::string("the window texts are missing: ") + file);
  if (language != "en") Load(app, "qtbase_zh_CN", qtFolder);
  Face::SetLookup(&Lookup);
  return language;
}

void RemoveFaceTranslation() {
  Face::SetLookup(nullptr);
  for (auto& t : gTranslators) QCoreApplication::removeTranslator(t.get());
  gTranslators.clear();
}
