// A listener on a free port, with the UI queue and the view-change queue
// running, for tests that talk to it over loopback.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "core/ChangeQueue.h"
#include "core/UiThread.h"
#include "net/Listener.h"

class TListenerTest : public ::testing::Test {
 protected:
  // Starts the queues and a listener on the first free port from firstPort on.
  void StartListener(int openingWaitSeconds, int firstPort) {
    ui_.StartThread();
    SetUiThread(&ui_);
    MyFaceChange = new TMyFaceChange();
    ConnRouting::Clear();
    listener_ = std::make_unique<TMyListener>();
    listener_->OpeningWaitSeconds = openingWaitSeconds;
    for (port_ = firstPort + (::getpid() % 1000) * 3;; ++port_)
      if (listener_->StartListenLan(std::to_string(port_))) break;
  }
  void StopListener() {
    listener_.reset();
    ConnRouting::Clear();
    delete MyFaceChange.exchange(nullptr);
    SetUiThread(nullptr);
    ui_.Quit();
    ui_.Join();
  }
  TLoopUiThread ui_;
  std::unique_ptr<TMyListener> listener_;
  int port_ = 0;
};
