// The thread tracker's report and the error reports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "core/DebugLock.h"
#include "core/WebDebug.h"
#include "platform/Platform.h"

namespace {

// A thread that posts its messages through DebugLock.Debug on its own thread, signals done, and
// then blocks so its tracker entry stays readable while the test inspects the report.
class TTrackedThread : public TDebugThread {
 public:
  explicit TTrackedThread(std::vector<std::string> msgs)
      : TDebugThread("TTrackedThread"), msgs_(std::move(msgs)) {}
  // StopAndWait releases a thread still parked in WaitForWake, so destruction does not leave
  // Execute running.
  ~TTrackedThread() override { StopAndWait(); }
  std::promise<void> done;

 protected:
  // The messages are posted from inside the thread, so they land on this thread's own entry.
  void Execute() override {
    for (const auto& m : msgs_) DebugLock.Debug(m);
    done.set_value();
    // The thread blocks here instead of returning, which keeps it alive after done while the test
    // reads the report.
    WaitForWake();
  }

 private:
  std::vector<std::string> msgs_;
};

// Returns the report block that starts with "ThreadId: <id>\r\n", up to and including the blank
// line that ends it (hence the +4 for "\r\n\r\n"). Returns an empty string when no such thread is
// listed.
std::string EntryOf(const std::string& report, uint32_t id) {
  auto pos = report.find("ThreadId: " + std::to_string(id) + "\r\n");
  if (pos == std::string::npos) return "";
  auto end = report.find("\r\n\r\n", pos);
  return report.substr(pos, end - pos + 4);
}

// With messages "a" then "b", the entry shows the earlier one as Msg and the later one as LastMsg.
TEST(DebugLockTest, ReportShowsTheLastTwoMessages) {
  TTrackedThread t({"a", "b"});
  t.Start();
  // Waiting on done ensures both messages are posted before the report is read.
  t.done.get_future().wait();
  std::string report = DebugLock.TrackDebug();
  // Calling rfind with position 0 is a prefix test: the report must begin with its header and a
  // blank line.
  EXPECT_EQ(report.rfind("--TDebugLock.TrackDebug--\r\n\r\n", 0), 0u);
  std::string entry = EntryOf(report, t.ThreadId());
  EXPECT_NE(entry.find("ThreadName: TTrackedThread\r\nMsg: a\r\nLastMsg: b\r\nLastTick: "),
            std::string::npos)
      << entry;
  EXPECT_EQ(entry.substr(entry.size() - 4), "\r\n\r\n");
}

TEST(DebugLockTest, EntryLivesFromConstructionToDestruction) {
  uint32_t id;
  {
    // Registration happens in the constructor, not in Start, so an unstarted thread already has an
    // entry and a nonzero ID.
    TTrackedThread t({});  // never started: still registered, with its OS thread ID
    id = t.ThreadId();
    EXPECT_NE(id, 0u);
    EXPECT_NE(EntryOf(DebugLock.TrackDebug(), id), "");
  }
  // Once the destructor has run, the thread's entry is gone from the report.
  EXPECT_EQ(EntryOf(DebugLock.TrackDebug(), id), "");
}

// A Debug call from a thread with no entry must leave every entry's messages as they were. Entry 0
// makes sure the list holds at least one entry to compare, and it is removed at the end so later
// tests do not see it.
TEST(DebugLockTest, UnregisteredThreadChangesNothing) {
  DebugLock.AddDebug(0, "Other");  // an entry the message must not reach
  auto messages = [] {
    std::vector<std::string> all;
    for (const auto& item : DebugLock.Items()) all.push_back(item.Msg + "|" + item.MsgLast);
    return all;
  };
  auto before = messages();
  DebugLock.Debug("from the test thread");
  EXPECT_EQ(messages(), before);
  DebugLock.RemoveDebug(0);
}

TEST(DebugLockTest, DebugFileUsesTheFileName) {
  TTrackedThread t({});
  DebugLock.AddDebug(0, "");  // keeps the list non-trivial; ID 0 is never a real thread
  // A separate thread registers itself as "Probe" under its own ID. DebugFile keeps only the file
  // name of "report.txt". The path ending in "/" has no file name after the last separator and is
  // kept whole.
  std::thread([&] {
    DebugLock.AddDebug(platform::CurrentThreadId(), "Probe");
    DebugLock.DebugFile("Copy", "/home/u/docs/report.txt");
    DebugLock.DebugFile("Copy", "/home/u/docs/");
    std::string entry = EntryOf(DebugLock.TrackDebug(), platform::CurrentThreadId());
    EXPECT_NE(entry.find("Msg: Copy: report.txt\r\nLastMsg: Copy: /home/u/docs/\r\n"),
              std::string::npos)
        << entry;
    // The entry is removed on the same thread, before the thread ends.
    DebugLock.RemoveDebug(platform::CurrentThreadId());
  }).join();
  DebugLock.RemoveDebug(0);
}

// MyWebDebug's sender and base URL are global, so each test resets them to keep them from reaching
// the next test.
class WebDebugTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MyWebDebug::SetSender(nullptr);
    MyWebDebug::SetBaseUrl("");
  }
};

