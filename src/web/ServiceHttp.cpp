/*
 * Runs the service's HTTP server on libmicrohttpd and adds the limits the library lacks. Access
 * gathers each request into a TRequest kept in the library's per-request state and refuses a body
 * over the cap, whether by its announced length or as it grows. It then answers on the loop thread
 * through the handler or, when MayHash says so, suspends the connection, hands the request to the
 * hashing pool, and answers on the next Access call once the pool is done. Notify keeps one
 * TConnection per socket in a shared set, Completed moves that connection's deadline on after each
 * answer, and the reaper thread shuts down sockets past their deadlines. Stop also runs from the
 * destructor.
 */
#include "web/ServiceHttp.h"

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "core/WorkerPool.h"
#include "platform/Socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// One TCP connection, for the deadlines the library does not keep.
struct TConnection {
  // The descriptor the library reports, used only for the reaper's shutdown; -1 when the library
  // gave none.
  int Fd = -1;
  Clock::time_point Started;
  Clock::time_point LastAnswer;  // or the start: the next whole request is due from here
  bool Hashing = false;          // waiting for the pool: its wait is the pool's bound
  // Set once the reaper has shut the socket down, so later sweeps leave it alone while the library
  // closes it.
  bool Cut = false;
};

// One request while it arrives and is answered.
struct TRequest {
  TServiceRequest Request;
  TConnection* Connection = nullptr;
  bool Refused = false;  // a reply was queued before the body ended
  bool Queued = false;   // handed to the hashing pool
  // Filled by the pool's task, or by TResume's 503 when the task never ran; its presence on a
  // later Access call means the request is ready to answer.
  std::optional<TServiceReply> Reply;
};

TServiceReply Plain(int status, const char* body, int retryAfter = 0) {
  TServiceReply reply;
  reply.Status = status;
  reply.Body = body;
  reply.RetryAfter = retryAfter;
  return reply;
}

}  // namespace

// State shared by the library's callbacks (each registered with this object as its context), the
// reaper and Stop; ConnectionsLock guards Connections and every TConnection's fields.
struct TServiceHttp::TImpl {
  TServiceHttpOptions Options;
  THandler Handler;
  TMayHash MayHash;
  MHD_Daemon* Daemon = nullptr;
  int Port = 0;
  std::unique_ptr<TWorkerPool> Pool;

  std::mutex ConnectionsLock;
  std::unordered_set<TConnection*> Connections;
  std::mutex StopLock;
  std::condition_variable StopWake;
  bool Stopping = false;
  std::thread Reaper;

