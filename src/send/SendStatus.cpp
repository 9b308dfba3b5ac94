/*
 * Builds the status strings the views show for items, destinations, speed limits and schedules
 * from plain input structs, translating through Face::tr. The item and destination texts test
 * their conditions in a fixed order, and the first that holds decides the text. SendItemStatusCode
 * follows the same order as the item text but returns fixed untranslated words. The schedule
 * helpers take a type from 0 to 5 and two values whose meaning depends on that type.
 */
#include "send/SendStatus.h"
#include "core/FaceText.h"

#include <cstdio>

#include "core/SizeUtil.h"
#include "core/TimeUtil.h"

std::string SpeedText(int64_t bytesPerSecond) {
  return MySize::getFileSizeStr(bytesPerSecond) + "/s";
}

// Precedence: completed, receive cancel, destination busy, source missing, then the job's status
// word.
std::string SendItemStatusText(const TSendItemStatusInput& item) {
  if (item.IsCompleted) return Face::tr("文件完成");
  if (item.IsReceiveCancel) return Face::tr("Receive Cancel");
  if (item.IsDesBusy) return Face::tr("Destination Busy");
  if (!item.IsExist) return Face::tr("Not Exist");
  int percent = MyPercentage::getPercent(item.ItemSize, item.CompletedSize);
  std::string percentText = MyPercentage::getPercentageStr(percent);
  if (item.Status == "Analyzing") {
    if (item.ScannedCount > 0)
      return Face::Arg(Face::tr("Analyzing %1 Files", "", item.ScannedCount),
                       {MyCount::getCountStr(item.ScannedCount)});
    return Face::tr("Analyzing");
  }
  if (item.Status == "Sending") {
    std::string text = item.Speed > 0 ? SpeedText(item.Speed) : Face::tr("Sending");
    // The percentage is added only below 100: the speed (or "Sending"), three spaces, then the
    // percentage text.
    return percent < 100 ? text + "   " + percentText : text;
  }
  if (item.Status == "Waiting") return Face::tr("Waiting");
  // A status that is not one of the three known words is shown as it is.
  if (!item.Status.empty()) return item.Status;
  // An empty status on an uncompleted item shows the incomplete text, with the percentage only
  // while it is below 100.
  return percent < 100 ? Face::Arg(Face::tr("文件未完成 ( %1 )"), {percentText})
                       : Face::tr("文件未完成");
}

std::string SendItemStatusCode(const TSendItemStatusInput& item) {
  if (item.IsCompleted) return "Completed";
  if (item.IsReceiveCancel) return "ReceiveCancelled";
  if (item.IsDesBusy) return "DestinationBusy";
  if (!item.IsExist) return "SourceMissing";
  // No percentage here; the status word itself is the code.
  if (!item.Status.empty()) return item.Status;  // "Waiting", "Analyzing", "Sending"
  return "Incomplete";
}

// Precedence: missing, not writable, lacking space, offline; free space is shown only when the
// destination is connected and its space is known (not -1).
std::string SendRootStatusText(const TSendRootStatusInput& root) {
  if (!root.IsExist) return Face::tr("Not Exist");
  if (!root.IsWrite) return Face::tr("不能写入");
  if (root.IsLackSpace) return Face::tr("Space Insufficient");
  if (!root.IsOnline) return Face::tr("离线");
  if (root.IsConnected && root.AvailableSpace >= 0)
    return Face::Arg(Face::tr("%1 可用"), {MySize::getFileSizeStr(root.AvailableSpace)});
  return Face::tr("Cannot Connect");
}

namespace {
// LimitType 1 means megabytes and any other value kilobytes; for example, LimitValue 5 with type 1
// gives 5 × MySize::MB bytes. The cast comes before the multiplication so it is done in 64 bits.
int64_t LimitBytes(const TSendSpeedInfo& speed) {
  int64_t unit = speed.LimitType == 1 ? MySize::MB : MySize::KB;
  return static_cast<int64_t>(speed.LimitValue) * unit;
}
}  // namespace

std::string SpeedLimitCaption(const TSendSpeedInfo& speed) {
  return speed.IsLimit ? Face::tr("Speed ( Limited )") : Face::tr("Speed");
}

std::string SpeedLimitHint(const TSendSpeedInfo& speed) {
  return Face::Arg(
      Face::tr("Transfer File Speed: %1"),
      {speed.IsLimit ? Face::Arg(Face::tr("Limit to %1"), {SpeedText(LimitBytes(speed))})
                     : Face::tr("Unlimited")});
}

std::string ScheduleKindText(int type) {
  static const char* const kKinds[] = {
      FACE_NOOP("Face", "手动"),       FACE_NOOP("Face", "每隔几分钟"),
      FACE_NOOP("Face", "每隔几小时"), FACE_NOOP("Face", "每天传一次"),
      FACE_NOOP("Face", "每周传一次"), FACE_NOOP("Face", "每月传一次")};
  // A type outside 0 to 5 gives an empty string.
  return type >= 0 && type <= 5 ? Face::tr(kKinds[type]) : "";
}

// Type 0 has no next time and shows its kind instead; otherwise the next time is shown as
// month-day and hour:minute, with the year and seconds dropped.
std::string NextSendText(int type, int v1, int v2, TDateTime lastSendTime, TDateTime now) {
  if (type == 0) return ScheduleKindText(0);
  TDateTime next = ScheduleUtil::getNextBackupTime(type, v1, lastSendTime, v2, now);
  int y, mo, d, h, mi, sec, ms;
  DateTimeUtil::Decode(next, y, mo, d, h, mi, sec, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d  %02d:%02d", mo, d, h, mi);
  return buf;
}

std::vector<THintRow> ScheduleHintRows(int type, int v1, int v2) {
  // The first row always names the kind; the rows after it depend on the type.
  std::vector<THintRow> rows{{Face::tr("日程安排"), ScheduleKindText(type)}};
  auto hour = [](int h) { return std::to_string(h) + ":00"; };
  switch (type) {
    case 1:
      rows.push_back({Face::tr("间隔分钟"), std::to_string(ScheduleUtil::getMinValue(v1))});
      break;
    case 2:
      rows.push_back({Face::tr("间隔小时"), std::to_string(ScheduleUtil::getHourValue(v1))});
      break;
    case 3:
      // Hours are shown as "H:00", so 9 gives "9:00".
      rows.push_back({Face::tr("每天几点"), hour(v1)});
      break;
    case 4:
      rows.push_back({Face::tr("星期几"), ScheduleUtil::getShowWeek(v1)});
      rows.push_back({Face::tr("每天几点"), hour(v2)});
      break;
    case 5:
      // The day is shown as v1 + 1, so a v1 of 0 shows 1.
      rows.push_back({Face::tr("每月几号"), std::to_string(v1 + 1)});
      rows.push_back({Face::tr("每天几点"), hour(v2)});
      break;
    default:
      break;
  }
  return rows;
}
