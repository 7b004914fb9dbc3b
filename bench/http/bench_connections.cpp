// Connection benchmark: eight community reads fired together at start-up, against the community API
// behind a link with 20 ms round trips. The API is an HTTP/2 server (fake_h2.mjs, node) answering each
// route's sample document; between it and the clients sits a loopback relay that holds every chunk 10 ms
// in each direction and the first chunk of a new connection one round trip more, as a TCP handshake would.
// In one run, rounds in turn of:
//   ours    the community commands' own path (stored token, authorised send, the answer read as JSON) on
//           the launcher's client (the process's kept connections, HTTP/2 streams sharing one connection),
//           after the start-up read that opens the connection;
//   before  the client as it was: one easy transfer per thread of the blocking pool on a libcurl share of
//           connections, DNS answers and TLS sessions, after the same start-up read on that share;
//   curl    libcurl alone after the same start-up read, the eight GETs with the bearer as streams of its
//           one kept connection.
// Reports the median time of the eight and the connections each opened for them, and the ratios
// (goal: ours at most 1.2 times curl).
// Usage: bench_connections [--rounds N] [--latency-ms N] [--check]
//   --check: exit with status 1 when the goal is missed (the figures are noisy on a busy machine).
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/api_client.hpp"
#include "core/community/client.hpp"
#include "support/fake_community_routes.hpp"
#include "support/fake_server.hpp"
#include "support/test_services.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qv;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_connections: %s\n", what.c_str());
  std::exit(2);
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A loopback relay that delays what passes through it.
class Relay {
 public:
  Relay(int upstream_port, std::chrono::milliseconds one_way) : upstream_(upstream_port), one_way_(one_way) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      die("relay: cannot listen");
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~Relay() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (auto& l : links_) {
      ::shutdown(l.client, SHUT_RDWR);
      ::shutdown(l.server, SHUT_RDWR);
      for (auto& t : l.threads) t.join();
      ::close(l.client);
      ::close(l.server);
    }
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  struct Pipe {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<Clock::time_point, std::string>> chunks;
    bool eof = false;
  };
  struct Link {
    int client = -1;
    int server = -1;
    Pipe up, down;
    std::vector<std::thread> threads;
  };

  static void no_delay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  static void read_side(int from, Pipe& p, Clock::duration delay, Clock::duration first_extra) {
    std::vector<char> buf(1 << 16);
    for (bool first = true;; first = false) {
      const ssize_t n = ::read(from, buf.data(), buf.size());
      std::lock_guard lk(p.mu);
      if (n <= 0) {
        p.eof = true;
        p.cv.notify_all();
        return;
      }
      p.chunks.emplace_back(Clock::now() + delay + (first ? first_extra : Clock::duration{}),
                            std::string(buf.data(), static_cast<std::size_t>(n)));
      p.cv.notify_all();
    }
  }

  static void write_side(int to, Pipe& p) {
    for (;;) {
      std::unique_lock lk(p.mu);
      p.cv.wait(lk, [&] { return !p.chunks.empty() || p.eof; });
      if (p.chunks.empty()) {
        ::shutdown(to, SHUT_WR);
        return;
      }
      auto [due, data] = std::move(p.chunks.front());
      p.chunks.pop_front();
      lk.unlock();
      std::this_thread::sleep_until(due);
      for (std::size_t off = 0; off < data.size();) {
        const ssize_t n = ::send(to, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
    }
  }

  void accept_loop() {
    for (;;) {
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0 || stopping_) {
        if (c >= 0) ::close(c);
        return;
      }
      const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(upstream_));
      if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("relay: cannot reach the API");
      no_delay(c);
      no_delay(s);
      ++accepted_;
      Link& l = links_.emplace_back();
      l.client = c;
      l.server = s;
      // The client's first bytes wait one round trip more: the handshake a real link would take.
      l.threads.emplace_back(read_side, c, std::ref(l.up), one_way_, 2 * one_way_);
      l.threads.emplace_back(write_side, s, std::ref(l.up));
      l.threads.emplace_back(read_side, s, std::ref(l.down), one_way_, Clock::duration{});
      l.threads.emplace_back(write_side, c, std::ref(l.down));
    }
  }