TEST_F(WebDebugTest, NoAddressNoRequest) {
  int calls = 0;
  // The sender only counts calls. With an empty base URL, AddItem never reaches it.
  MyWebDebug::SetSender([&](auto&, auto&) { return ++calls, true; });
  MyWebDebug::SetBaseUrl("");
  MyWebDebug::AddItem("Xml Read", "boom");
  EXPECT_EQ(calls, 0);
}

TEST_F(WebDebugTest, GuardedStepReportsItsLabelAndCarriesOn) {
  std::string url;
  platform::FormFields fields;
  MyWebDebug::SetSender([&](const std::string& u, const platform::FormFields& f) {
    url = u;
    fields = f;
    return true;
  });
  MyWebDebug::SetBaseUrl("http://web.example/");
  MyWebDebug::SetIdentity([] { return std::string("AB12CD34"); },
                          [] { return std::string("desk"); });
  // GuardedStep returns false when the step throws, and reports its label together with the
  // exception's message. A step that does not throw gives true.
  EXPECT_FALSE(GuardedStep("Xml Read", [] { throw std::runtime_error("bad file"); }));
  EXPECT_TRUE(GuardedStep("Xml Read", [] {}));
  // The request goes to the base URL followed by "register/ErrorLogAdd.aspx", and its fields come
  // from the identity callbacks.
  EXPECT_EQ(url, "http://web.example/register/ErrorLogAdd.aspx");
  EXPECT_EQ(fields, (platform::FormFields{{"PcID", "AB12CD34"},
                                          {"PcName", "desk"},
                                          {"ErrorType", "Xml Read"},
                                          {"ErrorStr", "bad file"}}));
}

// A real form POST to a loopback listener.
TEST_F(WebDebugTest, PostsAUrlEncodedForm) {
  // The socket is bound to loopback with port 0, so the system picks a free port, which
  // getsockname then reads back.
  int srv = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(srv, reinterpret_cast<sockaddr*>(&addr), &len);
  ::listen(srv, 1);
  // The listener reads until "ErrorStr=", the last field, has arrived or the peer stops sending.
  // It then answers with a minimal HTTP/1.0 200 so the sender's request can finish.
  auto received = std::async(std::launch::async, [srv] {
    int c = ::accept(srv, nullptr, nullptr);
    std::string data;
    char buf[4096];
    while (data.find("ErrorStr=") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, n);
    }
    // Using sizeof minus 1 leaves out the array's terminating NUL.
    const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
    ::send(c, reply, sizeof reply - 1, 0);
    ::close(c);
    return data;
  });
  MyWebDebug::SetBaseUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
  MyWebDebug::SetIdentity([] { return std::string("ID"); }, [] { return std::string("pc 1"); });
  MyWebDebug::AddItem("Run Network", "a&b=c");
  std::string request = received.get();
  ::close(srv);
  EXPECT_EQ(request.rfind("POST /register/ErrorLogAdd.aspx ", 0), 0u) << request;
  EXPECT_NE(request.find("application/x-www-form-urlencoded"), std::string::npos);
  // The body is form-encoded with the fields in a fixed order. The space becomes %20, "&" becomes
  // %26 and "=" becomes %3D, so "a&b=c" stays a single value.
  EXPECT_NE(request.find("PcID=ID&PcName=pc%201&ErrorType=Run%20Network&ErrorStr=a%26b%3Dc"),
            std::string::npos)
      << request;
}

}  // namespace
