// The texts the send views show: an item's status cell, a destination's
// status cell, and the speed-limit button's caption and hint. Pure
// functions of the values they are given, so every view (window or control
// client) shows the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"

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
// The status as one word, the same in every language, in the text's order:
// Completed, ReceiveCancelled, DestinationBusy, SourceMissing, Waiting,
// Analyzing, Sending, Incomplete.
std::string SendItemStatusCode(const TSendItemStatusInput& item);

struct TSendRootStatusInput {
  bool IsExist = true;  // the destination folder's drive
  bool IsWrite = true;
  bool IsLackSpace = false;
  bool IsOnline = true;
  bool IsConnected = false;
  int64_t AvailableSpace = -1;  // -1 when not known
};
std::string SendRootStatusText(const TSendRootStatusInput& root);

// Schedules: the kind's text ("手动", "每隔几分钟", ...), the next-send cell
// ("手动", or the next send time as "mm-dd  hh:nn", computed at now), and
// the schedule rows of an item's hint as label and value.
std::string ScheduleKindText(int type);
std::string NextSendText(int type, int v1, int v2, TDateTime lastSendTime, TDateTime now);
struct THintRow {
  std::string Label, Value;
};
std::vector<THintRow> ScheduleHintRows(int type, int v1, int v2);

// Bytes per second as the views show them ("1.5 MB/s").
std::string SpeedText(int64_t bytesPerSecond);
std::string SpeedLimitCaption(const TSendSpeedInfo& speed);
std::string SpeedLimitHint(const TSendSpeedInfo& speed);
