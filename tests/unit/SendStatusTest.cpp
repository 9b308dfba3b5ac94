// The send views' texts: the first rule that applies wins.
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "send/SendStatus.h"

namespace {

// Each row also sets the conditions of rules further down the list, so a row passes only if its
// own rule is checked before theirs. For example, the first row is completed, cancelled, busy and
// missing all at once, and must still read as completed.
TEST(SendStatusText, ItemRulesInTheirOrder) {
  // The base item is 1000 bytes with 450 done, so any percentage shown is 450 * 100 / 1000 = 45.
  // Each row's lambda changes only the fields of the rule it tests.
  auto item = [](auto change) {
    TSendItemStatusInput in;
    in.ItemSize = 1000;
    in.CompletedSize = 450;
    change(in);
    return in;
  };
  struct Row {
    TSendItemStatusInput in;
    const char* text;
  } rows[] = {
      {item([](auto& i) {
         i.IsCompleted = i.IsReceiveCancel = i.IsDesBusy = true;
         i.IsExist = false;
       }),
       "文件完成"},
      {item([](auto& i) { i.IsReceiveCancel = i.IsDesBusy = true; }), "Receive Cancel"},
      {item([](auto& i) {
         i.IsDesBusy = true;
         i.IsExist = false;
       }),
       "Destination Busy"},
      {item([](auto& i) {
         i.IsExist = false;
         i.Status = "Sending";
       }),
       "Not Exist"},
      {item([](auto& i) { i.Status = "Analyzing"; }), "Analyzing"},
      {item([](auto& i) {
         i.Status = "Analyzing";
         i.ScannedCount = 1234;
       }),
       "Analyzing 1,234 Files"},
      {item([](auto& i) { i.Status = "Sending"; }), "Sending   45 %"},
      {item([](auto& i) {
         i.Status = "Sending";
         // 1536 bytes per second shows as 1536 / 1024 = 1.5 KB/s. The speed takes the place of the
         // word "Sending", and the percentage stays.
         i.Speed = 1536;
       }),
       "1.5 KB/s   45 %"},
      {item([](auto& i) {
         i.Status = "Sending";
         // Once the completed size reaches the item size, the percentage is dropped and only the
         // status word remains.
         i.CompletedSize = 1000;
       }),
       "Sending"},
      {item([](auto& i) { i.Status = "Waiting"; }), "Waiting"},
      {item([](auto&) {}), "文件未完成 ( 45 % )"},
      {item([](auto& i) { i.CompletedSize = 2000; }), "文件未完成"},
  };
  // The last two rows have no status. The percentage shows only while the completed size is below
  // the item size: 2000 of 1000 gives the bare text.
  for (const auto& row : rows) EXPECT_EQ(SendItemStatusText(row.in), row.text);
}

TEST(SendStatusText, DestinationRulesInTheirOrder) {
  auto root = [](auto change) {
    TSendRootStatusInput in;
    // A connected root with 2048 bytes free gives the available-space text "2 KB". So every row
    // that changes no flag falls through to it.
    in.IsConnected = true;
    in.AvailableSpace = 2048;
    change(in);
    return in;
  };
  struct Row {
    TSendRootStatusInput in;
    const char* text;
  } rows[] = {
      {root([](auto& r) {
         // Not existing wins over not writable, offline and lack of space.
         r.IsExist = r.IsWrite = r.IsOnline = false;
         r.IsLackSpace = true;
       }),
       "Not Exist"},
      {root([](auto& r) { r.IsWrite = r.IsOnline = false; }), "不能写入"},
      {root([](auto& r) {
         r.IsLackSpace = true;
         r.IsOnline = false;
       }),
       "Space Insufficient"},
      {root([](auto& r) { r.IsOnline = false; }), "离线"},
      {root([](auto&) {}), "2 KB 可用"},
      {root([](auto& r) { r.AvailableSpace = -1; }), "Cannot Connect"},
      {root([](auto& r) { r.IsConnected = false; }), "Cannot Connect"},
  };
  for (const auto& row : rows) EXPECT_EQ(SendRootStatusText(row.in), row.text);
}

TEST(SendStatusText, SpeedLimitButton) {
  TSendSpeedInfo off;
  EXPECT_EQ(SpeedLimitCaption(off), "Speed");
  EXPECT_EQ(SpeedLimitHint(off), "Transfer File Speed: Unlimited");
  // The third field picks the unit: 0 shows KB/s and 1 shows MB/s. A default-constructed info
  // reads as unlimited.
  TSendSpeedInfo kb{true, 512, 0}, mb{true, 2, 1};
  EXPECT_EQ(SpeedLimitCaption(kb), "Speed ( Limited )");
  EXPECT_EQ(SpeedLimitHint(kb), "Transfer File Speed: Limit to 512 KB/s");
  EXPECT_EQ(SpeedLimitHint(mb), "Transfer File Speed: Limit to 2 MB/s");
}

TEST(SendStatusText, ScheduleCellsAndHintRows) {
  using DateTimeUtil::Encode;
  TDateTime now = Encode(2026, 3, 11, 12);  // a Wednesday
  // The type runs from 0 (manual) through interval minutes, interval hours, daily, weekly and
  // monthly. v1 is not shown as itself: 1 shows as 5 minutes, 6 as 12 hours, 0 as Sunday and 30 as
  // day 31. v2 is the hour for weekly and monthly.
  struct Row {
    int type, v1, v2;
    TDateTime last;
    const char* next;
    std::vector<std::string> hint;
  } rows[] = {
      {0, 0, 0, TDateTime(0), "手动", {"日程安排=手动"}},
      {1, 1, 0, Encode(2026, 3, 11, 12), "03-11  12:05", {"日程安排=每隔几分钟", "间隔分钟=5"}},
      {2, 6, 0, Encode(2026, 3, 11, 1), "03-11  13:00", {"日程安排=每隔几小时", "间隔小时=12"}},
      // Daily at 9, completed at 10 today: tomorrow at 09:00.
      {3, 9, 0, Encode(2026, 3, 11, 10), "03-12  09:00", {"日程安排=每天传一次", "每天几点=9:00"}},
      {4,
       0,
       20,
       TDateTime(0),
       "03-15  20:00",
       {"日程安排=每周传一次", "星期几=Sunday", "每天几点=20:00"}},
      {5,
       30,
       6,
       Encode(2026, 3, 31, 6),
       "04-30  06:00",
       {"日程安排=每月传一次", "每月几号=31", "每天几点=6:00"}},
  };
  for (const auto& r : rows) {
    // The next send is counted from the last completion. At noon plus 5 minutes it gives 12:05. At
    // 01:00 plus 12 hours it gives 13:00. With no last time, a weekly Sunday schedule gives the
    // coming Sunday. Day 31 in a month without one falls on that month's last day.
    EXPECT_EQ(NextSendText(r.type, r.v1, r.v2, r.last, now), r.next) << r.type;
    std::vector<std::string> hint;
    for (const auto& h : ScheduleHintRows(r.type, r.v1, r.v2))
      hint.push_back(h.Label + "=" + h.Value);
    EXPECT_EQ(hint, r.hint) << r.type;
  }
}

}  // namespace
