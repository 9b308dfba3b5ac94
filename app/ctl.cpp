// dovecotebridge-ctl: drives the running instance of the same app-data folder.
// Exit codes: 0 success, 1 failure, 2 no running instance.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Ipc.h"
#include "platform/Platform.h"

namespace {

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// Path arguments are made absolute against this client's working folder,
// since the instance has its own.
void AbsolutePaths(std::vector<std::string>& words) {
  if (words.size() < 3) return;
  const std::string& cmd = words[0];
  const std::string& sub = words[1];
  if ((cmd == "share" || cmd == "receive-root") && (sub == "add" || sub == "remove")) {
    words[2] = Absolute(words[2]);
  } else if (cmd == "send" && sub == "add") {
    // A local destination folder (a network one has the form PCID:FOLDER), then the sources.
    if (words[2].find(':') == std::string::npos) words[2] = Absolute(words[2]);
    for (size_t i = 3; i < words.size(); ++i) {
      if (words[i] == "--include" || words[i] == "--exclude") {
        ++i;
      } else {
        words[i] = Absolute(words[i]);
      }
    }
  } else if (cmd == "send" && (sub == "start" || sub == "remove" || sub == "wait" ||
                               sub == "item" || sub == "schedule")) {
    if (words[2].find(':') == std::string::npos) words[2] = Absolute(words[2]);
    if (words.size() > 3 && words[3].rfind("--", 0) != 0) words[3] = Absolute(words[3]);
  }
}

// One request: the exit code, with the answer's texts.
int Call(const std::vector<std::string>& words, std::string& out, std::string& err) {
  std::string appData = platform::AppDataFolder();
  std::string socketPath = platform::ControlSocketPath(appData);
  if (socketPath.empty()) {
    err = "dovecotebridge-ctl: the control socket folder in /tmp is not safe to use";
    return 1;
  }
  auto conn = platform::LocalConnect(socketPath);
  if (!conn) {
    err = "dovecotebridge-ctl: no running instance for " + appData;
    return 2;
  }
  nlohmann::json request = words;
  if (!conn->SendLine(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    err = "dovecotebridge-ctl: the instance closed the connection";
    return 1;
  }
  std::string line;
  if (!conn->ReadLine(line, 30000, 256u << 20)) {
    err = "dovecotebridge-ctl: no answer from the instance";
    return 1;
  }
  auto answer = nlohmann::json::parse(line, nullptr, false);
  if (!answer.is_object()) {
    err = "dovecotebridge-ctl: malformed answer";
    return 1;
  }
  out = answer.value("out", "");
  err = answer.value("err", "");
  return answer.value("code", 1) == 0 ? 0 : 1;
}

void Print(FILE* f, const std::string& text) {
  if (!text.empty()) std::fprintf(f, "%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
}

// "send wait DEST SOURCE [--timeout S]": a progress line per second until the
// item completes (0) or fails (1).
int SendWait(const std::vector<std::string>& words) {
  if (words.size() != 4 && !(words.size() == 6 && words[4] == "--timeout")) {
    std::fprintf(stderr, "usage: dovecotebridge-ctl send wait DEST SOURCE [--timeout S]\n");
    return 1;
  }
  int timeout = words.size() == 6 ? std::atoi(words[5].c_str()) : 3600;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool seenSending = false;
  for (;;) {
    std::string out, err;
    int code = Call({"send", "item", words[2], words[3]}, out, err);
    if (code != 0) {
      Print(stderr, err);
      return code;
    }
    auto j = nlohmann::json::parse(out, nullptr, false);
    if (!j.is_object()) return 1;
    bool sending = j.value("IsSending", false), completed = j.value("IsCompleted", false);
    std::printf("%3d %%  %s  %d files  %s\n", j.value("Percentage", 0),
                (std::to_string(j.value("Speed", int64_t(0)) / 1024) + " KB/s").c_str(),
                j.value("FileCount", -1), j.value("StatusText", std::string()).c_str());
    std::fflush(stdout);
    if (completed && !sending) return 0;
    seenSending = seenSending || sending;
    bool failed = j.value("IsLostConn", false) || j.value("IsDesBusy", false) ||
                  j.value("IsReceiveCancel", false) || !j.value("IsExist", true);
    if (!sending && !completed && (failed || seenSending)) {
      std::fprintf(stderr, "the send did not complete: %s\n",
                   j.value("StatusText", std::string()).c_str());
      return 1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "timed out\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "-h" || words[0] == "--help") {
    std::fprintf(
        stderr,
        "usage: dovecotebridge-ctl COMMAND [ARGS]\n"
        "Talks to the running Dovecote Bridge of this user's app-data folder\n"
        "($XDG_DATA_HOME/Dovecotebridge). 'dovecotebridge-ctl help' lists the commands.\n");
    return words.empty() ? 1 : 0;
  }
  AbsolutePaths(words);
  if (words.size() >= 2 && words[0] == "send" && words[1] == "wait") return SendWait(words);
  std::string out, err;
  int code = Call(words, out, err);
  Print(stdout, out);
  Print(stderr, err);
  return code;
}
