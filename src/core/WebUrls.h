// Every address of the product web service, grown from its home page by
// plain concatenation (no separator is added), and the one way form
// requests are posted to it. Without a configured address there is no
// address: nothing is ever sent then.
//
// Thread rules: pure functions, and Post, which any thread may call.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace MyUrl {
// Each is empty when base is.
std::string getHome(const std::string& base);
std::string getRegister(const std::string& base);  // base + "register/"
std::string getDownload(const std::string& base);  // base + "Download/"
std::string getIp(const std::string& base);
std::string getGroupPcList(const std::string& base);  // the caller appends "?cmd=" and the command
std::string GroupSignupHandle(const std::string& base);
std::string GroupSignup(const std::string& base);
std::string OnlineManual(const std::string& base);
std::string ContactUs(const std::string& base);
std::string getDebug(const std::string& base);
std::string getAppRunMark(const std::string& base);
std::string getAppUninstallMark(const std::string& base);
std::string getAppUpgrade(const std::string& base);
std::string getRarDllPath(const std::string& base);
}  // namespace MyUrl

namespace WebForms {
using TFields = std::vector<std::pair<std::string, std::string>>;
// POSTs the fields to url with 10 s connect and read time-outs, ignoring the
// answer and every failure; nothing when url is empty. Tests replace the
// sender through MyWebDebug::SetSender.
void Post(const std::string& url, const TFields& fields);
}  // namespace WebForms