  int upstream_;
  std::chrono::milliseconds one_way_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::list<Link> links_;  // touched by the accepting thread, then by the destructor after it has ended
  std::thread acceptor_;
};

// The API server in a node process; it ends when its standard input closes.
struct Api {
  pid_t pid = 0;
  int stdin_fd = -1;
  int port = 0;
};

Api start_api(const test::TestCa& ca, const fs::path& work) {
  nlohmann::json routes = nlohmann::json::object();
  for (const auto& r : test::CommunityFake::routes()) {
    routes[r.method + " " + r.path] = r.sample;  // the path holds the API prefix
  }
  std::ofstream(work / "routes.json") << routes.dump();
  const fs::path port_file = work / "port";
  int in[2];
  if (::pipe(in) != 0) die("pipe");
  Api api;
  api.stdin_fd = in[1];
  const std::string cert = ca.server_cert.string(), key = ca.server_key.string(),
                    routes_file = (work / "routes.json").string(), port_path = port_file.string();
  const char* argv[] = {"node",        QV_FAKE_H2_SCRIPT,  cert.c_str(), key.c_str(), routes_file.c_str(),
                        port_path.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  if (posix_spawnp(&api.pid, "node", &fa, nullptr, const_cast<char**>(argv), environ) != 0) die("cannot start node");
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  for (int i = 0; i < 300 && api.port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream f(port_file);
    f >> api.port;
  }
  if (api.port == 0) die("the API server did not start");
  return api;
}

void stop_api(Api& api) {
  ::close(api.stdin_fd);
  ::kill(api.pid, SIGTERM);
  ::waitpid(api.pid, nullptr, 0);
}

// The eight reads the interface asks for when it starts, and the start-up read before them.
const std::vector<std::string>& start_up_reads() {
  static const std::vector<std::string> list = {"shop/items", "inventory",         "auction/wallet",
                                                "gacha/pools", "hud/rpg",          "hud/quest",
                                                "hud/server-status", "hud/online-members"};
  return list;
}
const char* const kStartUpRead = "hud/dungeon/list";

// A community read as the commands make it.
async::Task<Result<std::string>> community_read(Services s, std::string path) {
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  auto request = community::request_value(s, http::Request::get(api_url(s, path)), std::move(*token), path);
  co_return co_await std::move(request);
}

struct Round {
  double ms = 0;
  int connections = 0;
};

// The eight commands of our client, fired together after the start-up read.
Round ours(test::TestServices& t, const Relay& relay) {
  if (auto warm = async::block_on(community_read(t.services, kStartUpRead)); !warm) {
    die("the start-up read failed: " + warm.error().to_json());
  }
  const int before = relay.accepted();
  const auto t0 = Clock::now();
  std::vector<std::future<Result<std::string>>> answers;
  for (const auto& path : start_up_reads()) {
    answers.push_back(boost::asio::co_spawn(async::Runtime::shared().executor(), community_read(t.services, path),
                                            boost::asio::use_future));
  }
  for (auto& a : answers) {
    auto out = a.get();
    if (!out) die("a command failed: " + out.error().to_json());
  }
  return Round{ms_since(t0), relay.accepted() - before};
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

CURL* prepared_get(const std::string& url, const std::string& ca_file, curl_slist* headers) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
  return e;
}

void check_done(CURL* e, CURLcode rc) {
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK || status != 200) die("curl: a GET failed");
}

