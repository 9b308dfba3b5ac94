// dovecotebridge-service: the web service the program talks to for group
// mode (accounts, the computer lists, the lone masters' numbers), sign-up,
// the public address, the reports and the upgrade file. Foreground, log to
// standard error, stops cleanly on SIGTERM or SIGINT.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "web/GroupService.h"
#include "web/ServiceHttp.h"
#include "web/ServiceRoutes.h"

namespace {

// Printed to standard output for --help, and to standard error after a bad or missing option.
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
    "  --signups-per-hour N   new groups an hour from one address (default 10;\n"
    "                         0: no limit, for a closed network or a benchmark)\n"
    "  --entries-per-minute N computers one address adds to group lists a minute\n"
    "                         (default 1000; 0: no limit)\n"
    "  --keep-reports         store usage, error and uninstall reports\n"
    "  --upgrade-file FILE    the upgrade information served to the program\n"
    "  --help                 this text\n";

void Log(const std::string& line) {
  std::time_t t = std::time(nullptr);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
  std::fprintf(stderr, "%s %s\n", when, line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen, database, base = "/", cert, key, proxy, upgrade;
  TGroupServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i past it; when none is left the program exits
    // with 1 after printing the help text.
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
      // At least 1 second: a non-numeric value reads as 0 with atoi and so becomes 1.
      options.HeartbeatSeconds = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--signups-per-hour") {
      // Negative values become 0, which the help text gives as no limit.
      options.SignupsPerAddress = std::max(0, std::atoi(next().c_str()));
    } else if (a == "--entries-per-minute") {
      options.NewComputersPerAddress = std::max(0, std::atoi(next().c_str()));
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
  // A database file and a port from 1 to 65535 are required; anything else prints the help and
  // exits with 1.
  if (database.empty() || port <= 0 || port > 65535) {
    std::fputs(kHelp, stderr);
    return 1;
  }
  // After these two steps the base path starts and ends with a slash: "api" and "/api" both become
  // "/api/", and an empty one becomes "/".
  if (base.empty() || base.front() != '/') base = "/" + base;
  if (base.back() != '/') base += '/';
  options.Database = database;
  TGroupService service(options);
  std::string error;
  // The database is opened before anything listens, so a failure here leaves no port bound.
  if (!service.Open(error)) {
    Log("cannot open the database " + database + ": " + error);
    return 1;
  }

  // Reads the whole file as bytes; a file that cannot be read gives false or empty text, and the
  // caller rejects either.
  auto readPem = [](const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return in.good() || in.eof();
  };
  TServiceHttpOptions http;
  http.Host = listen.substr(0, colon);
  // The name "localhost" is bound as the IPv4 loopback address.
  if (http.Host == "localhost") http.Host = "127.0.0.1";
  http.Port = port;
  // A certificate without a key, or a key without a certificate, is an error, not a fall back to
  // plain HTTP.
  if (!cert.empty() || !key.empty()) {
    if (cert.empty() || key.empty() || !readPem(cert, http.CertPem) || !readPem(key, http.KeyPem) ||
        http.CertPem.empty() || http.KeyPem.empty()) {
      Log("cannot use the certificate " + cert + " and key " + key);
      return 1;
    }
  }
  // Behind a proxy every connection comes from it: the proxy caps per address.
  if (!proxy.empty()) http.MaxConnectionsPerAddress = 0;
  TServiceRoutes routes(service, base, proxy, upgrade);
  // The server calls routes.Handle for each request and routes.MayHash with the same request;
  // routes is declared first, so it outlives the server.
  TServiceHttp server(
      http, [&routes](const TServiceRequest& r) { return routes.Handle(r); },
      [&routes](const TServiceRequest& r) { return routes.MayHash(r); });

  // Signals are taken by this thread alone, which then stops the server.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  // Blocked before Start, so any thread Start creates inherits the mask and the two signals reach
  // only the sigwait below.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // Bound before it says so: whoever waits for "serving" may connect at once.
  if (!server.Start(error)) {
    Log("cannot listen on " + listen + ": " + error);
    return 1;
  }
  Log("serving " + std::string(cert.empty() ? "http" : "https") + "://" + listen + base + " with " +
      database);
  int signal = 0;
  // Waits for SIGTERM or SIGINT; either one stops the server, and the program then returns 0.
  sigwait(&stopping, &signal);
  server.Stop();
  Log("stopped");
  return 0;
}
