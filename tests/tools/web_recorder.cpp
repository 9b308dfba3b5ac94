// A stand-in for the product web service that writes down what arrives:
// db-web-recorder ADDRESS PORT LOGFILE. Each POST becomes one JSON line
// {"Path", "From", "Fields": [[name, value], ...]} (fields in the order
// they came); a GET is written down with its path and answered 404.
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace {
// The form body's fields in their order.
nlohmann::json Fields(const std::string& body) {
  nlohmann::json fields = nlohmann::json::array();
  size_t at = 0;
  while (at <= body.size() && !body.empty()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(at, end - at);
    size_t eq = pair.find('=');
    std::string name = httplib::detail::decode_url(pair.substr(0, eq), true);
    std::string value =
        eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true);
    fields.push_back({name, value});
    at = end + 1;
  }
  return fields;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: db-web-recorder ADDRESS PORT LOGFILE\n");
    return 2;
  }
  std::mutex lock;
  std::string logPath = argv[3];
  auto write = [&](const nlohmann::json& j) {
    std::lock_guard g(lock);
    std::ofstream(logPath, std::ios::app) << j.dump() << "\n";
  };
  httplib::Server server;
  server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    write({{"Path", req.path}, {"From", req.remote_addr}, {"Fields", Fields(req.body)}});
    res.set_content("", "text/plain");
  });
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    write({{"Path", req.path}, {"From", req.remote_addr}, {"Get", true}});
    res.status = 404;
  });
  std::printf("serving\n");
  std::fflush(stdout);
  return server.listen(argv[1], std::atoi(argv[2])) ? 0 : 1;
}
