/*
 * Builds the status-column text for a receive item and for a receive root from plain input values.
 * The first matching state decides the text, in the order the checks appear.
 */
#include "receive/ReceiveStatus.h"
#include "core/FaceText.h"

#include "core/SizeUtil.h"

std::string ReceiveItemStatusText(const TReceiveItemStatusInput& item) {
  // Completed outranks cancelled, and cancelled outranks offline, so a finished item shows as done
  // even when its sender is offline.
  if (item.IsCompleted) return Face::tr("文件完成");
  if (item.IsCancel) return Face::tr("取消");
  if (!item.IsOnline) return Face::tr("离线");
  std::string percent = MyPercentage::getPercentageStr(item.Percentage);
  if (item.Status == "Receiving") {
    std::string text =
        item.Speed > 0 ? MySize::getFileSizeStr(item.Speed) + "/s" : Face::tr("Receiving");
    // With a positive speed the text is a size per second: a speed of 2048 becomes MySize's text
    // for 2048 plus "/s". The percentage follows only below 100.
    return item.Percentage < 100 ? text + "   " + percent : text;
  }
  if (item.Status == "Waiting") return Face::tr("Waiting");
  // Any other non-empty status is shown exactly as given.
  if (!item.Status.empty()) return item.Status;
  return item.Percentage < 100 ? Face::Arg(Face::tr("文件未完成 ( %1 )"), {percent})
                               : Face::tr("文件未完成");
}

std::string ReceiveRootStatusText(const TReceiveRootStatusInput& root) {
  if (!root.IsExist) return Face::tr("Not Exist");
  if (!root.IsWrite) return Face::tr("Cannot Write");
  // A negative space, such as the default -1, reads the same as a missing root.
  if (root.AvailableSpace < 0) return Face::tr("Not Exist");
  return Face::Arg(Face::tr("%1 可用"), {MySize::getFileSizeStr(root.AvailableSpace)});
}
