// The router mapping against scripted gateways on loopback: a UPnP router
// (description with a relative control address, recorded SOAP calls, one
// port refused) and a NAT-PMP gateway.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedRouter.h"
#include "net/PortMapping.h"
#include "platform/Socket.h"

namespace {

using platform::TUdpSocket;
using ScriptedRouter::Tag;
using ScriptedRouter::TScript;
using ScriptedRouter::TScriptedRouter;
using ScriptedRouter::TSeen;

TEST(PortMappingText, DiscoveryAnswers) {
  struct TCase {
    const char* answer;
    bool ok;
    const char* ip;
    const char* port;
  };
  const TCase cases[] = {
      {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: "
       "http://192.168.1.1:5000/rootDesc.xml\r\n"
       "SERVER: router\r\nUSN: uuid:1::upnp:rootdevice\r\n\r\n",
       true, "192.168.1.1", "5000"},
      // Header names and the scheme in any case; a location without a path.
      {"http/1.1 200 OK\r\nst:  UPNP:rootdevice \r\nlocation: HTTP://10.0.0.1:80\r\n\r\n", true,
       "10.0.0.1", "80"},
      {"NOTIFY * HTTP/1.1\r\nST: upnp:rootdevice\r\nLOCATION: http://10.0.0.1:80/\r\n\r\n", false,
       "", ""},
      {"HTTP/1.1 200 OK\r\nST: urn:other\r\nLOCATION: http://10.0.0.1:80/\r\n\r\n", false, "", ""},
      {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://10.0.0.1/desc\r\n\r\n", false,
       "", ""},
      {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://10.0.0.1:99999/\r\n\r\n", false,
       "", ""},
      {"HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n", false, "", ""},
  };
  for (const auto& c : cases) {
    PortMappingText::TSsdpAnswer a;
    EXPECT_EQ(PortMappingText::ParseDiscoveryAnswer(c.answer, a), c.ok) << c.answer;
    if (c.ok) {
      EXPECT_EQ(a.routerip, c.ip);
      EXPECT_EQ(a.routerport, c.port);
    }
  }
  std::string request = PortMappingText::DiscoveryRequest();
  EXPECT_EQ(request.rfind("M-SEARCH * HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(request.find("ST: upnp:rootdevice\r\n\r\n"), std::string::npos);
}

TEST(PortMappingText, GuessedGateways) {
  EXPECT_EQ(PortMappingText::GuessedGateways({{"192.168.1.23", "255.255.255.0"},
                                              {"192.168.1.40", "255.255.255.0"},
                                              {"10.1.2.3", "255.255.0.0"},
                                              {"bad", "255.255.255.0"},
                                              {"172.16.5.9", "255.255"}}),
            (std::vector<std::string>{"192.168.1.1", "10.1.255.1"}));
}

TEST(PortMapping, AUpnpRouterMapsTheFirstFreePortAndTellsItsAddress) {
  TScriptedRouter router;
  TPortMapping mapping;
  ASSERT_TRUE(mapping.UseDescription(router.Location()));
  EXPECT_EQ(mapping.Kind, TPortMapping::TKind::Upnp);
  // The relative control address is made absolute with the description's host and port.
  EXPECT_EQ(mapping.controlurl,
            router.Location().substr(0, router.Location().find("/rootDesc")) + "/ctl/IPConn");
  EXPECT_EQ(mapping.StatusText(), mapping.controlurl);
  // 25173 is taken: the next port is mapped.
  EXPECT_EQ(mapping.MapFirstFreePort("192.168.1.23", 25173), 25174);
  EXPECT_EQ(mapping.getInternetIp(), "203.0.113.7");
  mapping.RemoveMapping("25174");
  EXPECT_FALSE(mapping.AddMapping("192.168.1.23", "not a port"));

  std::vector<TSeen> soap;
  for (const auto& c : router.Calls())
    if (c.Method == "POST") soap.push_back(c);
  ASSERT_EQ(soap.size(), 4u);
  for (const auto& c : soap) EXPECT_EQ(c.Path, "/ctl/IPConn");
  EXPECT_EQ(soap[0].Action, "AddPortMapping");
  EXPECT_EQ(Tag(soap[0].Body, "NewExternalPort"), "25173");
  EXPECT_EQ(soap[1].Action, "AddPortMapping");
  for (const char* field : {"NewExternalPort", "NewInternalPort"})
    EXPECT_EQ(Tag(soap[1].Body, field), "25174") << field;
  EXPECT_EQ(Tag(soap[1].Body, "NewInternalClient"), "192.168.1.23");
  EXPECT_EQ(Tag(soap[1].Body, "NewProtocol"), "TCP");
  EXPECT_EQ(Tag(soap[1].Body, "NewLeaseDuration"), "0");
  EXPECT_EQ(Tag(soap[1].Body, "NewEnabled"), "1");
  EXPECT_EQ(Tag(soap[1].Body, "NewPortMappingDescription"), TPortMapping::kDescription);
  EXPECT_EQ(soap[2].Action, "GetExternalIPAddress");
  EXPECT_EQ(soap[3].Action, "DeletePortMapping");
  EXPECT_EQ(Tag(soap[3].Body, "NewExternalPort"), "25174");
  EXPECT_EQ(Tag(soap[3].Body, "NewProtocol"), "TCP");
}

TEST(PortMapping, NoRouterMapsNothing) {
  TPortMapping mapping;
  EXPECT_FALSE(mapping.UseDescription("http://127.0.0.1:1/rootDesc.xml"));
  EXPECT_FALSE(mapping.IsPortMapable);
  EXPECT_EQ(mapping.StatusText(), "No.");
  EXPECT_FALSE(mapping.AddMapping("192.168.1.23", "25173"));
  EXPECT_EQ(mapping.MapFirstFreePort("192.168.1.23", 25173), 0);
  EXPECT_EQ(mapping.getInternetIp(), "");
  mapping.RemoveMapping("25173");  // nothing to do, nothing sent
}

// Any LAN computer can answer as the router. What it sends is read within a
// byte cap and a deadline, and a stop ends a request under way at once.
TEST(PortMapping, AHostileRouterIsReadWithinBoundsAndAStopEndsItAtOnce) {
  using ScriptedRouter::TDescription;
  TScript endless;
  endless.Description = TDescription::Endless;
  TScript trickle;
  trickle.Description = TDescription::Trickle;
  trickle.TrickleMs = 500;
  platform::TTcpServer silent;  // accepts, never answers
  ASSERT_TRUE(silent.Listen(0));
  TScript deadControl;
  deadControl.ControlUrl = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/ctl/IPConn";
  std::atomic<bool> done{false};
  auto holding = std::async(std::launch::async, [&] {
    std::vector<std::unique_ptr<platform::TTcpSocket>> held;
    while (!done)
      if (auto s = silent.Accept(100)) held.push_back(std::move(s));
  });

  struct TCase {
    const char* name;
    TScript script;
    bool cancel;         // stopped 300 ms in, or left to its own bounds
    const char* reason;  // in the discovery error; empty: the description is taken
  };
  const TCase cases[] = {
      {"a description without end", endless, false, "longer than 65536 bytes"},
      {"one byte every 500 ms, stopped", trickle, true, "stopped"},
      {"a control address that never answers, stopped", deadControl, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedRouter router(c.script);
    TPortMapping mapping;
    auto started = std::chrono::steady_clock::now();
    auto work = std::async(std::launch::async, [&] {
      bool found = mapping.UseDescription(router.Location());
      bool mapped = found && mapping.AddMapping("192.168.1.23", "25174");
      return std::make_pair(found, mapped);
    });
    if (c.cancel) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      mapping.Cancel();
    }
    ASSERT_EQ(work.wait_for(std::chrono::seconds(4)), std::future_status::ready);
    auto [found, mapped] = work.get();
    auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
    EXPECT_FALSE(mapped);
    EXPECT_EQ(found, *c.reason == 0);
    EXPECT_NE(mapping.LastDiscoveryError.find(c.reason), std::string::npos)
        << mapping.LastDiscoveryError;
    if (c.cancel) {
      EXPECT_LT(tookMs, 700);
    }
  }
  done = true;
  holding.get();
}

// A NAT-PMP gateway on loopback (the protocol's port 5351): it tells its
// public address and maps a port, except RefusedPort, which it maps to
// another public port.
TEST(PortMapping, ANatPmpGatewayMapsWhenNoUpnpRouterAnswers) {
  const int refused = 30001;
  ScriptedRouter::TNatPmpScript script;
  script.RefusedPort = refused;
  ScriptedRouter::TScriptedNatPmp gateway(script);
  if (!gateway.Bound()) GTEST_SKIP() << "port 5351 is taken here";
  TPortMapping mapping;
  ASSERT_TRUE(mapping.UseNatPmp("127.0.0.1"));
  EXPECT_EQ(mapping.Kind, TPortMapping::TKind::NatPmp);
  EXPECT_EQ(mapping.StatusText(), "NAT-PMP 127.0.0.1");
  EXPECT_EQ(mapping.getInternetIp(), "198.51.100.9");
  // Mapped elsewhere is no use: taken back, and the next port is tried.
  EXPECT_EQ(mapping.MapFirstFreePort("10.0.0.5", refused), refused + 1);
  mapping.RemoveMapping(std::to_string(refused + 1));
  // The refused one, taken back, the next one, removed.
  using TMap = ScriptedRouter::TNatPmpMap;
  EXPECT_EQ(gateway.Maps(), (std::vector<TMap>{{refused, TPortMapping::kNatPmpLeaseSeconds},
                                               {refused, 0},
                                               {refused + 1, TPortMapping::kNatPmpLeaseSeconds},
                                               {refused + 1, 0}}));
}

// The Internet address: the router's, else the web service's page (its
// first line, only when it is an address), else the LAN address.
TEST(InternetAddress, TheRoutersThenTheWebServicesThenTheLanAddress) {
  struct TCase {
    bool router;
    const char* web;  // nullptr: no web service configured
    const char* expected;
  };
  const TCase cases[] = {
      {true, "198.51.100.20\r\n", "203.0.113.7"},
      {false, "198.51.100.20\r\nsecond line", "198.51.100.20"},
      {false, " 198.51.100.21 \n", "198.51.100.21"},
      {false, "<html>not an address</html>", "192.168.1.23"},
      {false, "", "192.168.1.23"},  // the page is missing
      {false, nullptr, "192.168.1.23"},
  };
  for (const auto& c : cases) {
    TScript script;
    script.WebAnswer = c.web ? c.web : "";
    TScriptedRouter service(script);
    TPortMapping mapping;
    if (c.router) {
      ASSERT_TRUE(mapping.UseDescription(service.Location()));
    }
    EXPECT_EQ(InternetAddress::Choose(mapping, c.web ? service.Base() : "", "192.168.1.23"),
              c.expected)
        << (c.web ? c.web : "no service");
  }
}

}  // namespace
