// The serving side of sending and sharing (the receiver of sends, the owner
// of shares): one request loop over a connection, and the connection back to
// a computer that asked for one. The two features differ only in their
// exchange, the connection kind and how they answer.
//
// Thread rules: run on the feature's worker pool.
#pragma once

#include <functional>
#include <string>

#include "core/WorkerPool.h"
#include "net/SocketUtil.h"

namespace ServeLoop {
struct TServing {
  std::function<void(TTcpSocket&)> Exchange;     // one root exchange
  std::function<void(TTcpSocket&)> AnswerReuse;  // "37", as the feature writes it
  std::function<bool()> Running;
  int IdleSeconds = 60;
};
// Exchanges until the peer ends, goes quiet, or the feature stops; then the
// connection is shut down.
void Serve(TTcpSocket& s, const TServing& serving);

struct TBackConn {
  std::string ConnType;  // the kind the connection back announces
  // Told to the asking computer: the connection failed / no worker was free.
  std::function<void(const std::string&pcId)> TellError, TellBusy;
};
// Connects back to pcId on a free worker of pool and serves it there; a
// full pool tells the asking computer so.
void ServeBackConn(TWorkerPool& pool, const std::string& pcId, const TBackConn& back,
                   const std::function<void(TTcpSocket&)>& serve);
}  // namespace ServeLoop
