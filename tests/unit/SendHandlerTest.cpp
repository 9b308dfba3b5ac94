// The send worker: a stop pressed while items wait in the queue ends them
// all without a connection being asked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "send/SendControl.h"
#include "send/SendHandler.h"
#include "send/SendInfo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SendHandler, AStopWithQueuedItemsEndsThemWithoutConnecting) {
  fs::path dir = fs::temp_directory_path() / ("sendstop-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  TestFiles::WriteAll(dir / "src/big.bin", std::string(48 << 20, 'x'));
  fs::create_directories(dir / "dst");
  CreateSendInfo();
  CreateFileSendHandler();
  // A local job at 1 MB/s keeps the worker busy while network items queue behind it.
  SendInfoWrite::SetSpeedLimit(true, 1, 1);
  std::string local = (dir / "dst").string(), source = (dir / "src").string();
  ASSERT_TRUE(SendRootItemUserApi::AddLocalItem(local));
  ASSERT_TRUE(SendItemUserApi::AddLocalItem(local, source));
  SendItemUserApi::SendSelectLocalItem(local, source);
  SendInfoWrite::AddNetworkRoot("PC9:/in");
  for (const char* s : {"/a", "/b", "/c"}) {
    TSendItemParams p;
    p.SourcePath = s;
    SendInfoWrite::AddNetworkItem("PC9:/in", p);
    SendItemUserApi::SendSelectNetworkItem("PC9:/in", s);
    EXPECT_TRUE(SendItemInfoReadUtil::ReadIsBackuping("PC9:/in", s));
  }
  EXPECT_TRUE(MyFileSendHandler().getIsSending());
  // The stop comes once the local copy is under way.
  auto copied = [&] {
    auto item = SendItemInfoReadUtil::ReadItem(local, source);
    return item && item->CompletedSize > 0;
  };
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !copied() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(copied());
  MyFileSendHandler().StopSend();
  ASSERT_TRUE(MyFileSendHandler().WaitIdle(10000));
  for (const char* s : {"/a", "/b", "/c"}) {
    EXPECT_FALSE(SendItemInfoReadUtil::ReadIsBackuping("PC9:/in", s)) << s;
    EXPECT_EQ(SendView::Item("PC9:/in", s).Status, "") << s;
  }
  EXPECT_EQ(MyFileSendConnectHandler().ConnectAttempts, 0);
  EXPECT_FALSE(SendItemInfoReadUtil::ReadIsCompleted(local, source));
  EXPECT_TRUE(TMyFileSendHandler::SendingPaused);
  // The interrupted file keeps a resume record at the position reached.
  auto records = SendItemInfoReadUtil::ReadContinuesList(local, source);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_GT(records[0].Position, 0);
  EXPECT_LT(records[0].Position, int64_t(48) << 20);
  FreeFileSendHandler();
  FreeSendInfo();
  SendView::Clear();
  TMyFileSendHandler::SendingPaused = false;

  // After the exit freed the worker, a late job starts none.
  MyFileSendHandler().AddScanJob({local, source, true});
  EXPECT_FALSE(MyFileSendHandler().getIsSending());
  fs::remove_all(dir);
}

}  // namespace
