// The control channel: dovecotebridge-ctl talks to the running instance over
// a Unix socket in the app-data folder. Each request is one line, a JSON array
// of words (the command and its arguments); each answer is one line, a JSON
// object {"code":…,"out":…,"err":…}.
//
// Commands register themselves in a table; a handler runs on the UI thread
// (like a window's command) unless it is marked as safe on any thread.
// Thread rules: register before the server starts; the server thread serves
// one request at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/DebugLock.h"

namespace platform {
class TLocalServer;
}

struct TControlReply {
  int Code = 0;  // 0 success, 1 failure (2 is the client's "no instance")
  std::string Out;
  std::string Err;
};

using TControlHandler = std::function<TControlReply(const std::vector<std::string>& args)>;

namespace ControlCommands {
void Register(const std::string& name, const std::string& usage, TControlHandler handler,
              bool onUiThread = true);
// Fields of "status", in registration order; each provider adds its own
// members to the object. Providers run on the UI thread.
void AddStatusProvider(std::function<void(nlohmann::ordered_json&)> provider);
TControlReply Execute(const std::vector<std::string>& words);
void Clear();  // tests
}  // namespace ControlCommands

class TControlServerThread : public TDebugThread {
 public:
  TControlServerThread();
  ~TControlServerThread() override;
  bool Listen(const std::string& socketPath);

 protected:
  void Execute() override;

 private:
  std::unique_ptr<platform::TLocalServer> server_;
};
