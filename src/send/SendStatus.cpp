#include "send/SendStatus.h"

#include "core/SizeUtil.h"

std::string SpeedText(int64_t bytesPerSecond) {
  return MySize::getFileSizeStr(bytesPerSecond) + "/s";
}

std::string SendItemStatusText(const TSendItemStatusInput& item) {
  if (item.IsCompleted) return "文件完成";
  if (item.IsReceiveCancel) return "Receive Cancel";
  if (item.IsDesBusy) return "Destination Busy";
  if (!item.IsExist) return "Not Exist";
  int percent = MyPercentage::getPercent(item.ItemSize, item.CompletedSize);
  std::string percentText = MyPercentage::getPercentageStr(percent);
  if (item.Status == "Analyzing") {
    if (item.ScannedCount > 0)
      return "Analyzing " + MyCount::getCountStr(item.ScannedCount) + " Files";
    return "Analyzing";
  }
  if (item.Status == "Sending") {
    std::string text = item.Speed > 0 ? SpeedText(item.Speed) : "Sending";
    return percent < 100 ? text + "   " + percentText : text;
  }
  if (!item.Status.empty()) return item.Status;
  return percent < 100 ? "文件未完成 ( " + percentText + " )" : "文件未完成";
}

std::string SendRootStatusText(const TSendRootStatusInput& root) {
  if (!root.IsExist) return "Not Exist";
  if (!root.IsWrite) return "不能写入";
  if (root.IsLackSpace) return "Space Insufficient";
  if (!root.IsOnline) return "离线";
  if (root.IsConnected && root.AvailableSpace >= 0)
    return MySize::getFileSizeStr(root.AvailableSpace) + " 可用";
  return "Cannot Connect";
}

namespace {
int64_t LimitBytes(const TSendSpeedInfo& speed) {
  int64_t unit = speed.LimitType == 1 ? MySize::MB : MySize::KB;
  return static_cast<int64_t>(speed.LimitValue) * unit;
}
}  // namespace

std::string SpeedLimitCaption(const TSendSpeedInfo& speed) {
  return speed.IsLimit ? "Speed ( Limited )" : "Speed";
}

std::string SpeedLimitHint(const TSendSpeedInfo& speed) {
  return "Transfer File Speed: " +
         (speed.IsLimit ? "Limit to " + SpeedText(LimitBytes(speed)) : std::string("Unlimited"));
}
