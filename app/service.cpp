// dovecotebridge-service: the web service the program talks to for group
// mode (accounts, the computer lists, the lone masters' numbers), sign-up,
// the public address, the reports and the upgrade file. Foreground, log to
// standard error, stops cleanly on SIGTERM or SIGINT.
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Socket.h"
#include "web/GroupService.h"

namespace {

const char kHelp[] =
    "usage: dovecotebridge-service --listen ADDRESS:PORT --database FILE [options]\n"
    "  --base-path PATH       where the service's addresses begin (default /); the\n"
    "                         program's base address is http(s)://HOST:PORT + PATH\n"
    "  --cert FILE --key FILE serve HTTPS directly (otherwise plain HTTP, for a\n"
    "                         reverse proxy or a closed office network)\n"
    "  --trusted-proxy IP     take the caller's address from X-Forwarded-For only\n"
    "                         when the request comes from this address\n"
    "  --heartbeat SECONDS    the program's heartbeat interval (default 300); a\n"
    "                         computer leaves its group after three missed ones\n"
    "  --keep-reports         store usage, error and uninstall reports\n"
    "  --upgrade-file FILE    the upgrade information served to the program\n"
    "  --help                 this text\n";

void Log(const std::string& line) {
  std::time_t t = std::time(nullptr);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  std::fprintf(stderr, "%s %s\n", when, line.c_str());
}

TForm FormOf(const httplib::Request& req) {
  TForm form;
  for (const auto& [k, v] : req.params) form[k] = v;
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen, database, base = "/", cert, key, proxy, upgrade;
  TGroupServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "dovecotebridge-service: %s needs a value\n%s", a.c_str(), kHelp);
        std::exit(1);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--listen") {
      listen = next();
    } else if (a == "--database") {
      database = next();
    } else if (a == "--base-path") {
      base = next();
    } else if (a == "--cert") {
      cert = next();
    } else if (a == "--key") {
      key = next();
    } else if (a == "--trusted-proxy") {
      proxy = next();
    } else if (a == "--heartbeat") {
      options.HeartbeatSeconds = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--keep-reports") {
      options.KeepReports = true;
    } else if (a == "--upgrade-file") {
      upgrade = next();
    } else {
      std::fprintf(stderr, "dovecotebridge-service: unknown option %s\n%s", a.c_str(), kHelp);
      return 1;
    }
  }
  size_t colon = listen.rfind(':');
  int port = colon == std::string::npos ? 0 : std::atoi(listen.c_str() + colon + 1);
  if (database.empty() || port <= 0 || port > 65535) {
    std::fputs(kHelp, stderr);
    return 1;
  }
  if (base.empty() || base.front() != '/') base = "/" + base;
  if (base.back() != '/') base += '/';
  options.Database = database;
  TGroupService service(options);
  std::string error;
  if (!service.Open(error)) {
    Log("cannot open the database " + database + ": " + error);
    return 1;
  }

  std::unique_ptr<httplib::Server> server;
  if (!cert.empty() || !key.empty()) {
    server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server->is_valid()) {
      Log("cannot use the certificate " + cert + " and key " + key);
      return 1;
    }
  } else {
    server = std::make_unique<httplib::Server>();
  }
  // Each program's request comes on a new connection: enough workers that
  // a slow one holds up nobody, and a queue of connections long enough that
  // a burst is not dropped (the library listens with a queue of 5).
  server->new_task_queue = [] { return new httplib::ThreadPool(64); };
  int listening = -1;
  server->set_socket_options([&listening](socket_t sock) {
    listening = static_cast<int>(sock);
    httplib::default_socket_options(sock);
  });
  // Forms are small: a whole request body is capped, and slow clients end.
  server->set_payload_max_length(64 * 1024);
  server->set_read_timeout(30, 0);
  server->set_write_timeout(30, 0);
  auto caller = [proxy](const httplib::Request& req) {
    if (!proxy.empty() && req.remote_addr == proxy && req.has_header("X-Forwarded-For")) {
      std::string chain = req.get_header_value("X-Forwarded-For");
      size_t comma = chain.rfind(',');
      std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
      last.erase(0, last.find_first_not_of(' '));
      return last;
    }
    return req.remote_addr;
  };
  auto text = [](httplib::Response& res, const std::string& body) {
    res.set_content(body, "text/plain; charset=utf-8");
  };

  server->Post(base + "register/company/GetCompanyList.aspx",
               [&](const httplib::Request& req, httplib::Response& res) {
                 std::string answer = service.GroupCommand(req.get_param_value("cmd"), FormOf(req),
                                                           caller(req), std::time(nullptr));
                 // Slows down password guessing: a wrong one costs the guesser a second.
                 if (answer == GroupServiceText::kPasswordError)
                   std::this_thread::sleep_for(std::chrono::seconds(1));
                 text(res, answer);
               });
  server->Post(base + "RemoteGroupSignup.aspx",
               [&](const httplib::Request& req, httplib::Response& res) {
                 text(res, service.Signup(FormOf(req)));
               });
  server->Get(base + "register/ip/default.aspx",
              [&](const httplib::Request& req, httplib::Response& res) {
                text(res, caller(req) + "\r\n");
              });
  for (const char* kind : {"AppRunMark", "ErrorLogAdd", "AppUninstallMark"}) {
    server->Post(base + "register/" + kind + ".aspx",
                 [&service, kind](const httplib::Request& req, httplib::Response& res) {
                   service.Report(kind, FormOf(req), std::time(nullptr));
                   res.set_content("", "text/plain");
                 });
  }
  server->Get(base + "Download/MilkwagonUpgrade.inf",
              [&](const httplib::Request&, httplib::Response& res) {
                std::ifstream in(upgrade, std::ios::binary);
                if (upgrade.empty() || !in) {
                  res.status = 404;
                  return;
                }
                std::ostringstream body;
                body << in.rdbuf();
                res.set_content(body.str(), "text/plain");
              });

  // Signals are taken by this thread alone, which then stops the server.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  std::string host = listen.substr(0, colon);
  // Bound before it says so: whoever waits for "serving" may connect at once.
  if (!server->bind_to_port(host.empty() ? "0.0.0.0" : host, port)) {
    Log("cannot listen on " + listen);
    return 1;
  }
  if (!platform::RaiseListenBacklog(listening, 1024)) Log("the connection queue stays short");
  std::atomic<bool> ended{false};
  bool listened = false;
  std::thread serving([&] {
    listened = server->listen_after_bind();
    ended = true;
  });
  Log("serving " + std::string(cert.empty() ? "http" : "https") + "://" + listen + base + " with " +
      database);
  timespec step{0, 200 * 1000 * 1000};
  bool signalled = false;
  while (!ended && !signalled) signalled = sigtimedwait(&stopping, nullptr, &step) >= 0;
  server->stop();
  serving.join();
  if (!signalled && !listened) {
    Log("cannot listen on " + listen);
    return 1;
  }
  Log("stopped");
  return 0;
}
