// Error reports to the product web service. A guarded step that fails calls
// AddItem with its fixed label; the program itself carries on.
//
// Thread rules: any thread; holds no lock while sending. Blocks the caller
// for at most the two 10 s time-outs. No request at all while no web service
// address is configured.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace MyWebDebug {
void AddItem(const std::string& errorType, const std::string& errorStr);

// The product web service's base address (the home page; paths are appended
// without a separator). Empty: no request is ever made.
void SetBaseUrl(const std::string& url);
std::string BaseUrl();
// Where the report's "PcID" and "PcName" come from; set by the start sequence.
void SetIdentity(std::function<std::string()> pcId, std::function<std::string()> pcName);
// Replaces the HTTP sender (tests); nullptr restores the real one.
using Sender = std::function<bool(const std::string& url,
                                  const std::vector<std::pair<std::string, std::string>>& fields)>;
void SetSender(Sender sender);
// A form POST through the sender in force (10 s time-outs); failures ignored.
void PostForm(const std::string& url,
              const std::vector<std::pair<std::string, std::string>>& fields);
}  // namespace MyWebDebug

// Runs step; an exception from it is reported with label and swallowed.
// Returns false when the step failed.
bool GuardedStep(const char* label, const std::function<void()>& step);
