/*
 * Sends error reports as form posts to the configured web service, after first writing each report
 * to the log. The base address, the identity callbacks and the sender override live in one
 * mutex-guarded object. Each call copies what it needs under the lock and sends only after
 * releasing it, so a slow post never blocks the setters. GuardedStep turns an exception from a
 * step into a report with a fixed label instead of letting it propagate.
 */
#include "core/WebDebug.h"

#include <exception>
#include <mutex>

#include "core/Log.h"
#include "core/WebUrls.h"
#include "platform/Platform.h"

namespace MyWebDebug {

namespace {
struct Config {
  std::mutex m;
  std::string baseUrl;
  std::function<std::string()> pcId;
  std::function<std::string()> pcName;
  Sender sender;
};
Config& Cfg() {
  // The object is never destroyed, so calls made while statics are being torn down still find it.
  static Config* c = new Config();
  return *c;
}
}  // namespace

void SetBaseUrl(const std::string& url) {
  std::lock_guard g(Cfg().m);
  Cfg().baseUrl = url;
}

std::string BaseUrl() {
  std::lock_guard g(Cfg().m);
  return Cfg().baseUrl;
}

void SetIdentity(std::function<std::string()> pcId, std::function<std::string()> pcName) {
  std::lock_guard g(Cfg().m);
  Cfg().pcId = std::move(pcId);
  Cfg().pcName = std::move(pcName);
}

void SetSender(Sender sender) {
  std::lock_guard g(Cfg().m);
  Cfg().sender = std::move(sender);
}

void PostForm(const std::string& url,
              const std::vector<std::pair<std::string, std::string>>& fields) {
  try {
    Sender sender;
    {
      std::lock_guard g(Cfg().m);
      sender = Cfg().sender;
    }
    // An empty Sender means no override, so the platform post runs with its two 10000 ms
    // time-outs.
    if (sender) {
      sender(url, fields);
    } else {
      platform::HttpPostForm(url, fields, 10000, 10000);
    }
  } catch (const std::exception& e) {
    LogLine(std::string("an error report could not be sent: ") + e.what());
  }
}

void AddItem(const std::string& errorType, const std::string& errorStr) {
  try {
    LogLine("error report: " + errorType + ": " + errorStr);
    std::string base;
    std::function<std::string()> pcId, pcName;
    {
      std::lock_guard g(Cfg().m);
      base = Cfg().baseUrl;
      pcId = Cfg().pcId;
      pcName = Cfg().pcName;
    }
    // With no address configured the report is only logged.
    if (base.empty()) return;
    // The identity callbacks run here, outside the lock; a missing callback sends an empty field.
    PostForm(MyUrl::getDebug(base), {{"PcID", pcId ? pcId() : ""},
                                     {"PcName", pcName ? pcName() : ""},
                                     {"ErrorType", errorType},
                                     {"ErrorStr", errorStr}});
  } catch (const std::exception&) {
    // Reporting an error must not become one; the line above is in the log.
  }
}

}  // namespace MyWebDebug

bool GuardedStep(const char* label, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    // The label becomes the report's ErrorType and the exception text its ErrorStr.
    MyWebDebug::AddItem(label, e.what());
  }
  return false;
}