  // MUST_COPY lets the reply, a temporary or a TRequest member, go away before its bytes are sent,
  // and the response is released right after queueing. MHD_NO, when no response can be made, makes
  // the library drop the connection.
  static MHD_Result Queue(MHD_Connection* c, const TServiceReply& reply) {
    MHD_Response* r = MHD_create_response_from_buffer(
        reply.Body.size(), const_cast<char*>(reply.Body.data()), MHD_RESPMEM_MUST_COPY);
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, reply.ContentType.c_str());
    if (reply.RetryAfter > 0)
      MHD_add_response_header(r, MHD_HTTP_HEADER_RETRY_AFTER,
                              std::to_string(reply.RetryAfter).c_str());
    MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(reply.Status), r);
    MHD_destroy_response(r);
    return ok;
  }

  // The socket context is the TConnection that Notify stored when the connection started; null
  // when the library gives no info.
  static TConnection* ConnectionOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<TConnection*>(info->socket_context) : nullptr;
  }

  // Resumes a request handed to the pool, with the pool's reply or, when the
  // task was dropped (queue full, stop), a "come back" answer.
  struct TResume {
    // Shared between Access and the pool's task: the destructor runs when the last copy goes,
    // after the task ran or when it was dropped unrun, so each suspended connection is resumed
    // once and always with a Reply set.
    TResume(TImpl* impl, MHD_Connection* connection, TRequest* request)
        : Impl(impl), Connection(connection), Request(request) {}
    TResume(const TResume&) = delete;
    TResume& operator=(const TResume&) = delete;
    TImpl* Impl;
    MHD_Connection* Connection;
    TRequest* Request;
    ~TResume() {
      if (!Request->Reply) Request->Reply = Plain(503, "Busy", Impl->Options.BusyRetrySeconds);
      MHD_resume_connection(Connection);
    }
  };

  MHD_Result Access(MHD_Connection* c, const char* url, const char* method, const char* upload,
                    size_t* uploadSize, void** state) {
    // The first call for a request finds no state: it records the headers and returns before any
    // body arrives; later calls carry body pieces, and the last one, with no data, answers.
    auto* request = static_cast<TRequest*>(*state);
    if (!request) {
      request = new TRequest;
      *state = request;
      request->Connection = ConnectionOf(c);
      TServiceRequest& r = request->Request;
      r.Method = method;
      r.Path = url;
      MHD_get_connection_values(
          c, MHD_GET_ARGUMENT_KIND,
          +[](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            auto& query = *static_cast<TForm*>(cls);
            // Arguments past kMaxFields are ignored; emplace keeps the first of a repeated name,
            // and an argument without a value becomes an empty string.
            if (query.size() < ServiceForm::kMaxFields) query.emplace(key, value ? value : "");
            return MHD_YES;
          },
          &r.Query);
      if (const char* f = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For"))
        r.ForwardedFor = f;
      const MHD_ConnectionInfo* peer =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      if (peer) r.PeerIp = platform::SocketAddressText(peer->client_addr);
      // A body announced longer than the cap is refused before a byte of it.
      if (const char* length =
              MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        // A length with no digits or with trailing characters is refused as well: with a cap of
        // 65536, both "70000" and "12x" get 413.
        char* end = nullptr;
        unsigned long long n = std::strtoull(length, &end, 10);
        if (end == length || *end || n > Options.MaxBodyBytes) {
          request->Refused = true;
          return Queue(c, Plain(413, "Request Entity Too Large"));
        }
      }
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      if (!request->Refused) {
        // Example: with 60000 bytes held and a cap of 65536, a piece of 8000 makes 68000 and is
        // refused.
        if (request->Request.Body.size() + *uploadSize > Options.MaxBodyBytes) {
          // A chunked body past the cap: answered now, the rest never read.
          request->Refused = true;
          *uploadSize = 0;
          return Queue(c, Plain(413, "Request Entity Too Large"));
        }
        request->Request.Body.append(upload, *uploadSize);
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    // The 413 was queued earlier, so there is nothing more to answer.
    if (request->Refused) return MHD_YES;
    // Back from the pool after TResume resumed the connection; clearing Hashing lets the reaper
    // watch it again.
    if (request->Reply) {
      if (request->Connection) {
        std::lock_guard g(ConnectionsLock);
        request->Connection->Hashing = false;
      }
      return Queue(c, *request->Reply);
    }
    // Queued keeps a request from going to the pool twice. Hashing is set before the suspend so
    // the reaper leaves the connection alone while it waits.
    if (!request->Queued && MayHash(request->Request)) {
      request->Queued = true;
      if (request->Connection) {
        std::lock_guard g(ConnectionsLock);
        request->Connection->Hashing = true;
      }
      MHD_suspend_connection(c);
      // Whichever of this copy and the task's copy goes last runs TResume's destructor, which
      // resumes the connection.
      auto resume = std::make_shared<TResume>(this, c, request);
      Pool->Submit([this, resume] { resume->Request->Reply = Handler(resume->Request->Request); });
      return MHD_YES;
    }
    // A request that costs no hash is answered here, on the loop's thread.
    return Queue(c, Handler(request->Request));
  }

  // Called by the library when a request ends, answered or not; the delete here pairs with the new
  // in Access. Restarting LastAnswer gives the connection's next request a full RequestSeconds.
  void Completed(MHD_Connection* c, void** state) {
    delete static_cast<TRequest*>(*state);
    *state = nullptr;
    if (TConnection* conn = ConnectionOf(c)) {
      std::lock_guard g(ConnectionsLock);
      conn->LastAnswer = Clock::now();
      conn->Hashing = false;
    }
  }

  // Runs when a connection starts and when it closes; the lock keeps the reaper from walking a
  // TConnection while it is added or deleted.
  void Notify(MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
    std::lock_guard g(ConnectionsLock);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* conn = new TConnection;
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      conn->Fd = info ? info->connect_fd : -1;
      conn->Started = conn->LastAnswer = Clock::now();
      Connections.insert(conn);
      *context = conn;
    } else {
      // Before the library closes the descriptor: the reaper never shuts
      // down a number that may already belong to another connection.
      auto* conn = static_cast<TConnection*>(*context);
      Connections.erase(conn);
      delete conn;
      *context = nullptr;
    }
  }

  // Shuts down the connections past their deadlines; the library then
  // sees the error and closes them on its own thread.
  void Reap() {
    // With its predicate, wait_for returns true as soon as Stopping is set, which ends the loop;
    // otherwise a sweep runs every 250 ms.
    std::unique_lock s(StopLock);
    while (!StopWake.wait_for(s, std::chrono::milliseconds(250), [this] { return Stopping; })) {
      auto now = Clock::now();
      std::lock_guard g(ConnectionsLock);
      for (TConnection* conn : Connections) {
        // A connection waiting on the pool is skipped, because its wait ends with the pool's
        // answer or TResume's 503.
        if (conn->Cut || conn->Hashing) continue;
        // Example: with RequestSeconds 10, a client that trickles header bytes with pauses shorter
        // than IdleSeconds but never finishes is cut 10 to 10.25 seconds after its start or last
        // answer.
        bool late = now - conn->LastAnswer > std::chrono::seconds(Options.RequestSeconds);
        bool old = now - conn->Started > std::chrono::seconds(Options.LifeSeconds);
        if (late || old) {
          platform::ShutdownDescriptor(conn->Fd);
          conn->Cut = true;
        }
      }
    }
  }
};

TServiceHttp::TServiceHttp(TServiceHttpOptions options, THandler handler, TMayHash mayHash)
    : impl_(std::make_unique<TImpl>()) {
  impl_->Options = std::move(options);
  impl_->Handler = std::move(handler);
  impl_->MayHash = std::move(mayHash);
}

TServiceHttp::~TServiceHttp() {
  // Stop returns at once when the server never started or is already stopped.
  Stop();
}

int TServiceHttp::Port() const {
  return impl_->Port;
}

bool TServiceHttp::Start(std::string& error) {
  TImpl& m = *impl_;
  const TServiceHttpOptions& o = m.Options;
  // Either PEM alone turns TLS on.
  bool tls = !o.CertPem.empty() || !o.KeyPem.empty();
  if (tls && !MHD_is_feature_supported(MHD_FEATURE_TLS)) {
    error = "this libmicrohttpd has no TLS";
    return false;
  }
  // Every connection costs a descriptor: the cap stays below what the process may open.
  long files = platform::RaiseOpenFileLimit();
  unsigned maxConnections = o.MaxConnections;
  if (files > 128) maxConnections = std::min<unsigned>(maxConnections, files - 64);
  // The socket is made here and passed in with MHD_OPTION_LISTEN_SOCKET, with a backlog of 1024.
  int listening = platform::ListenTcpSocket(o.Host, o.Port, 1024, error);
  if (listening < 0) return false;

  // The pool must exist before the daemon, since the very first request may be submitted to it.
  m.Pool = std::make_unique<TWorkerPool>("THashPool", o.HashThreads, o.HashQueue);
  // MHD_ALLOW_SUSPEND_RESUME is what lets Access suspend a connection while the pool works.
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  if (tls) flags |= MHD_USE_TLS;
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_LISTEN_SOCKET, listening, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(o.LoopThreads), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(maxConnections), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(o.ConnectionMemory), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, o.IdleSeconds, nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED,
       reinterpret_cast<intptr_t>(
           +[](void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
             static_cast<TImpl*>(cls)->Completed(c, state);
           }),
       &m},
      {MHD_OPTION_NOTIFY_CONNECTION,
       reinterpret_cast<intptr_t>(
           +[](void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
             static_cast<TImpl*>(cls)->Notify(c, context, code);
           }),
       &m},
  };
  // A value of 0 adds no per-address limit.
  if (o.MaxConnectionsPerAddress > 0)
    options.push_back({MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                       static_cast<intptr_t>(o.MaxConnectionsPerAddress), nullptr});
  if (tls) {
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(o.KeyPem.c_str())});
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(o.CertPem.c_str())});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  m.Daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr,
      +[](void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
          const char* upload, size_t* uploadSize, void** state) -> MHD_Result {
        return static_cast<TImpl*>(cls)->Access(c, url, method, upload, uploadSize, state);
      },
      &m, MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  // Without a daemon, the listening socket is still this code's to close.
  if (!m.Daemon) {
    platform::CloseDescriptor(listening);
    error = tls ? "cannot start the HTTPS server (is the certificate and key right?)"
                : "cannot start the HTTP server";
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(m.Daemon, MHD_DAEMON_INFO_BIND_PORT);
  // With Port 0 the system picks a port; reading back the bound port lets Port() report it.
  m.Port = info ? info->port : o.Port;
  // The reaper starts last, once there is a server whose connections it can cut.
  m.Reaper = std::thread([&m] { m.Reap(); });
  return true;
}

void TServiceHttp::Stop() {
  TImpl& m = *impl_;
  if (!m.Daemon) return;
  {
    // Stopping is set under StopLock so the reaper's wait sees it; the join then returns within
    // one sweep.
    std::lock_guard g(m.StopLock);
    m.Stopping = true;
  }
  m.StopWake.notify_all();
  if (m.Reaper.joinable()) m.Reaper.join();
  // Every suspended request is resumed (answered or told to come back)
  // before the server goes: the library needs that.
  m.Pool->Stop(5000);
  MHD_stop_daemon(m.Daemon);
  // Cleared so that a second Stop, such as the destructor's, does nothing.
  m.Daemon = nullptr;
}
