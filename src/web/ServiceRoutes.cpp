/*
 * Maps each whole request to one group service call by method and path under the base path, and
 * turns the result into a reply. Forms come from the body first, then the query, and the caller's
 * address is the peer's unless the peer is the trusted proxy. MayHash asks the same questions as
 * Handle, so the server can choose a thread before Handle runs.
 */
#include "web/ServiceRoutes.h"

#include <ctime>
#include <fstream>
#include <iterator>

namespace {

// The upgrade file is sent only up to this many bytes; anything longer is cut off.
constexpr size_t kMaxUpgradeFileBytes = 1u << 20;
// Each kind is both the page name (register/<kind>.aspx) and the kind passed to Report.
const char* const kReportKinds[] = {"AppRunMark", "ErrorLogAdd", "AppUninstallMark"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "a%2Bb+c" gives "a+b c", while "%4g" and a trailing "%4" stay as they are. A decoded
// "+" is never turned into a space, because the output is not read again.
std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// A 200 reply with the default UTF-8 text type.
TServiceReply Text(std::string body) {
  TServiceReply reply;
  reply.Body = std::move(body);
  return reply;
}

TServiceReply NotFound() {
  TServiceReply reply;
  reply.Status = 404;
  reply.Body = "Not Found";
  return reply;
}

}  // namespace

namespace ServiceForm {

TForm Parse(std::string_view text) {
  TForm form;
  size_t at = 0;
  // After a trailing "&", at can equal the size, which gives an empty pair; it is skipped like the
  // empty pair in "a=1&&b=2".
  while (at <= text.size() && form.size() < kMaxFields) {
    size_t end = text.find('&', at);
    std::string_view pair = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string name = Decode(pair.substr(0, eq));
      // A name without "=" gets an empty value, and emplace keeps the first of a repeated name, so
      // "a=1&b&a=2" gives a=1 and an empty b.
      std::string value = eq == std::string_view::npos ? "" : Decode(pair.substr(eq + 1));
      form.emplace(std::move(name), std::move(value));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return form;
}

}  // namespace ServiceForm

// service is held by reference, so it must outlive these routes.
TServiceRoutes::TServiceRoutes(TGroupService& service, std::string basePath,
                               std::string trustedProxy, std::string upgradeFile)
    : service_(service),
      base_(std::move(basePath)),
      proxy_(std::move(trustedProxy)),
      upgrade_(std::move(upgradeFile)) {}

std::string TServiceRoutes::Caller(const TServiceRequest& request) const {
  // Only the configured proxy's header is believed; from any other peer, or with no header, the
  // caller is the peer's own address.
  if (proxy_.empty() || request.PeerIp != proxy_ || request.ForwardedFor.empty())
    return request.PeerIp;
  // The proxy appends the address it saw: the last one is the one to trust.
  const std::string& chain = request.ForwardedFor;
  size_t comma = chain.rfind(',');
  std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  return last;
}

TForm TServiceRoutes::FormOf(const TServiceRequest& request) const {
  // Body fields come first, so a body field wins over a query field of the same name, and query
  // fields only fill up to kMaxFields.
  TForm form = ServiceForm::Parse(request.Body);
  for (const auto& [name, value] : request.Query)
    if (form.size() < ServiceForm::kMaxFields) form.emplace(name, value);
  return form;
}

bool TServiceRoutes::MayHash(const TServiceRequest& request) const {
  if (request.Method != "POST") return false;
  if (request.Path == base_ + "RemoteGroupSignup.aspx") return true;
  // Sign-up always goes to the pool and a group command goes only when the service says this form
  // would cost a hash; nothing else does.
  if (request.Path != base_ + "register/company/GetCompanyList.aspx") return false;
  return service_.NeedsHash(FormOf(request), Caller(request), std::time(nullptr));
}

TServiceReply TServiceRoutes::Handle(const TServiceRequest& request) const {
  const std::string& path = request.Path;
  const bool post = request.Method == "POST", get = request.Method == "GET";
  if (post && path == base_ + "register/company/GetCompanyList.aspx") {
    // A missing cmd is passed on as an empty command.
    auto cmd = request.Query.find("cmd");
    int wait = 0;
    TServiceReply reply =
        Text(service_.GroupCommand(cmd == request.Query.end() ? "" : cmd->second, FormOf(request),
                                   Caller(request), std::time(nullptr), &wait));
    // A wait of 0 sends no Retry-After.
    reply.RetryAfter = wait;
    return reply;
  }
  if (post && path == base_ + "RemoteGroupSignup.aspx") {
    int wait = 0;
    TServiceReply reply =
        Text(service_.Signup(FormOf(request), Caller(request), std::time(nullptr), &wait));
    reply.RetryAfter = wait;
    return reply;
  }
  // The caller's address as Caller decides it, followed by CRLF.
  if (get && path == base_ + "register/ip/default.aspx") return Text(Caller(request) + "\r\n");
  if (post) {
    for (const char* kind : kReportKinds) {
      if (path != base_ + "register/" + kind + ".aspx") continue;
      service_.Report(kind, FormOf(request), std::time(nullptr));
      TServiceReply reply;
      // A report gets an empty 200 body.
      reply.ContentType = "text/plain";
      return reply;
    }
  }
  if (get && path == base_ + "Download/MilkwagonUpgrade.inf") {
    std::ifstream in(upgrade_, std::ios::binary);
    // An unset path or an unreadable file gives 404.
    if (upgrade_.empty() || !in) return NotFound();
    std::string body;
    body.resize(kMaxUpgradeFileBytes);
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    // gcount is the number of bytes actually read, so a file shorter than the cap is not padded.
    body.resize(static_cast<size_t>(in.gcount()));
    TServiceReply reply = Text(std::move(body));
    reply.ContentType = "text/plain";
    return reply;
  }
  return NotFound();
}
