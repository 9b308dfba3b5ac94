#include "ui/QtApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <atomic>
#include <cstdlib>

#include "core/App.h"
#include "core/AppData.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Runtime.h"
#include "core/ViewState.h"
#include "platform/Platform.h"
#include "store/SettingInfo.h"
#include "ui/ExitConfirm.h"
#include "ui/FaceTranslation.h"
#include "ui/FileManager.h"
#include "ui/MainForm.h"
#include "ui/QtShell.h"
#include "ui/QtUiThread.h"
#include "ui/WindowCommands.h"

namespace {
std::atomic<bool> gLeftInOrder{false};
}  // namespace

int RunQtApp(int argc, char** argv, bool hidden) {
  QApplication app(argc, argv);
  InstallFaceTranslation(app);
  // The display's connection can break (the X server went away); the toolkit
  // then ends the process with exit() from inside its event loop, while
  // every service still runs. Tearing them down from static destructors
  // would touch freed objects, so such an exit ends the process at once; the
  // state document is written as changes happen, so nothing stored is lost.
  std::atexit([] {
    if (!gLeftInOrder) std::_Exit(1);
  });
  QApplication::setQuitOnLastWindowClosed(false);
  TQtUiThread ui;
  SetUiThread(&ui);
  int rc = 0;
  {
    TfrmMainForm form(hidden);
    TfrmExitConfirm confirm(&form);
    TQtShell shell(&form, &confirm);
    RegisterWindowCommands(&form);
    AppShell = &shell;
    TQtMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    InstallFileManagerShowItems();
    TAppRuntime runtime;
    runtime.Start();
    if (!hidden) form.show();
    // Log-off or shut-down: the session may end; the program exits in order.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
      if (!IsAppExiting) AppExitApi::Exit(true);
    });
    // The application object comes once every window exists.
    QTimer::singleShot(0, [] {
      AppExitApi::CreateApplication();
      // Said once, in the window: a damaged settings file gave a new ID.
      std::string notice = MyComputerID::TakeChangeNotice();
      if (!notice.empty()) MyMessageBox::ShowWarnning(notice);
    });
    rc = QApplication::exec();
    runtime.Stop();
    MyExplore::SetFolderOpener(nullptr);
    SetMessageBoxes(nullptr);
    AppShell = nullptr;
  }
  SetUiThread(nullptr);
  RemoveFaceTranslation();
  gLeftInOrder = true;
  return rc == 0 ? 0 : rc;
}

void ShowQtWarning(const std::string& text) {
  int argc = 1;
  char name[] = "dovecotebridge";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QMessageBox::warning(nullptr, QString::fromUtf8("Dovecote Bridge"), QString::fromStdString(text));
}
