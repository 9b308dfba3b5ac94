/*
 * Keeps a table of named control commands and serves them over a local socket, one request at a
 * time. Register and AddStatusProvider fill the table. Execute looks a command up by its first
 * word and runs its handler either on the calling thread or on the UI thread. It turns a thrown
 * error into a reply with code 1. The server thread reads one JSON line per connection, takes its
 * string elements as words, calls Execute and writes the reply back as one JSON line.
 */
#include "core/Control.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/FaceText.h"
#include "core/Json.h"
#include "core/UiThread.h"
#include "platform/Ipc.h"

namespace ControlCommands {

namespace {
struct Command {
  std::string usage;
  TControlHandler handler;
  bool onUiThread;
};
struct Table {
  std::map<std::string, Command> commands;
  std::vector<std::function<void(nlohmann::ordered_json&)>> status;
};
// The table is built on first use, whoever calls first, so registrations and lookups always see
// the same instance.
Table& Tbl() {
  static Table t;
  return t;
}

TControlReply Usage() {
  TControlReply r;
  r.Code = 1;
  r.Err = "usage: dovecotebridge-ctl COMMAND [ARGS]\ncommands:\n";
  // std::map iterates in name order, so the usage lines come out sorted whatever the order of
  // registration.
  for (const auto& [name, c] : Tbl().commands) r.Err += "  " + c.usage + "\n";
  return r;
}

void RegisterStatus() {
  // The status command is registered lazily, on the first provider only; later providers are just
  // appended and run in the order they were added.
  if (Tbl().commands.count("status")) return;
  Register("status", "status", [](const std::vector<std::string>&) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto& provider : Tbl().status) provider(j);
    // Stored texts came from peers: the writer must not fail on any of them.
    return TControlReply{0, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), ""};
  });
}
}  // namespace

void Register(const std::string& name, const std::string& usage, TControlHandler handler,
              bool onUiThread) {
  // Registering a name that already exists replaces the earlier command.
  Tbl().commands[name] = {usage, std::move(handler), onUiThread};
}

void AddStatusProvider(std::function<void(nlohmann::ordered_json&)> provider) {
  RegisterStatus();
  Tbl().status.push_back(std::move(provider));
}

namespace {
// A command that fails answers with its error; the control thread lives on.
// Replies are read by scripts: their texts stay in the source language
// whatever the windows speak, except what the window commands draw.
TControlReply Guarded(const TControlHandler& handler, const std::vector<std::string>& args,
                      bool sourceTexts) {
  Face::TSourceTexts keep(sourceTexts);
  try {
    return handler(args);
  } catch (const std::exception& e) {
    return {1, "", std::string("the command failed: ") + e.what()};
  }
}
}  // namespace

TControlReply Execute(const std::vector<std::string>& words) {
  if (words.empty()) return Usage();
  if (words[0] == "help") {
    TControlReply r = Usage();
    // help is not a failure: the usage text moves from Err to Out and the code becomes 0.
    return {0, r.Err, ""};
  }
  auto it = Tbl().commands.find(words[0]);
  if (it == Tbl().commands.end()) {
    TControlReply r = Usage();
    r.Err = "unknown command: " + words[0] + "\n" + r.Err;
    return r;
  }
  std::vector<std::string> args(words.begin() + 1, words.end());
  const Command& c = it->second;
  // Only the window command keeps the texts the windows speak; every other reply is built with
  // source texts.
  const bool sourceTexts = words[0] != "window";
  if (!c.onUiThread) return Guarded(c.handler, args, sourceTexts);
  // The handler may still run after the wait gave up: it writes into a reply
  // it shares, never into this frame.
  struct TShared {
    std::mutex lock;
    // This reply stays in place when the handler has not written its own by the time RunOnUiThread
    // returns.
    TControlReply reply{1, "", "the program did not answer in time"};
  };
  auto shared = std::make_shared<TShared>();
  TControlHandler handler = c.handler;
  RunOnUiThread(
      [shared, handler, args, sourceTexts] {
        TControlReply r = Guarded(handler, args, sourceTexts);
        std::lock_guard g(shared->lock);
        shared->reply = std::move(r);
      },
      10000);
  // The lock orders this read against a handler that finishes late on the UI thread.
  std::lock_guard g(shared->lock);
  return shared->reply;
}

void Clear() {
  Tbl() = Table();
}

}  // namespace ControlCommands

TControlServerThread::TControlServerThread()
    : TDebugThread("TControlServerThread"), server_(std::make_unique<platform::TLocalServer>()) {}

TControlServerThread::~TControlServerThread() {
  // The thread is stopped and joined before the server closes, because Execute uses server_ until
  // it returns, and the base destructor would run only after server_ is gone.
  StopAndWait();
  server_->Close();
}

bool TControlServerThread::Listen(const std::string& socketPath) {
  return server_->Listen(socketPath);
}

void TControlServerThread::Execute() {
  while (!Terminated()) {
    // The 200 accept timeout lets the loop check Terminated between connections.
    auto conn = server_->Accept(200);
    if (!conn) continue;
    std::string line;
    // A client that sends no line in time gets no answer, and its connection is dropped.
    if (!conn->ReadLine(line, 5000)) continue;
    TControlReply reply;
    try {
      std::vector<std::string> words;
      auto j = JsonUtil::Parse(line);
      if (j.is_array()) {
        // Elements that are not strings are skipped, so ["status", 1] runs status with no
        // arguments.
        for (auto& w : j)
          if (w.is_string()) words.push_back(w.get<std::string>());
        DebugLock.Debug("Control", words.empty() ? "" : words[0]);
        reply = ControlCommands::Execute(words);
      } else {
        reply = {1, "", "malformed request"};
      }
    } catch (const std::exception& e) {
      reply = {1, "", std::string("the request failed: ") + e.what()};
    }
    nlohmann::json answer = {{"code", reply.Code}, {"out", reply.Out}, {"err", reply.Err}};
    conn->SendLine(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}
