// The send views' texts: the first rule that applies wins.
#include <gtest/gtest.h>

#include "send/SendStatus.h"

namespace {

TEST(SendStatusText, ItemRulesInTheirOrder) {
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
         i.Speed = 1536;
       }),
       "1.5 KB/s   45 %"},
      {item([](auto& i) {
         i.Status = "Sending";
         i.CompletedSize = 1000;
       }),
       "Sending"},
      {item([](auto& i) { i.Status = "Waiting"; }), "Waiting"},
      {item([](auto&) {}), "文件未完成 ( 45 % )"},
      {item([](auto& i) { i.CompletedSize = 2000; }), "文件未完成"},
  };
  for (const auto& row : rows) EXPECT_EQ(SendItemStatusText(row.in), row.text);
}

TEST(SendStatusText, DestinationRulesInTheirOrder) {
  auto root = [](auto change) {
    TSendRootStatusInput in;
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
  TSendSpeedInfo kb{true, 512, 0}, mb{true, 2, 1};
  EXPECT_EQ(SpeedLimitCaption(kb), "Speed ( Limited )");
  EXPECT_EQ(SpeedLimitHint(kb), "Transfer File Speed: Limit to 512 KB/s");
  EXPECT_EQ(SpeedLimitHint(mb), "Transfer File Speed: Limit to 2 MB/s");
}

}  // namespace