// The client as it was: every request an easy transfer of its own on a thread of the pool, the threads
// sharing connections, DNS answers and TLS sessions through a share handle.
Round before(const std::string& base, const std::string& ca_file, const Relay& relay) {
  static std::mutex locks[CURL_LOCK_DATA_LAST];
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void*) {
    locks[d].lock();
  });
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void*) { locks[d].unlock(); });
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer tok");
  auto get = [&](const std::string& path) {
    CURL* e = prepared_get(base + "/api/minecraft/launcher/" + path, ca_file, headers);
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    check_done(e, curl_easy_perform(e));
    curl_easy_cleanup(e);
  };
  get(kStartUpRead);
  const int opened = relay.accepted();
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (const auto& path : start_up_reads()) threads.emplace_back(get, path);
  for (auto& th : threads) th.join();
  Round r{ms_since(t0), relay.accepted() - opened};
  curl_share_cleanup(share);
  curl_slist_free_all(headers);
  return r;
}

// libcurl alone: the start-up read, then the eight GETs at once on its kept connection.
Round curl_alone(const std::string& base, const std::string& ca_file, const Relay& relay) {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer tok");
  auto run = [&](const std::vector<std::string>& paths) {
    std::vector<CURL*> easies;
    for (const auto& p : paths) {
      CURL* e = prepared_get(base + "/api/minecraft/launcher/" + p, ca_file, headers);
      curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
      curl_multi_add_handle(multi, e);
      easies.push_back(e);
    }
    int still = 1;
    while (still > 0) {
      curl_multi_perform(multi, &still);
      if (still > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg == CURLMSG_DONE) check_done(m->easy_handle, m->data.result);
    }
    for (CURL* e : easies) {
      curl_multi_remove_handle(multi, e);
      curl_easy_cleanup(e);
    }
  };
  run({kStartUpRead});
  const int before = relay.accepted();
  const auto t0 = Clock::now();
  run(start_up_reads());
  Round r{ms_since(t0), relay.accepted() - before};
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  int latency_ms = 20;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--latency-ms" && i + 1 < argc) {
      latency_ms = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--check") {
      check = true;
    } else {
      die("unknown argument " + a);
    }
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto& ca = test::TestCa::shared();
  const fs::path work = ca.ca_cert.parent_path();
  Api api = start_api(ca, work);
  double load[1] = {0};
  {
    Relay relay(api.port, std::chrono::milliseconds(latency_ms / 2));
    const std::string base = "https://127.0.0.1:" + std::to_string(relay.port());
    auto t = test::make_test_services(base, base);
    if (!t->store->set(TokenKind::Launcher, "tok")) die("no token");

    std::vector<double> kept, old, alone;
    int kept_conns = 0, old_conns = 0, alone_conns = 0;
    for (int r = 0; r < rounds; ++r) {
      // The order turns each round, so that a drift of the machine falls on all three alike.
      for (int k = 0; k < 3; ++k) {
        switch ((r + k) % 3) {
          case 0: {
            auto x = ours(*t, relay);
            kept.push_back(x.ms);
            kept_conns = std::max(kept_conns, x.connections);
            break;
          }
          case 1: {
            auto x = before(base, ca.ca_cert.string(), relay);
            old.push_back(x.ms);
            old_conns = std::max(old_conns, x.connections);
            break;
          }
          default: {
            auto x = curl_alone(base, ca.ca_cert.string(), relay);
            alone.push_back(x.ms);
            alone_conns = std::max(alone_conns, x.connections);
            break;
          }
        }
      }
    }
    getloadavg(load, 1);
    const double k = median(kept), f = median(old), c = median(alone);
    std::printf("eight community reads fired together at start-up, %d ms round trip, median of %d rounds "
                "(load average %.1f on %u cores):\n",
                latency_ms, rounds, load[0], std::thread::hardware_concurrency());
    std::printf("  ours              %7.1f ms  (at most %d new connections)\n", k, kept_conns);
    std::printf("  before            %7.1f ms  (at most %d new connections)\n", f, old_conns);
    std::printf("  curl, one kept    %7.1f ms  (at most %d new connections)\n", c, alone_conns);
    std::printf("ours vs curl on one kept connection: %.2fx (goal <= 1.2x); before vs ours: %.2fx\n", k / c, f / k);
    stop_api(api);
    if (check && k / c > 1.2) return 1;
  }
  return 0;
}
