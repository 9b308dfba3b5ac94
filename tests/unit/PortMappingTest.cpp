// The router mapping against scripted gateways on loopback: a UPnP router
// (description with a relative control address, recorded SOAP calls, one
// port refused) and a NAT-PMP gateway.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/PortMapping.h"
#include "platform/Socket.h"

namespace {

using platform::TTcpServer;
using platform::TTcpSocket;
using platform::TUdpSocket;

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

// One HTTP request as the router saw it.
struct TSeen {
  std::string Method, Path, Action, Body;
};

std::string Tag(const std::string& body, const std::string& name) {
  size_t at = body.find("<" + name + ">");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  return body.substr(at, body.find("</" + name + ">", at) - at);
}

// A UPnP router on loopback: its description names a relative control
// address; AddPortMapping of RefusedPort fails as a taken port does.
class TScriptedRouter {
 public:
  std::string RefusedPort = "25173";
  std::string WebAnswer;  // the public-address page; empty: 404
  TScriptedRouter() {
    EXPECT_TRUE(server_.Listen(0));
    serving_ = std::async(std::launch::async, [this] {
      while (!stop_)
        if (auto s = server_.Accept(100)) Serve(*s);
    });
  }
  ~TScriptedRouter() {
    stop_ = true;
    serving_.get();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }
  std::string Location() const {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/rootDesc.xml";
  }
  std::vector<TSeen> Calls() {
    std::lock_guard g(m_);
    return calls_;
  }

 private:
  void Serve(TTcpSocket& s) {
    std::string in;
    char buf[4096];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      if (s.WaitReadable(2000) <= 0) return;
      long n = s.RecvSome(buf, sizeof buf);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    std::string head = in.substr(0, headEnd), lower = head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t length = 0;
    if (size_t at = lower.find("content-length:"); at != std::string::npos)
      length = std::stoul(head.substr(at + 15));
    while (in.size() < headEnd + 4 + length) {
      if (s.WaitReadable(2000) <= 0) return;
      long n = s.RecvSome(buf, sizeof buf);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    TSeen seen;
    seen.Method = head.substr(0, head.find(' '));
    seen.Path = head.substr(seen.Method.size() + 1,
                            head.find(' ', seen.Method.size() + 1) - seen.Method.size() - 1);
    if (size_t at = lower.find("soapaction:"); at != std::string::npos) {
      std::string v = head.substr(at + 11, head.find("\r\n", at) - at - 11);
      seen.Action = v.substr(v.find('#') + 1);
      seen.Action = seen.Action.substr(0, seen.Action.find('"'));
    }
    seen.Body = in.substr(headEnd + 4, length);
    {
      std::lock_guard g(m_);
      calls_.push_back(seen);
    }
    std::string status = "200 OK", body;
    if (seen.Method == "GET" && seen.Path == "/register/ip/default.aspx?act=getip") {
      if (WebAnswer.empty()) status = "404 Not Found";
      body = WebAnswer;
    } else if (seen.Method == "GET") {
      body = Description();
    } else if (seen.Action == "AddPortMapping" &&
               Tag(seen.Body, "NewExternalPort") == RefusedPort) {
      status = "500 Internal Server Error";
      body = Envelope(
          "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
          "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>718</errorCode>"
          "<errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></detail>"
          "</s:Fault>");
    } else if (seen.Action == "GetExternalIPAddress") {
      body = Envelope(
          "<u:GetExternalIPAddressResponse "
          "xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
          "<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress>"
          "</u:GetExternalIPAddressResponse>");
    } else {
      body = Envelope("<u:" + seen.Action +
                      "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"/>");
    }
    std::string out = "HTTP/1.1 " + status +
                      "\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    s.SendAll(out.data(), out.size());
  }
  static std::string Envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
  }
  static std::string Description() {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
           "<deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<serviceList><service>"
           "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
           "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
           "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
           "</device></deviceList></device></deviceList></device></root>";
  }
  TTcpServer server_;
  std::atomic<bool> stop_{false};
  std::future<void> serving_;
  std::mutex m_;
  std::vector<TSeen> calls_;
};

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

// A NAT-PMP gateway on loopback (the protocol's port 5351): it tells its
// public address and maps a port, except RefusedPort, which it maps to
// another public port.
TEST(PortMapping, ANatPmpGatewayMapsWhenNoUpnpRouterAnswers) {
  TUdpSocket gateway;
  if (!gateway.BindBroadcast(5351).empty()) GTEST_SKIP() << "port 5351 is taken here";
  const int refused = 30001;
  std::atomic<bool> stop{false};
  std::mutex m;
  std::vector<std::string> requests;
  auto serving = std::async(std::launch::async, [&] {
    while (!stop) {
      std::string in, from;
      int port = 0;
      if (!gateway.RecvFrom(in, from, 100, 64, &port) || in.size() < 2) continue;
      {
        std::lock_guard g(m);
        requests.push_back(in);
      }
      std::string out;
      if (in[1] == 0) {
        out = std::string("\0\x80\0\0\0\0\0\x01", 8) + std::string("\xc6\x33\x64\x09", 4);
      } else if (in[1] == 2 && in.size() >= 12) {
        int privatePort =
            (static_cast<unsigned char>(in[4]) << 8) | static_cast<unsigned char>(in[5]);
        int publicPort = privatePort == refused ? privatePort + 500 : privatePort;
        out = std::string("\0\x82\0\0\0\0\0\x01", 8) + in.substr(4, 2) +
              std::string(1, static_cast<char>(publicPort >> 8)) +
              std::string(1, static_cast<char>(publicPort & 255)) + in.substr(8, 4);
      }
      gateway.SendTo(from, port, out);
    }
  });
  TPortMapping mapping;
  ASSERT_TRUE(mapping.UseNatPmp("127.0.0.1"));
  EXPECT_EQ(mapping.Kind, TPortMapping::TKind::NatPmp);
  EXPECT_EQ(mapping.StatusText(), "NAT-PMP 127.0.0.1");
  EXPECT_EQ(mapping.getInternetIp(), "198.51.100.9");
  // Mapped elsewhere is no use: taken back, and the next port is tried.
  EXPECT_EQ(mapping.MapFirstFreePort("10.0.0.5", refused), refused + 1);
  mapping.RemoveMapping(std::to_string(refused + 1));
  stop = true;
  serving.get();
  std::vector<std::string> maps;
  for (const auto& r : requests)
    if (r[1] == 2) maps.push_back(r);
  ASSERT_EQ(maps.size(), 4u);  // the refused one, taken back, the next one, removed
  auto lifetime = [](const std::string& r) {
    return (static_cast<unsigned char>(r[8]) << 24) | (static_cast<unsigned char>(r[9]) << 16) |
           (static_cast<unsigned char>(r[10]) << 8) | static_cast<unsigned char>(r[11]);
  };
  EXPECT_EQ(lifetime(maps[0]), TPortMapping::kNatPmpLeaseSeconds);
  EXPECT_EQ(lifetime(maps[1]), 0u);
  EXPECT_EQ(lifetime(maps[2]), TPortMapping::kNatPmpLeaseSeconds);
  EXPECT_EQ(lifetime(maps[3]), 0u);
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
    TScriptedRouter service;
    service.WebAnswer = c.web ? c.web : "";
    TPortMapping mapping;
    if (c.router) ASSERT_TRUE(mapping.UseDescription(service.Location()));
    EXPECT_EQ(InternetAddress::Choose(mapping, c.web ? service.Base() : "", "192.168.1.23"),
              c.expected)
        << (c.web ? c.web : "no service");
  }
}

}  // namespace
