/*
 * Runs a loopback HTTP or HTTPS server for tests on a background thread with cpp-httplib, and
 * makes the certificates it serves by running the openssl command-line tool. Every request,
 * whatever its method, goes through Impl::handle. That method logs the request under the mutex,
 * looks up a handler by the key "METHOD path" and turns the returned Reply into a normal, dropped,
 * stalled, endless or trickled response. The destructor sets the shared stopping flag and wakes
 * the condition variable before stopping the server, so stalled handlers and slow content
 * providers return and the listener thread can be joined. TestCa::shared builds one CA per process
 * in a mkdtemp folder and deletes it at exit.
 */
#include "support/fake_server.hpp"
#include "support/listen_options.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <chrono>
#include <thread>

namespace qv::test {
namespace {

// Compares through tolower on unsigned char, so header names match whatever their case; strings of
// different lengths never match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Runs the command through the shell with its output discarded; any non-zero status becomes an
// exception that names the command.
void run(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("test CA: failed: " + cmd);
}

// Single quotes keep a folder with spaces as one shell argument to openssl.
std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

// Reuses a complete set already in dir. Otherwise it makes a CA key and self-signed certificate,
// then a server key and signing request, and signs the server certificate with the extension file.
TestCa TestCa::create(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  TestCa ca{dir, dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  // All three final files must exist; the renames below put them in place last, so their presence
  // means a finished set.
  if (std::filesystem::exists(ca.ca_cert) && std::filesystem::exists(ca.server_cert) &&
      std::filesystem::exists(ca.server_key)) {
    return ca;
  }
  // Working files that stay in the folder beside the final ones.
  const auto ca_key = dir / "ca.key";
  const auto csr = dir / "server.csr";
  const auto ext = dir / "server.ext";
  {
    std::FILE* f = std::fopen(ext.c_str(), "w");
    if (!f) throw std::runtime_error("test CA: cannot write " + ext.string());
    std::fputs(
        "subjectAltName=DNS:localhost,DNS:api.localhost,DNS:cdn.localhost,DNS:meta.localhost,DNS:resources.localhost,DNS:libraries.localhost,DNS:fabric-meta.localhost,DNS:fabric-maven.localhost,DNS:session.localhost,DNS:textures.localhost,DNS:login.localhost,DNS:user-auth.localhost,DNS:xsts.localhost,DNS:mc-services.localhost,IP:127.0.0.1\n"
        "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n",
        f);
    std::fclose(f);
  }
  // Shared key options: a new P-256 EC key written without a passphrase (-nodes), so the server
  // can load it unattended.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // Self-signed CA valid for 3 days, marked CA with certificate and CRL signing rights.
  run("openssl req -x509" + ec + " -keyout " + q(ca_key) + " -out " + q(dir / "ca.tmp") +
      " -days 3 -subj '/CN=Quorvane Test CA' -addext basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign,cRLSign");
  run("openssl req" + ec + " -keyout " + q(dir / "server.key.tmp") + " -out " + q(csr) + " -subj '/CN=localhost'");
  // -CAcreateserial writes a serial file next to the CA files on first use.
  run("openssl x509 -req -in " + q(csr) + " -CA " + q(dir / "ca.tmp") + " -CAkey " + q(ca_key) +
      " -CAcreateserial -days 3 -extfile " + q(ext) + " -out " + q(dir / "server.tmp"));
  // Renamed into place last, so a concurrent reader never sees half a set.
  std::filesystem::rename(dir / "server.key.tmp", ca.server_key);
  std::filesystem::rename(dir / "server.tmp", ca.server_cert);
  std::filesystem::rename(dir / "ca.tmp", ca.ca_cert);
  return ca;
}

// The lambda runs once, on the first call, and every later call on any thread gets the same
// object; if it throws, the next call tries again.
const TestCa& TestCa::shared() {
  static const TestCa ca = [] {
    // mkdtemp replaces the six X characters in place, hence the writable string buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qv-test-ca-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("test CA: no temporary folder");
    return create(tmpl);
  }();
  // The CA's folder goes with the test process.
  static const struct Remover {
    // create puts ca.pem directly inside the folder, so ca_cert's parent_path is the mkdtemp
    // folder.
    std::filesystem::path dir;
    // Runs at process exit, before ca is destroyed because it was constructed after it; the
    // error_code overload keeps a failed removal from throwing out of a destructor.
    ~Remover() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remover{ca.ca_cert.parent_path()};
  return ca;
}

// Linear search in recorded order, so a repeated header yields its first value.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

// mu guards stopping, routes and log. httplib worker threads can run handle for several requests
// at once.
struct FakeServer::Impl {
  std::unique_ptr<httplib::Server> server;
  bool tls = false;
  int port = 0;
  std::thread thread;

  mutable std::mutex mu;
  std::condition_variable stopping_cv;
  bool stopping = false;
  std::map<std::string, Handler> routes;
  std::vector<RecordedRequest> log;

  static std::unique_ptr<Impl> start(const TestCa* ca, int port, bool keep_connections);
  // Copies the request, then logs it and reads the route under mu. The handler is called with the
  // lock released, so a handler may itself call route or requests.
  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    // target still holds the query, so it is split off here and kept undecoded: "/a?x=1" gives
    // path "/a" and query "x=1", while "/a" leaves the query empty.
    auto qpos = req.target.find('?');
    r.path = req.target.substr(0, qpos);
    if (qpos != std::string::npos) r.query = req.target.substr(qpos + 1);
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;
    r.peer_port = req.remote_port;

    // Copied out so the route map can change once the lock is dropped.
    Handler h;
    {
      std::lock_guard lk(mu);
      log.push_back(r);
      auto it = routes.find(r.method + " " + r.path);
      if (it != routes.end()) h = it->second;
    }
    // Unrouted requests were already logged above before getting this 404.
    Reply reply = h ? h(r) : Reply::text(404, "not found");
    switch (reply.kind) {
      // Holds the worker thread until the destructor sets stopping.
      case Reply::Kind::Stall: {
        std::unique_lock lk(mu);
        stopping_cv.wait(lk, [&] { return stopping; });
        res.status = 503;
        return;
      }
      case Reply::Kind::Drop:
        res.status = reply.status;
        // Promises 64 bytes, but the provider returns false at once, so the connection ends after
        // the headers with no body.
        res.set_content_provider(64, reply.content_type, [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      case Reply::Kind::Trickle:
        res.status = reply.status;
        // The length is the whole body. Each provider call waits 200 ms, or returns false as soon
        // as stopping is set, and then writes the one byte at offset; a 5-byte body takes about a
        // second.
        res.set_content_provider(reply.body.size(), reply.content_type,
                                 [this, body = reply.body](size_t offset, size_t, httplib::DataSink& sink) {
                                   // The lock is held only for the wait and released before
                                   // writing, so a slow sink blocks neither other requests nor the
                                   // destructor.
                                   std::unique_lock lk(mu);
                                   if (stopping_cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return stopping; })) {
                                     return false;
                                   }
                                   lk.unlock();
                                   return sink.write(body.data() + offset, 1);
                                 });
        return;
      case Reply::Kind::Endless:
        res.status = reply.status;
        // Chunked with no length: each call writes 64 KiB of spaces and returns true until
        // stopping is set.
        res.set_chunked_content_provider(reply.content_type, [this](size_t, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, ' ');
          {
            std::lock_guard lk(mu);
            if (stopping) return false;
          }
          return sink.write(chunk.data(), chunk.size());
        });
        return;
      case Reply::Kind::Answer:
        res.status = reply.status;
        // Extra headers, such as Location from Reply::redirect; the content type comes from
        // set_content.
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        res.set_content(reply.body, reply.content_type);
        return;
    }
  }
};

FakeServer::FakeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

// With a CA, an SSLServer loads the server certificate and key; is_valid reports a failed load,
// which becomes an exception.
std::unique_ptr<httplib::Server> make_server(const TestCa* ca) {
  std::unique_ptr<httplib::Server> s;
  if (ca) {
    auto tls = std::make_unique<httplib::SSLServer>(ca->server_cert.c_str(), ca->server_key.c_str());
    if (!tls->is_valid()) throw std::runtime_error("fake server: TLS set-up failed");
    s = std::move(tls);
  } else {
    s = std::make_unique<httplib::Server>();
  }
  reuse_address_only(*s);
  return s;
}

}  // namespace

std::unique_ptr<FakeServer::Impl> FakeServer::Impl::start(const TestCa* ca, int port, bool keep_connections) {
  auto impl = std::make_unique<FakeServer::Impl>();
  impl->tls = ca != nullptr;
  impl->server = make_server(ca);
  // The handler captures the raw pointer. The Impl object stays at this address when the
  // unique_ptr is moved into FakeServer.
  auto* raw = impl.get();
  auto h = [raw](const httplib::Request& req, httplib::Response& res) { raw->handle(req, res); };
  auto& s = *impl->server;
  s.Get(".*", h);
  s.Post(".*", h);
  s.Put(".*", h);
  s.Patch(".*", h);
  s.Delete(".*", h);
  s.Options(".*", h);
  // One request per connection unless asked, so stopping never waits for an idle keep-alive connection.
  s.set_keep_alive_max_count(keep_connections ? 1000 : 1);
  // With kept connections, an idle one closes after one second, which bounds how long stopping
  // waits for it.
  if (keep_connections) s.set_keep_alive_timeout(1);
  if (port == 0) {
    impl->port = s.bind_to_any_port("127.0.0.1");
  } else {
    // A fixed port can still be held for a moment by a fake of the test before this one that is ending.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(65);
    // Retries every 200 ms until the 65-second deadline; a port still taken by then becomes -1 and
    // the throw below.
    bool bound = s.bind_to_port("127.0.0.1", port);
    while (!bound && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      bound = s.bind_to_port("127.0.0.1", port);
    }
    impl->port = bound ? port : -1;
  }
  if (impl->port <= 0) throw std::runtime_error("fake server: cannot bind a loopback port");
  // listen_after_bind blocks until stop() is called from the destructor.
  impl->thread = std::thread([raw] { raw->server->listen_after_bind(); });
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl;
}

// Plain HTTP always uses one request per connection.
std::unique_ptr<FakeServer> FakeServer::start_http(int port) {
  return std::unique_ptr<FakeServer>(new FakeServer(Impl::start(nullptr, port, false)));
}

std::unique_ptr<FakeServer> FakeServer::start_https(const TestCa& ca, int port, bool keep_connections) {
  return std::unique_ptr<FakeServer>(new FakeServer(Impl::start(&ca, port, keep_connections)));
}

// The flag is set under mu before notify_all, so a Stall waiter cannot miss it between its check
// and its wait. stop() then ends listen_after_bind, and join waits for the thread.
FakeServer::~FakeServer() {
  {
    std::lock_guard lk(impl_->mu);
    impl_->stopping = true;
  }
  impl_->stopping_cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeServer::port() const { return impl_->port; }

std::string FakeServer::url(std::string_view host) const {
  return std::string(impl_->tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(impl_->port);
}

void FakeServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lk(impl_->mu);
  // The key is built the same way as in handle, so GET and POST on one path are separate routes.
  impl_->routes[method + " " + path] = std::move(handler);
}

// The replies and the counter live in shared_ptrs inside the handler, so every copy of it shares
// them. Their own mutex serves requests handled at once. The counter keeps rising and the index is
// clamped: with 2 replies, requests 0, 1, 2 and 3 get replies 0, 1, 1 and 1.
void FakeServer::script(std::string method, std::string path, std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("fake server: a script needs at least one reply");
  auto state = std::make_shared<std::pair<std::mutex, std::vector<Reply>>>();
  state->second = std::move(replies);
  auto next = std::make_shared<size_t>(0);
  route(std::move(method), std::move(path), [state, next](const RecordedRequest&) {
    std::lock_guard lk(state->first);
    // replies is never empty here, so size() - 1 cannot wrap.
    size_t i = std::min(*next, state->second.size() - 1);
    ++*next;
    return state->second[i];
  });
}

// Returns a copy, so the caller can read it while requests keep arriving.
std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lk(impl_->mu);
  return impl_->log;
}

// Compares the path without its query, exactly.
std::vector<RecordedRequest> FakeServer::requests(std::string_view path) const {
  std::lock_guard lk(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->log) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

// Routes stay in place; only the log is emptied.
void FakeServer::clear_log() {
  std::lock_guard lk(impl_->mu);
  impl_->log.clear();
}

// Binds a TCP socket to loopback port 0 so the kernel assigns a free port, reads the number back
// with getsockname, then closes the socket without listening.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);  // bound but never listening, then closed: connections are refused
  // sin_port is in network byte order.
  return ntohs(a.sin_port);
}

}  // namespace qv::test
