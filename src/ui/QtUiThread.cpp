/*
 * Runs posted tasks on the Qt main thread by queueing them on the application object. Before the
 * application exists, or after it is gone, Post drops the task without running it.
 */
#include "ui/QtUiThread.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void TQtUiThread::Post(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // A queued call runs later from the event loop, even when Post is called from the UI thread
  // itself.
  QMetaObject::invokeMethod(
      app,
      [task = std::move(task)] {
        try {
          task();
        } catch (...) {
          LogCaught("a task of the UI thread");
        }
      },
      Qt::QueuedConnection);
}

bool TQtUiThread::IsUiThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}
