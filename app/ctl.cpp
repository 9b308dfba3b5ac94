// dovecotebridge-ctl: drives the running instance of the same app-data folder.
// Exit codes: 0 success, 1 failure, 2 no running instance.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Ipc.h"
#include "platform/Platform.h"

namespace {
// Path arguments are made absolute against this client's working folder,
// since the instance has its own.
void AbsolutePaths(std::vector<std::string>& words) {
  struct TPathArg {
    const char* Command;
    const char* Sub;
    size_t Index;
  };
  static const TPathArg kPathArgs[] = {{"share", "add", 2},
                                       {"share", "remove", 2},
                                       {"receive-root", "add", 2},
                                       {"receive-root", "remove", 2}};
  for (const auto& p : kPathArgs) {
    if (words.size() <= p.Index || words[0] != p.Command || words[1] != p.Sub) continue;
    std::string& path = words[p.Index];
    if (path.empty() || path[0] == '/') continue;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  AbsolutePaths(words);
  if (words.empty() || words[0] == "-h" || words[0] == "--help") {
    std::fprintf(
        stderr,
        "usage: dovecotebridge-ctl COMMAND [ARGS]\n"
        "Talks to the running Dovecote Bridge of this user's app-data folder\n"
        "($XDG_DATA_HOME/Dovecotebridge). 'dovecotebridge-ctl help' lists the commands.\n");
    return words.empty() ? 1 : 0;
  }
  std::string appData = platform::AppDataFolder();
  std::string socketPath = platform::ControlSocketPath(appData);
  if (socketPath.empty()) {
    std::fprintf(stderr,
                 "dovecotebridge-ctl: the control socket folder in /tmp is not safe to use\n");
    return 1;
  }
  auto conn = platform::LocalConnect(socketPath);
  if (!conn) {
    std::fprintf(stderr, "dovecotebridge-ctl: no running instance for %s\n", appData.c_str());
    return 2;
  }
  nlohmann::json request = words;
  if (!conn->SendLine(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    std::fprintf(stderr, "dovecotebridge-ctl: the instance closed the connection\n");
    return 1;
  }
  std::string line;
  if (!conn->ReadLine(line, 30000, 256u << 20)) {
    std::fprintf(stderr, "dovecotebridge-ctl: no answer from the instance\n");
    return 1;
  }
  auto answer = nlohmann::json::parse(line, nullptr, false);
  if (!answer.is_object()) {
    std::fprintf(stderr, "dovecotebridge-ctl: malformed answer\n");
    return 1;
  }
  std::string out = answer.value("out", "");
  std::string err = answer.value("err", "");
  if (!out.empty()) std::printf("%s%s", out.c_str(), out.back() == '\n' ? "" : "\n");
  if (!err.empty()) std::fprintf(stderr, "%s%s", err.c_str(), err.back() == '\n' ? "" : "\n");
  int code = answer.value("code", 1);
  return code == 0 ? 0 : 1;
}
