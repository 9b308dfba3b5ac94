/*
 * Serves a connection one exchange after another, and opens a connection back to a computer that
 * asked for one, on a pool worker.
 */
#include "transfer/ServeLoop.h"

#include "net/NetPcInfo.h"
#include "net/TcpConn.h"
#include "transfer/Listing.h"

namespace ServeLoop {

void Serve(TTcpSocket& s, const TServing& serving) {
  for (;;) {
    serving.Exchange(s);
    // Between exchanges: "<33>" keeps the connection, "37" starts another.
    if (!WaitNextExchange(s, serving.IdleSeconds, serving.Running, [&] { serving.AnswerReuse(s); }))
      break;
  }
}

void ServeBackConn(TWorkerPool& pool, const std::string& pcId, const TBackConn& back,
                   const std::function<void(TTcpSocket&)>& serve) {
  // pcId, back and serve are copied because the task can run after this call returns. When no
  // worker is idle, the asking computer is told the pool is busy.
  bool taken = pool.SubmitIfIdle([&pool, pcId, back, serve] {
    TTcpSocket s;
    auto watch = pool.Watch(s);
    TMyTcpConn conn(s);
    conn.SetConnSocket(MyNetPcInfoReadUtil::ReadIp(pcId), MyNetPcInfoReadUtil::ReadPort(pcId));
    conn.SetConnType(back.ConnType);
    // A failed connection is reported to the asking computer, and nothing is served.
    if (!conn.Conn()) {
      back.TellError(pcId);
      return;
    }
    serve(s);
  });
  if (!taken) back.TellBusy(pcId);
}

}  // namespace ServeLoop
