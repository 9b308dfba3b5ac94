// The texts the send views show: an item's status cell, a destination's
// status cell, and the speed-limit button's caption and hint. Pure
// functions of the values they are given, so every view (window or control
// client) shows the same.
#pragma once

#include <cstdint>
#include <string>

#include "send/SendInfo.h"

struct TSendItemStatusInput {
  bool IsCompleted = false;
  bool IsReceiveCancel = false;
  bool IsDesBusy = false;
  bool IsExist = true;  // the source is there
  std::string Status;   // "Waiting", "Analyzing", "Sending" or empty
  int64_t ScannedCount = 0;
  int64_t Speed = 0;  // bytes per second; 0 when not known
  int64_t ItemSize = 0;
  int64_t CompletedSize = 0;
};
std::string SendItemStatusText(const TSendItemStatusInput& item);

struct TSendRootStatusInput {
  bool IsExist = true;  // the destination folder's drive
  bool IsWrite = true;
  bool IsLackSpace = false;
  bool IsOnline = true;
  bool IsConnected = false;
  int64_t AvailableSpace = -1;  // -1 when not known
};
std::string SendRootStatusText(const TSendRootStatusInput& root);

// Bytes per second as the views show them ("1.5 MB/s").
std::string SpeedText(int64_t bytesPerSecond);
std::string SpeedLimitCaption(const TSendSpeedInfo& speed);
std::string SpeedLimitHint(const TSendSpeedInfo& speed);
