// The web service's HTTP server, built to face the Internet (libmicrohttpd):
// an event loop on a few threads, so a slow client holds a connection but no
// worker; a cap on connections in all and per address; request headers
// bounded by a connection's memory; a body cap that refuses a longer body
// (chunked or not) as soon as it shows; and deadlines of our own, since the
// library's time-out counts idle time only: a whole request must arrive
// within RequestSeconds of the connection's start or its last answer, and
// no connection lives longer than LifeSeconds. Requests that may cost a
// password hash run on a small pool of their own with a bounded queue (a
// burst waits there, or is told to come back), never on the loop's threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "web/ServiceRoutes.h"

struct TServiceHttpOptions {
  std::string Host;  // a dotted IPv4 address; empty: every address
  int Port = 0;
  std::string CertPem, KeyPem;  // both given: HTTPS
  unsigned LoopThreads = 2;
  unsigned MaxConnections = 4000;
  // 0: no cap (behind a proxy every connection comes from the proxy).
  unsigned MaxConnectionsPerAddress = 64;
  size_t ConnectionMemory = 32 * 1024;  // the request line and headers must fit
  size_t MaxBodyBytes = 64 * 1024;
  int IdleSeconds = 10;
  int RequestSeconds = 10;
  int LifeSeconds = 60;
  unsigned HashThreads = 2;
  size_t HashQueue = 64;
  int BusyRetrySeconds = 2;  // told to a request the full hashing queue turns away
};

class TServiceHttp {
 public:
  using THandler = std::function<TServiceReply(const TServiceRequest&)>;
  using TMayHash = std::function<bool(const TServiceRequest&)>;
  TServiceHttp(TServiceHttpOptions options, THandler handler, TMayHash mayHash);
  ~TServiceHttp();
  TServiceHttp(const TServiceHttp&) = delete;
  TServiceHttp& operator=(const TServiceHttp&) = delete;
  // Listens and serves; false with the reason.
  bool Start(std::string& error);
  // Ends the hashing pool (its queued requests still get their answers),
  // then the server.
  void Stop();
  int Port() const;

  struct TImpl;

 private:
  std::unique_ptr<TImpl> impl_;
};
