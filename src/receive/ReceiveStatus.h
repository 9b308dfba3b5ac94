// The texts the receive views show in the status column: pure functions of
// the values they are given, so the window and the control client agree.
#pragma once

#include <cstdint>
#include <string>

struct TReceiveItemStatusInput {
  bool IsCompleted = false, IsCancel = false, IsOnline = true;
  std::string Status;  // "Waiting", "Receiving" or empty
  int64_t Speed = 0;
  int Percentage = 0;
};
std::string ReceiveItemStatusText(const TReceiveItemStatusInput& item);

struct TReceiveRootStatusInput {
  bool IsExist = true, IsWrite = true;
  int64_t AvailableSpace = -1;
};
std::string ReceiveRootStatusText(const TReceiveRootStatusInput& root);
