#include "ui/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>
#include <filesystem>

#include "core/AppData.h"
#include "platform/Platform.h"
#include "platform/System.h"

namespace {
void OpenParent(const std::string& path) {
  platform::ShellOpen(std::filesystem::path(path).parent_path().string());
}

// UI thread only.
void AskFileManager(const std::string& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return OpenParent(path);
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                     "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
  // A file manager started for the call may take a while; a bus that knows
  // none answers at once. Either way the window goes on.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), qApp);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                   [watcher, path](QDBusPendingCallWatcher*) {
                     if (watcher->isError()) OpenParent(path);
                     watcher->deleteLater();
                   });
}
}  // namespace

void ShowInFileManager(const std::string& path) {
  if (platform::FolderExists(path)) {
    platform::ShellOpen(path);
  } else if (platform::FileExists(path)) {
    QMetaObject::invokeMethod(
        qApp, [path] { AskFileManager(path); }, Qt::QueuedConnection);
  } else {
    OpenParent(path);  // gone since: its folder, where it was
  }
}

void InstallFileManagerShowItems() {
  MyExplore::SetFolderOpener(&ShowInFileManager);
}
