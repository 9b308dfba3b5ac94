#include "ui/QtApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include "core/App.h"
#include "core/IniFile.h"
#include "core/Runtime.h"
#include "core/ViewState.h"
#include "platform/Platform.h"
#include "store/SettingInfo.h"
#include "ui/ExitConfirm.h"
#include "ui/MainForm.h"
#include "ui/QtShell.h"
#include "ui/QtUiThread.h"

int RunQtApp(int argc, char** argv, bool hidden) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  TQtUiThread ui;
  SetUiThread(&ui);
  int rc = 0;
  {
    TfrmMainForm form(hidden);
    TfrmExitConfirm confirm(&form);
    TQtShell shell(&form, &confirm);
    AppShell = &shell;
    TQtMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    TAppRuntime runtime;
    runtime.Start();
    if (!hidden) form.show();
    // Log-off or shut-down: the session may end; the program exits in order.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
      if (!IsAppExiting) AppExitApi::Exit(true);
    });
    // The application object comes once every window exists.
    QTimer::singleShot(0, [] { AppExitApi::CreateApplication(); });
    rc = QApplication::exec();
    runtime.Stop();
    SetMessageBoxes(nullptr);
    AppShell = nullptr;
  }
  SetUiThread(nullptr);
  return rc == 0 ? 0 : rc;
}

void ShowQtWarning(const std::string& text) {
  int argc = 1;
  char name[] = "dovecotebridge";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QMessageBox::warning(nullptr, QString::fromUtf8("Dovecote Bridge"), QString::fromStdString(text));
}
