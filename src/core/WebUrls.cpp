/*
 * Builds each web-service address by appending a fixed path to the base, or to the derived
 * register or download address. It also posts forms through the error-report sender. Because Join
 * returns empty for an empty base, emptiness carries down every chain, and Post then sends
 * nothing.
 */
#include "core/WebUrls.h"

#include "core/WebDebug.h"

namespace MyUrl {
namespace {
std::string Join(const std::string& base, const char* path) {
  // Example: base B gives getDebug B + "register/ErrorLogAdd.aspx", built through getRegister. An
  // empty base gives "" at both levels.
  return base.empty() ? std::string() : base + path;
}
}  // namespace
std::string getHome(const std::string& base) {
  // The home address is the base itself, empty or not.
  return base;
}
std::string getRegister(const std::string& base) {
  return Join(base, "register/");
}
std::string getDownload(const std::string& base) {
  return Join(base, "Download/");
}
std::string getIp(const std::string& base) {
  return Join(getRegister(base), "ip/default.aspx?act=getip");
}
std::string getGroupPcList(const std::string& base) {
  return Join(getRegister(base), "company/GetCompanyList.aspx");
}
std::string GroupSignupHandle(const std::string& base) {
  return Join(base, "RemoteGroupSignup.aspx");
}
std::string GroupSignup(const std::string& base) {
  return Join(base, "remotegroup.aspx");
}
std::string OnlineManual(const std::string& base) {
  return Join(base, "support.asp");
}
std::string ContactUs(const std::string& base) {
  return Join(base, "/#contact");
}
std::string getDebug(const std::string& base) {
  return Join(getRegister(base), "ErrorLogAdd.aspx");
}
std::string getAppRunMark(const std::string& base) {
  return Join(getRegister(base), "AppRunMark.aspx");
}
std::string getAppUninstallMark(const std::string& base) {
  return Join(getRegister(base), "AppUninstallMark.aspx");
}
std::string getAppUpgrade(const std::string& base) {
  return Join(getDownload(base), "MilkwagonUpgrade.inf");
}
std::string getRarDllPath(const std::string& base) {
  return Join(getDownload(base), "unrar.dll");
}
}  // namespace MyUrl

namespace WebForms {
void Post(const std::string& url, const TFields& fields) {
  // An empty address, which every builder yields for an empty base, means no request is made.
  if (url.empty()) return;
  // Failures and the answer are handled inside PostForm, which logs what it catches and returns
  // nothing.
  MyWebDebug::PostForm(url, fields);
}
}  // namespace WebForms
