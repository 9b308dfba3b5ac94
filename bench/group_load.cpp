// Load generator for dovecotebridge-service: simulated computers in groups
// of 100 log in once, then send heartbeats every 300 s, and each group's
// lone master reads the server number every 20 s (the program's rates).
// Prints the answer-time percentiles of the steady phase and, for a
// reference in the same run, those of the bare public-address page.
// Usage: db-group-load HOST PORT COMPUTERS SECONDS [THREADS]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Computer i belongs to group i / 100: computer 250 is in "g2", and that group's lone master is
// computer 200.
constexpr int kGroupSize = 100;

std::string Group(int computer) {
  return "g" + std::to_string(computer / kGroupSize);
}

// The same form for every request of a computer; its password matches the one its group signed up
// with, "load-g2" for computer 250.
httplib::Params Form(int computer) {
  return {{"CompanyName", Group(computer)},
          {"Password", "load-" + Group(computer)},
          {"PcID", "PC" + std::to_string(computer)},
          {"PcName", "pc " + std::to_string(computer)},
          {"LanIp", "10.0.0.1"},
          {"LanPort", "8585"},
          {"InternetIp", "203.0.113.1"},
          {"InternetPort", "25150"},
          {"CloudIDNumber", ""}};
}

struct TTimes {
  std::mutex m;
  std::vector<double> ms;
  void Add(double v) {
    std::lock_guard g(m);
    ms.push_back(v);
  }
  // Sorts under the lock and picks index q times the count, capped at the last: with 200 samples,
  // q 0.99 gives index 198; with none, 0.
  double At(double q) {
    std::lock_guard g(m);
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))];
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: db-group-load HOST PORT COMPUTERS SECONDS [THREADS]\n");
    return 1;
  }
  const std::string host = argv[1];
  const int port = std::atoi(argv[2]);
  const int computers = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  const int threads = argc > 5 ? std::atoi(argv[5]) : 16;
  // Rounded up: 250 computers make 3 groups, the last with 50.
  const int groups = (computers + kGroupSize - 1) / kGroupSize;
  const std::string list = "/register/company/GetCompanyList.aspx?cmd=";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the bench script times the phases by these lines
  std::atomic<int> failures{0};
  // The first few failures are shown, with what came back.
  auto failed = [&](const char* what, const httplib::Result& r) {
    // Every failure is counted, only the first five printed; the reply body is cut to 80
    // characters.
    if (++failures <= 5)
      std::fprintf(stderr, "%s failed: %s\n", what,
                   r ? (std::to_string(r->status) + " " + r->body.substr(0, 80)).c_str()
                     : httplib::to_string(r.error()).c_str());
  };

  // Each worker has its own client and takes the next index from the shared counter, so every
  // index from 0 to count - 1 runs once.
  auto parallel = [&](int count, auto&& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        httplib::Client c(host, port);
        for (int i; (i = next++) < count;) job(c, i);
      });
    for (auto& t : pool) t.join();
  };

  auto start = Clock::now();
  parallel(groups, [&](httplib::Client& c, int g) {
    auto r = c.Post("/RemoteGroupSignup.aspx",
                    httplib::Params{{"groupname", "g" + std::to_string(g)},
                                    {"email", "load@example.org"},
                                    {"password", "load-g" + std::to_string(g)}});
    // A group that already exists counts as signed up too.
    if (!r || (r->body != "completed" && r->body != "exist")) failed("sign-up", r);
  });
  std::printf("%d groups signed up in %.1f s\n", groups,
              std::chrono::duration<double>(Clock::now() - start).count());
  start = Clock::now();
  parallel(computers, [&](httplib::Client& c, int i) {
    auto r = c.Post(list + "login", Form(i));
    // A login succeeds only when the reply begins with "OK<Result/>".
    if (!r || r->body.rfind("OK<Result/>", 0) != 0) failed("login", r);
  });
  std::printf("%d computers logged in in %.1f s\n", computers,
              std::chrono::duration<double>(Clock::now() - start).count());

  // The steady phase: each request at its moment, spread evenly.
  struct TRequest {
    double at;
    int computer;
    bool number;
  };
  std::vector<TRequest> plan;
  for (int i = 0; i < computers; ++i)
    for (double t = (i % 300) + (i % 7) / 7.0; t < seconds; t += 300) plan.push_back({t, i, false});
  for (int g = 0; g < groups; ++g)
    for (double t = (g % 20) + (g % 3) / 3.0; t < seconds; t += 20)
      plan.push_back({t, g * kGroupSize, true});
  // Sorted by time, so the shared index hands the requests out in the order they are due.
  std::sort(plan.begin(), plan.end(),
            [](const TRequest& a, const TRequest& b) { return a.at < b.at; });
  TTimes group, reference;
  auto phase = Clock::now();
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // A new connection per request, as the program makes them.
      httplib::Client c(host, port);
      for (size_t i; (i = next++) < plan.size();) {
        // A request already due is sent at once; the time recorded runs from sending, not from the
        // planned moment.
        std::this_thread::sleep_until(phase + std::chrono::duration<double>(plan[i].at));
        auto sent = Clock::now();
        auto r = c.Post(list + (plan[i].number ? "readservernumber" : "heartbeat"),
                        Form(plan[i].computer));
        group.Add(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        if (!r || r->status != 200) failed(plan[i].number ? "number" : "heartbeat", r);
        // Every fiftieth request of the plan is followed, on the same thread, by a timed read of
        // the public-address page.
        if (i % 50 == 0) {
          sent = Clock::now();
          auto ip = c.Get("/register/ip/default.aspx?act=getip");
          reference.Add(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
          if (!ip) failed("public address", ip);
        }
      }
    });
  for (auto& t : pool) t.join();
  // The planned rate over the given duration, not a measured one.
  double rate = static_cast<double>(plan.size()) / seconds;
  std::printf("steady phase: %zu requests in %d s (%.0f/s)\n", plan.size(), seconds, rate);
  std::printf("group commands: p50 %.2f ms  p99 %.2f ms\n", group.At(0.5), group.At(0.99));
  std::printf("public-address page (reference): p50 %.2f ms  p99 %.2f ms\n", reference.At(0.5),
              reference.At(0.99));
  // The reference p99 is taken as at least 0.001 ms, so a zero does not divide.
  std::printf("p99 ratio group/reference: %.1f\n",
              group.At(0.99) / std::max(0.001, reference.At(0.99)));
  std::printf("failed requests: %d\n", failures.load());
  // Any failed request makes the exit code 1.
  return failures == 0 ? 0 : 1;
}
