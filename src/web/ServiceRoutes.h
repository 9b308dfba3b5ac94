// The web service's addresses: which request goes to which call of the
// group service, the forms read from the query and the body, and the
// caller's address (the forwarded one only from the trusted proxy). No
// sockets here: the HTTP server hands over a whole request and sends the
// reply, so the handling can be tested and fuzzed alone.
#pragma once

#include <string>
#include <string_view>

#include "web/GroupService.h"

struct TServiceRequest {
  std::string Method;  // "GET", "POST", …
  std::string Path;    // without the query
  TForm Query;         // the decoded query arguments
  std::string Body;    // at most the server's body cap
  std::string PeerIp;
  std::string ForwardedFor;  // the X-Forwarded-For header, if any
};

struct TServiceReply {
  int Status = 200;
  std::string Body;
  std::string ContentType = "text/plain; charset=utf-8";
  int RetryAfter = 0;  // seconds; sent as Retry-After when above 0
};

namespace ServiceForm {
// The fields of an application/x-www-form-urlencoded text ("+" and %XX
// decoded, a broken escape kept as it is); at most kMaxFields, the first of
// a repeated name wins, as the program's forms never repeat one.
inline constexpr size_t kMaxFields = 64;
TForm Parse(std::string_view text);
}  // namespace ServiceForm

class TServiceRoutes {
 public:
  // basePath begins and ends with "/"; upgradeFile may be empty (404).
  TServiceRoutes(TGroupService& service, std::string basePath, std::string trustedProxy,
                 std::string upgradeFile);
  // Whether the request may cost a password hash: the server runs it on its
  // small hashing pool instead of the thread that reads the connections.
  bool MayHash(const TServiceRequest& request) const;
  TServiceReply Handle(const TServiceRequest& request) const;
  std::string Caller(const TServiceRequest& request) const;

 private:
  TForm FormOf(const TServiceRequest& request) const;
  TGroupService& service_;
  std::string base_, proxy_, upgrade_;
};
