// Fuzz target: the group web service's request handling, from the request
// the HTTP server hands over to the reply, against a real database. Input:
// "METHOD TARGET" on the first line, the X-Forwarded-For header on the
// second, the body after it. Each reply must be one the service sends.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "web/ServiceRoutes.h"

namespace {

struct TService {
  TService() {
    TGroupServiceOptions options;
    options.Database =
        (std::filesystem::temp_directory_path() / ("fuzz-service-" + std::to_string(getpid())))
            .string();
    options.HashOps = 1;  // the cheapest Argon2id: the handling is fuzzed, not the cost
    options.HashMemory = 8192;
    options.KeepReports = true;
    service = std::make_unique<TGroupService>(options);
    std::string error;
    if (!service->Open(error)) __builtin_trap();
    service->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}});
    routes = std::make_unique<TServiceRoutes>(*service, "/", "198.51.100.1", "");
    path = options.Database;
  }
  ~TService() {
    routes.reset();
    service.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  std::unique_ptr<TGroupService> service;
  std::unique_ptr<TServiceRoutes> routes;
  std::string path;
};

std::string Line(const std::string& text, size_t& at) {
  size_t end = text.find('\n', at);
  std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? text.size() : end + 1;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TService s;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  std::string first = Line(text, at);
  TServiceRequest r;
  r.Method = first.substr(0, first.find(' '));
  std::string target = first.size() > r.Method.size() ? first.substr(r.Method.size() + 1) : "";
  size_t question = target.find('?');
  r.Path = target.substr(0, question);
  if (question != std::string::npos) r.Query = ServiceForm::Parse(target.substr(question + 1));
  r.ForwardedFor = Line(text, at);
  r.Body = text.substr(at);
  r.PeerIp = "198.51.100.1";
  if (ServiceForm::Parse(r.Body).size() > ServiceForm::kMaxFields) __builtin_trap();
  s.routes->MayHash(r);
  TServiceReply reply = s.routes->Handle(r);
  if (reply.Status != 200 && reply.Status != 404) __builtin_trap();
  if (reply.RetryAfter < 0 || reply.RetryAfter > 3601) __builtin_trap();
  return 0;
}
