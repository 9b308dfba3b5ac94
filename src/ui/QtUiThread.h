// The Qt main thread as the UI thread: posted tasks run from its event loop.
#pragma once

#include "core/UiThread.h"

class TQtUiThread : public TUiThread {
 public:
  void Post(std::function<void()> task) override;
  bool IsUiThread() const override;
};
