// A UPnP router scripted for tests, on any address: it serves a device
// description whose control address is relative, records every request,
// answers the three WANIPConnection actions (refusing one port as a taken
// one), and serves the web service's public-address page. Used by the unit
// tests on loopback and by the router tool in a network namespace.
#pragma once

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace ScriptedRouter {

using platform::TTcpServer;
using platform::TTcpSocket;

// One HTTP request as the router saw it.
struct TSeen {
  // Method and Path come from the request line. Action is the SOAPAction text after '#' up to a
  // quote. Body holds exactly Content-Length bytes.
  std::string Method, Path, Action, Body;
};

// Returns the text between the first <name> and the next </name>, or "" when the opening tag is
// absent. For example, Tag("<A>5</A>", "A"): at = 0 + 3 = 3, the close is at 4, so the result is
// "5". With no closing tag, the rest of the body is returned.
inline std::string Tag(const std::string& body, const std::string& name) {
  size_t at = body.find("<" + name + ">");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  return body.substr(at, body.find("</" + name + ">", at) - at);
}

// How the device description is served: whole, as bytes without end (a
// hostile LAN computer), or one byte every TrickleMs.
enum class TDescription { Whole, Endless, Trickle };

// What the router answers; fixed before it serves, as its thread reads it.
struct TScript {
  TDescription Description = TDescription::Whole;
  // The wait after each byte is slept in 50 ms steps so that stop_ is checked between them.
  int TrickleMs = 2000;
  std::string ControlUrl = "/ctl/IPConn";  // absolute: elsewhere, say where nobody answers
  std::string RefusedPort = "25173";       // AddPortMapping of it fails as a taken port does
  std::string ExternalIp = "203.0.113.7";
  std::string WebAnswer;                     // the public-address page; empty: 404
  // Called while m_ is held, so it must not call Calls(), which would lock m_ again.
  std::function<void(const TSeen&)> OnCall;  // each request once recorded
};

class TScriptedRouter {
 public:
  // Port 0 lets the system choose one. Accept uses a 100 ms timeout so the loop sees stop_ soon,
  // and connections are served one at a time on this thread.
  explicit TScriptedRouter(TScript script = {}, int port = 0) : script_(std::move(script)) {
    listening_ = server_.Listen(port);
    serving_ = std::async(std::launch::async, [this] {
      while (!stop_)
        if (auto s = server_.Accept(100)) Serve(*s);
    });
  }
  int Port() const { return server_.Port(); }
  // After stop_ is set, get() waits for the serving thread. A hostile description stops sending
  // because it checks stop_.
  ~TScriptedRouter() {
    stop_ = true;
    serving_.get();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }
  bool Listening() const { return listening_; }
  std::string Location() const {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/rootDesc.xml";
  }
  // Returns a copy taken under the lock, since the serving thread appends concurrently.
  std::vector<TSeen> Calls() {
    std::lock_guard g(m_);
    return calls_;
  }

 private:
  // Reads until the blank line that ends the headers, waiting up to 2 s per read. A timeout or a
  // closed socket ends the connection without any reply.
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
    // The search runs on a lowercased copy of the same length, so the offset also fits the
    // original. For example, "Content-Length: 12" makes stoul read " 12" as 12.
    if (size_t at = lower.find("content-length:"); at != std::string::npos)
      length = std::stoul(head.substr(at + 15));
    // Keeps reading until the header, its four terminator bytes and length body bytes have
    // arrived.
    while (in.size() < headEnd + 4 + length) {
      if (s.WaitReadable(2000) <= 0) return;
      long n = s.RecvSome(buf, sizeof buf);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    TSeen seen;
    // For "POST /ctl/IPConn HTTP/1.1" this gives Method "POST" and Path "/ctl/IPConn".
    seen.Method = head.substr(0, head.find(' '));
    seen.Path = head.substr(seen.Method.size() + 1,
                            head.find(' ', seen.Method.size() + 1) - seen.Method.size() - 1);
    // For a value ending in "#AddPortMapping" with a closing quote, Action becomes
    // "AddPortMapping". Without '#', npos + 1 is 0 and the whole value is kept.
    if (size_t at = lower.find("soapaction:"); at != std::string::npos) {
      std::string v = head.substr(at + 11, head.find("\r\n", at) - at - 11);
      seen.Action = v.substr(v.find('#') + 1);
      seen.Action = seen.Action.substr(0, seen.Action.find('"'));
    }
    seen.Body = in.substr(headEnd + 4, length);
    {
      // The request is recorded before any reply, so even hostile description requests appear in
      // Calls().
      std::lock_guard g(m_);
      calls_.push_back(seen);
      if (script_.OnCall) script_.OnCall(seen);
    }
    std::string status = "200 OK", body;
    // The public-address page is checked first, so it is served even when the description is
    // scripted hostile.
    if (seen.Method == "GET" && seen.Path == "/register/ip/default.aspx?act=getip") {
      if (script_.WebAnswer.empty()) status = "404 Not Found";
      body = script_.WebAnswer;
    } else if (seen.Method == "GET" && script_.Description != TDescription::Whole) {
      ServeHostileDescription(s);
      return;
    } else if (seen.Method == "GET") {
      body = Description(script_.ControlUrl);
    } else if (seen.Action == "AddPortMapping" &&
               Tag(seen.Body, "NewExternalPort") == script_.RefusedPort) {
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
          "<NewExternalIPAddress>" +
          script_.ExternalIp +
          "</NewExternalIPAddress>"
          "</u:GetExternalIPAddressResponse>");
    } else {
      body = Envelope("<u:" + seen.Action +
                      "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\"/>");
    }
    // Connection: close with an exact Content-Length; each connection carries one request.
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
  // Sends until the client gives up or the router stops.
  void ServeHostileDescription(TTcpSocket& s) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n";
    if (!s.SendAll(head)) return;
    if (script_.Description == TDescription::Endless) {
      const std::string chunk(64 * 1024, ' ');
      while (!stop_ && s.SendAll("<!--" + chunk + "-->")) {
      }
      return;
    }
    std::string text = Description(script_.ControlUrl);
    for (size_t i = 0; i < text.size() && !stop_; ++i) {
      if (!s.SendAll(text.substr(i, 1))) return;
      for (int waited = 0; waited < script_.TrickleMs && !stop_; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // controlUrl is inserted as given. The relative default has to be resolved against Location() by
  // the client.
  static std::string Description(const std::string& controlUrl) {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
           "<deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<serviceList><service>"
           "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
           "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
           "<controlURL>" +
           controlUrl +
           "</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
           "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>"
           "</device></deviceList></device></deviceList></device></root>";
  }
  TScript script_;
  TTcpServer server_;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::future<void> serving_;
  // Guards calls_ and the OnCall invocation. script_ is read without it, which is why the script
  // is fixed before serving.
  std::mutex m_;
  std::vector<TSeen> calls_;
};

// Port comes from request bytes 4–5 and Lifetime from bytes 8–11, both big-endian. The defaulted
// == lets tests compare recorded maps directly.
struct TNatPmpMap {
  int Port = 0;
  unsigned Lifetime = 0;
  bool operator==(const TNatPmpMap&) const = default;
};

struct TNatPmpScript {
  // For example, a refused 25173 is answered as public port 25673.
  int RefusedPort = 0;  // mapped to another public port, as a taken port is
  std::string PublicIp = "198.51.100.9";
  bool Junk = false;  // every answer is bytes of no meaning
  std::function<void(const TNatPmpMap&)> OnMap;
};

// A NAT-PMP gateway on the protocol's port 5351 of every local address.
class TScriptedNatPmp {
 public:
  // BindBroadcast returning an empty string means success. The serving thread starts only then,
  // which is why the destructor checks valid().
  explicit TScriptedNatPmp(TNatPmpScript script) : script_(std::move(script)) {
    bound_ = socket_.BindBroadcast(5351).empty();
    if (bound_) serving_ = std::async(std::launch::async, [this] { Serve(); });
  }
  ~TScriptedNatPmp() {
    stop_ = true;
    if (serving_.valid()) serving_.get();
  }
  bool Bound() const { return bound_; }
  std::vector<TNatPmpMap> Maps() {
    std::lock_guard g(m_);
    return maps_;
  }

 private:
  static unsigned Byte(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }
  void Serve() {
    std::string address;
    for (size_t at = 0, n = 0; n < 4; ++n) {
      size_t dot = script_.PublicIp.find('.', at);
      address += static_cast<char>(std::stoi(script_.PublicIp.substr(at, dot - at)));
      at = dot + 1;
    }
    // The same four bytes go into every reply.
    const std::string epoch("\0\0\0\x01", 4);
    while (!stop_) {
      std::string in, from;
      int port = 0;
      // A 100 ms timeout lets the loop recheck stop_. Datagrams shorter than two bytes are
      // skipped.
      if (!socket_.RecvFrom(in, from, 100, 64, &port) || in.size() < 2) continue;
      std::string out;
      if (script_.Junk) {
        out.assign(16, '\xff');
      } else if (in[1] == 0) {
        out = std::string("\0\x80\0\0", 4) + epoch + address;
      } else if (in[1] == 2 && in.size() >= 12) {
        TNatPmpMap map{static_cast<int>(Byte(in, 4) << 8 | Byte(in, 5)),
                       Byte(in, 8) << 24 | Byte(in, 9) << 16 | Byte(in, 10) << 8 | Byte(in, 11)};
        {
          std::lock_guard g(m_);
          maps_.push_back(map);
        }
        if (script_.OnMap) script_.OnMap(map);
        int publicPort = map.Port == script_.RefusedPort ? map.Port + 500 : map.Port;
        // The reply echoes request bytes 4–5 and the lifetime bytes 8–11, with the public port
        // big-endian in between, 16 bytes in all.
        out = std::string("\0\x82\0\0", 4) + epoch + in.substr(4, 2) +
              static_cast<char>(publicPort >> 8) + static_cast<char>(publicPort & 255) +
              in.substr(8, 4);
      }
      // Other request types, and map requests shorter than 12 bytes, get no reply.
      if (!out.empty()) socket_.SendTo(from, port, out);
    }
  }
  TNatPmpScript script_;
  platform::TUdpSocket socket_;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<TNatPmpMap> maps_;
  std::future<void> serving_;
};

}  // namespace ScriptedRouter
