// Test tool: a scripted home router in a network namespace. It answers the
// UPnP discovery datagram on UDP 1900, serves a device description and the
// port-mapping actions over HTTP, answers NAT-PMP on UDP 5351, and serves
// the web service's public-address page; every mapping request is logged.
// Hostile modes play a LAN computer that answers as a router: a description
// without end or one byte every 2 s, a control address where a listener
// accepts and never answers, SSDP answers without end, NAT-PMP junk.
// Usage: db-router --ip OWN_IP --http PORT [--upnp] [--natpmp] [--refuse PORT]
//                  [--web ADDRESS] [--description endless|trickle]
//                  [--silent-control PORT] [--ssdp-junk] [--natpmp-junk] --log FILE
// Runs until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedRouter.h"
#include "platform/Socket.h"

namespace {

std::atomic<bool> gStop{false};

std::string SsdpAnswer(const std::string& location) {
  return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: upnp:rootdevice\r\n"
         "USN: uuid:00000000-0000-0000-0000-000000000001::upnp:rootdevice\r\nEXT:\r\n"
         "SERVER: scripted/1.0 UPnP/1.1\r\nLOCATION: " +
         location + "\r\n\r\n";
}

// junk: after the true answer, datagrams without end to the asker: junk,
// oversized ones and answers naming ever new description addresses.
void Answer(platform::TUdpSocket& ssdp, const std::string& location, bool junk) {
  while (!gStop) {
    std::string in, from;
    int port = 0;
    if (!ssdp.RecvFrom(in, from, 100, 2048, &port)) continue;
    if (in.rfind("M-SEARCH", 0) != 0) continue;
    ssdp.SendTo(from, port, SsdpAnswer(location));
    for (int i = 0; junk && !gStop && i < 20000; ++i) {
      if (i % 3 == 0) ssdp.SendTo(from, port, std::string(1400, '\x01'));
      if (i % 3 == 1) ssdp.SendTo(from, port, "HTTP/1.1 200 OK\r\n" + std::string(8000, 'X'));
      if (i % 3 == 2) ssdp.SendTo(from, port, SsdpAnswer(location + "?" + std::to_string(i)));
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// A control address where connections are accepted and never answered.
void Silent(platform::TTcpServer& server) {
  std::vector<std::unique_ptr<platform::TTcpSocket>> held;
  while (!gStop)
    if (auto s = server.Accept(100)) held.push_back(std::move(s));
}

}  // namespace

int main(int argc, char** argv) {
  std::string ip, log, web, description;
  int http = 0, refuse = 0, silentControl = 0;
  bool upnp = false, natpmp = false, ssdpJunk = false, natpmpJunk = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--ip")
      ip = next();
    else if (a == "--http")
      http = std::stoi(next());
    else if (a == "--upnp")
      upnp = true;
    else if (a == "--natpmp")
      natpmp = true;
    else if (a == "--refuse")
      refuse = std::stoi(next());
    else if (a == "--web")
      web = next();
    else if (a == "--log")
      log = next();
    else if (a == "--description")
      description = next();
    else if (a == "--silent-control")
      silentControl = std::stoi(next());
    else if (a == "--ssdp-junk")
      ssdpJunk = true;
    else if (a == "--natpmp-junk")
      natpmpJunk = true;
  }
  if (ip.empty() || http <= 0 || log.empty()) {
    std::fprintf(stderr,
                 "usage: db-router --ip OWN_IP --http PORT [--upnp] [--natpmp] "
                 "[--refuse PORT] [--web ADDRESS] [--description endless|trickle] "
                 "[--silent-control PORT] [--ssdp-junk] [--natpmp-junk] --log FILE\n");
    return 1;
  }
  std::mutex logLock;
  std::ofstream out(log, std::ios::app);
  auto line = [&](const std::string& text) {
    std::lock_guard g(logLock);
    out << text << std::endl;
  };
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  ScriptedRouter::TScript script;
  script.RefusedPort = std::to_string(refuse);
  script.WebAnswer = web.empty() ? "" : web + "\r\n";
  if (description == "endless") script.Description = ScriptedRouter::TDescription::Endless;
  if (description == "trickle") script.Description = ScriptedRouter::TDescription::Trickle;
  platform::TTcpServer silent;
  std::thread silentThread;
  if (silentControl > 0) {
    if (!silent.Listen(silentControl)) return 1;
    script.ControlUrl = "http://" + ip + ":" + std::to_string(silentControl) + "/ctl/IPConn";
    silentThread = std::thread(Silent, std::ref(silent));
  }
  script.OnCall = [&](const ScriptedRouter::TSeen& c) {
    using ScriptedRouter::Tag;
    if (c.Action == "AddPortMapping")
      line("AddPortMapping " + Tag(c.Body, "NewExternalPort") + " " +
           Tag(c.Body, "NewInternalPort") + " " + Tag(c.Body, "NewInternalClient") + " " +
           Tag(c.Body, "NewProtocol") + " " + Tag(c.Body, "NewLeaseDuration"));
    else if (c.Action == "DeletePortMapping")
      line("DeletePortMapping " + Tag(c.Body, "NewExternalPort") + " " +
           Tag(c.Body, "NewProtocol"));
    else if (!c.Action.empty())
      line(c.Action);
  };
  ScriptedRouter::TScriptedRouter router(script, http);
  if (!router.Listening()) {
    std::fprintf(stderr, "db-router: HTTP port %d is taken\n", http);
    return 1;
  }
  platform::TUdpSocket ssdp;
  std::thread answering;
  if (upnp) {
    if (!ssdp.BindBroadcast(1900).empty()) return 1;
    answering =
        std::thread(Answer, std::ref(ssdp),
                    "http://" + ip + ":" + std::to_string(http) + "/rootDesc.xml", ssdpJunk);
  }
  std::unique_ptr<ScriptedRouter::TScriptedNatPmp> gateway;
  if (natpmp) {
    ScriptedRouter::TNatPmpScript pmp;
    pmp.RefusedPort = refuse;
    pmp.Junk = natpmpJunk;
    pmp.OnMap = [&](const ScriptedRouter::TNatPmpMap& m) {
      line("natpmp " + std::to_string(m.Port) + " " + std::to_string(m.Lifetime));
    };
    gateway = std::make_unique<ScriptedRouter::TScriptedNatPmp>(pmp);
    if (!gateway->Bound()) return 1;
  }
  line("ready");
  int signal = 0;
  sigwait(&stopping, &signal);
  gStop = true;
  if (answering.joinable()) answering.join();
  if (silentThread.joinable()) silentThread.join();
  return 0;
}
