// dovecotebridge-ctl: drives the running instance of the same app-data folder.
// Exit codes: 0 success, 1 failure, 2 no running instance.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "CtlDocs.h"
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
  } else if (cmd == "download" && sub == "add" && words.size() >= 5) {
    words[4] = Absolute(words[4]);  // OWNER SHAREPATH SAVEPATH: the owner's path stays as it is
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

// Bytes per second as the windows write them: "512 B/s", "15.6 MB/s".
std::string RateText(double bytesPerSecond) {
  const char* units[] = {"B/s", "KB/s", "MB/s", "GB/s"};
  int u = 0;
  while (bytesPerSecond >= 1024 && u < 3) {
    bytesPerSecond /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, u == 0 || bytesPerSecond >= 100 ? "%.0f %s" : "%.3g %s",
                bytesPerSecond, units[u]);
  return buf;
}

// An item's status in the window language: the stored text is the Chinese
// face's for the words that have one; the English face says them in English.
std::string StatusInLanguage(const nlohmann::json& j, const std::string& language) {
  std::string text = j.value("StatusText", std::string());
  if (language != "en") return text;
  std::string code = j.value("StatusCode", std::string());
  if (code == "Completed") return "Completed";
  if (code == "OwnerOffline") return "Owner Offline";
  if (code == "Incomplete") {
    int percent = j.value("Percentage", 0);
    return percent < 100 ? "Incomplete ( " + std::to_string(percent) + " % )" : "Incomplete";
  }
  return text;
}

// "send wait" and "download wait": a progress line per second from the
// item's JSON until it completes (0), or its run ends without completing it,
// or it is marked failed (1). running: the member that says a run is on;
// failed: whether the item is marked failed. The lines speak the window
// language; the last one gives the average speed over the wait.
int WaitItem(const std::vector<std::string>& words, const std::vector<std::string>& request,
             const char* usage, const char* running,
             const std::function<bool(const nlohmann::json&)>& failed) {
  if (words.size() != 4 && !(words.size() == 6 && words[4] == "--timeout")) {
    std::fprintf(stderr, "usage: dovecotebridge-ctl %s\n", usage);
    return 1;
  }
  int timeout = words.size() == 6 ? std::atoi(words[5].c_str()) : 3600;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool seenRunning = false;
  std::optional<std::chrono::steady_clock::time_point> printed;
  std::string language = "zh";
  {
    std::string out, err;
    if (Call({"status"}, out, err) == 0) {
      auto status = nlohmann::json::parse(out, nullptr, false);
      if (status.is_object()) language = status.value("Language", language);
    }
  }
  const auto started = std::chrono::steady_clock::now();
  std::optional<int64_t> firstCompleted;
  for (;;) {
    std::string out, err;
    int code = Call(request, out, err);
    if (code != 0) {
      Print(stderr, err);
      return code;
    }
    auto j = nlohmann::json::parse(out, nullptr, false);
    if (!j.is_object()) return 1;
    bool on = j.value(running, false), completed = j.value("IsCompleted", false);
    seenRunning = seenRunning || on;
    bool done = completed && !on;
    bool ended = !on && !completed && (failed(j) || seenRunning);
    auto now = std::chrono::steady_clock::now();
    int64_t completedBytes = j.value("CompletedSize", int64_t(0));
    if (!firstCompleted) firstCompleted = completedBytes;
    if (done || ended || !printed || now - *printed >= std::chrono::seconds(1)) {
      printed = now;
      // The speed of the moment while it runs; at the end, what the wait saw
      // move over its whole time (the item's own speed is 0 by then).
      double seconds = std::chrono::duration<double>(now - started).count();
      std::string speed =
          done || ended
              ? RateText(seconds > 0
                             ? double(std::max<int64_t>(0, completedBytes - *firstCompleted)) /
                                   seconds
                             : 0) +
                    " average"
              : RateText(double(j.value("Speed", int64_t(0))));
      std::printf("%3d %%  %s  %d files  %s\n", j.value("Percentage", 0), speed.c_str(),
                  j.value("FileCount", -1), StatusInLanguage(j, language).c_str());
      std::fflush(stdout);
    }
    if (done) return 0;
    if (ended) {
      std::fprintf(stderr, "it did not complete: %s\n", StatusInLanguage(j, language).c_str());
      return 1;
    }
    if (now >= deadline) {
      std::fprintf(stderr, "timed out\n");
      return 1;
    }
    // A line a second, but the end is seen within a hundredth: a
    // script waiting on a short transfer goes on at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int SendWait(const std::vector<std::string>& words) {
  if (words.size() < 4)
    return WaitItem(words, {}, "send wait DEST SOURCE [--timeout S]", "", nullptr);
  return WaitItem(words, {"send", "item", words[2], words[3]},
                  "send wait DEST SOURCE [--timeout S]", "IsSending", [](const nlohmann::json& j) {
                    return j.value("IsLostConn", false) || j.value("IsDesBusy", false) ||
                           j.value("IsReceiveCancel", false) || !j.value("IsExist", true);
                  });
}

int DownloadWait(const std::vector<std::string>& words) {
  const char* usage = "download wait OWNER SHAREPATH [--timeout S]";
  if (words.size() < 4) return WaitItem(words, {}, usage, "", nullptr);
  return WaitItem(words, {"download", "item", words[2], words[3]}, usage, "IsDownloading",
                  [](const nlohmann::json&) { return false; });
}

// Why a request to a share owner ended without a result.
void PrintOwnerStatus(const std::string& status) {
  std::fprintf(stderr, "%s\n",
               status == "NotExit"   ? "the path is not shared by the owner"
               : status == "Offline" ? "the owner is offline"
                                     : status.c_str());
}

// A session of listing or search results, read until it ends; each batch
// goes to onRows. The exit code, and the session's status on failure.
int ReadSession(const std::vector<std::string>& start,
                const std::function<void(const nlohmann::json&)>& onRow, int timeoutSeconds) {
  std::string out, err;
  int code = Call(start, out, err);
  if (code != 0) {
    Print(stderr, err);
    return code;
  }
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (!j.is_object() || !j.contains("Session")) return 1;
  std::string session = std::to_string(j.value("Session", 0));
  size_t from = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    code = Call({"share-read", "results", session, std::to_string(from)}, out, err);
    if (code != 0) {
      Print(stderr, err);
      return code;
    }
    auto r = nlohmann::json::parse(out, nullptr, false);
    if (!r.is_object()) return 1;
    for (const auto& row : r.value("Results", nlohmann::json::array())) {
      onRow(row);
      ++from;
    }
    if (r.value("Done", false) && r.value("Results", nlohmann::json::array()).empty()) {
      std::string status = r.value("Status", std::string());
      if (status.empty()) return 0;
      PrintOwnerStatus(status);
      return 1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "timed out\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// "share browse OWNER PATH": the folders and files one level below PATH.
int ShareBrowse(const std::vector<std::string>& words) {
  if (words.size() != 4) {
    std::fprintf(stderr, "usage: dovecotebridge-ctl share browse OWNER PATH\n");
    return 1;
  }
  nlohmann::json folders = nlohmann::json::array(), files = nlohmann::json::array();
  int code = ReadSession(
      {"share-read", "browse", words[2], words[3]},
      [&](const nlohmann::json& row) {
        (row.value("IsFile", false) ? files : folders).push_back(row);
      },
      120);
  if (code != 0) return code;
  nlohmann::ordered_json j{{"Folders", folders}, {"Files", files}};  // folders first
  std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}

// "share search OWNER PATH NAME": one JSON line per result as it arrives.
int ShareSearch(const std::vector<std::string>& words) {
  if (words.size() != 5) {
    std::fprintf(stderr, "usage: dovecotebridge-ctl share search OWNER PATH NAME\n");
    return 1;
  }
  return ReadSession(
      {"share-read", "search", words[2], words[3], words[4]},
      [](const nlohmann::json& row) {
        std::printf("%s\n",
                    row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        std::fflush(stdout);
      },
      600);
}

// "share preview OWNER PATH [--size WxH] [--out FILE]": the preview's kind
// and texts as JSON; its picture, text or icon to FILE.
int SharePreview(const std::vector<std::string>& words) {
  const char* usage =
      "usage: dovecotebridge-ctl share preview OWNER PATH [--size WxH] [--out FILE]\n";
  if (words.size() < 4) {
    std::fprintf(stderr, "%s", usage);
    return 1;
  }
  std::string width = "400", height = "400", outFile;
  for (size_t i = 4; i < words.size(); i += 2) {
    if (i + 1 >= words.size()) {
      std::fprintf(stderr, "%s", usage);
      return 1;
    }
    if (words[i] == "--size") {
      size_t x = words[i + 1].find('x');
      if (x == std::string::npos) {
        std::fprintf(stderr, "the size is WIDTHxHEIGHT, e.g. 400x300\n");
        return 1;
      }
      width = words[i + 1].substr(0, x);
      height = words[i + 1].substr(x + 1);
    } else if (words[i] == "--out") {
      outFile = Absolute(words[i + 1]);
    } else {
      std::fprintf(stderr, "%s", usage);
      return 1;
    }
  }
  std::string out, err;
  int code = Call({"share-read", "preview", words[2], words[3], width, height}, out, err);
  if (code != 0) {
    Print(stderr, err);
    return code;
  }
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (!j.is_object() || !j.contains("Preview")) return 1;
  std::vector<std::string> read{"share-read", "preview-result",
                                std::to_string(j.value("Preview", 0))};
  if (!outFile.empty()) read.push_back(outFile);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  for (;;) {
    code = Call(read, out, err);
    if (code != 0) {
      Print(stderr, err);
      return code;
    }
    auto r = nlohmann::json::parse(out, nullptr, false);
    if (!r.is_object()) return 1;
    if (r.value("Done", false)) {
      std::string status = r.value("Status", std::string());
      if (!status.empty()) {
        PrintOwnerStatus(status);
        return 1;
      }
      r.erase("Done");
      r.erase("Status");
      std::printf("%s\n", r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
      return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "timed out\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// "download add" without --file or --folder: the owner's listing of the
// parent folder (or its share list) says which the path is.
void AddKind(std::vector<std::string>& words) {
  if (words.size() < 5) return;
  for (size_t i = 5; i < words.size(); ++i)
    if (words[i] == "--file" || words[i] == "--folder") return;
  const std::string& owner = words[2];
  const std::string& path = words[3];
  std::string out, err;
  if (Call({"share", "tree"}, out, err) == 0) {
    auto tree = nlohmann::json::parse(out, nullptr, false);
    if (tree.is_object())
      for (const auto& root : tree.value("Roots", nlohmann::json::array())) {
        if (root.value("ID", "") != owner && root.value("Name", "") != owner) continue;
        for (const auto& share : root.value("Shares", nlohmann::json::array()))
          if (share.value("Path", "") == path) {
            words.push_back(share.value("IsFile", false) ? "--file" : "--folder");
            return;
          }
      }
  }
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return;
  std::string parent = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
  std::string kind;
  ReadSession(
      {"share-read", "browse", owner, parent},
      [&](const nlohmann::json& row) {
        if (row.value("Path", "") == path)
          kind = row.value("IsFile", false) ? "--file" : "--folder";
      },
      120);
  if (!kind.empty()) words.push_back(kind);
}

}  // namespace

// "set-mode group NAME" and "group signup NAME EMAIL", each optionally with
// "--password-file FILE": the password comes from the file or the first
// line of standard input, so it never shows in a process list or a shell
// history; it goes to the instance as the last argument.
bool ReadPassword(std::vector<std::string>& words, size_t fixed) {
  std::string password;
  if (words.size() == fixed + 2 && words[fixed] == "--password-file") {
    std::ifstream in(words[fixed + 1]);
    if (!in || !std::getline(in, password)) {
      std::fprintf(stderr, "dovecotebridge-ctl: cannot read the password file %s\n",
                   words[fixed + 1].c_str());
      return false;
    }
  } else if (words.size() == fixed) {
    if (!std::getline(std::cin, password)) password.clear();
  } else {
    std::fprintf(stderr, "usage: %s ... [--password-file FILE] (the password on stdin)\n",
                 words[0].c_str());
    return false;
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  words.resize(fixed);
  words.push_back(password);
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "-h" || words[0] == "--help" || words[0] == "help") {
    // The list works without a running instance.
    std::fputs(CtlDocs::HelpText().c_str(), words.empty() ? stderr : stdout);
    return words.empty() ? 1 : 0;
  }
  if (words.size() == 1 && words[0] == "--man") {
    std::fputs(CtlDocs::ManPage().c_str(), stdout);
    return 0;
  }
  if (words.size() == 1 && words[0] == "--bash-completion") {
    std::fputs(CtlDocs::BashCompletion().c_str(), stdout);
    return 0;
  }
  // Paths travel as JSON text: a name that is not UTF-8 cannot be named
  // exactly, and a replaced character could name another file.
  for (size_t i = 0; i < words.size(); ++i) {
    try {
      (void)nlohmann::json(words[i]).dump();
    } catch (const nlohmann::json::type_error&) {
      std::fprintf(stderr, "dovecotebridge-ctl: argument %zu is not valid UTF-8\n", i + 1);
      return 1;
    }
  }
  AbsolutePaths(words);
  if (words.size() >= 3 && words[0] == "set-mode" && words[1] == "group" && !ReadPassword(words, 3))
    return 1;
  if (words.size() >= 4 && words[0] == "group" && words[1] == "signup" && !ReadPassword(words, 4))
    return 1;
  if (words.size() >= 2 && words[0] == "send" && words[1] == "wait") return SendWait(words);
  if (words.size() >= 2 && words[0] == "download" && words[1] == "wait") return DownloadWait(words);
  if (words.size() >= 2 && words[0] == "share" && words[1] == "browse") return ShareBrowse(words);
  if (words.size() >= 2 && words[0] == "share" && words[1] == "search") return ShareSearch(words);
  if (words.size() >= 2 && words[0] == "share" && words[1] == "preview") return SharePreview(words);
  if (words.size() >= 2 && words[0] == "download" && words[1] == "add") AddKind(words);
  std::string out, err;
  int code = Call(words, out, err);
  Print(stdout, out);
  Print(stderr, err);
  return code;
}
