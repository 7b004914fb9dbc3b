// A scripted HTTP/HTTPS server on loopback for tests. Each route answers from a handler or a script of
// replies; every request is logged with its method, path, query, headers and body.
//
//   auto ca = qv::test::TestCa::shared();                  // CA + localhost certificate, made once per process
//   auto srv = qv::test::FakeServer::start_https(ca);
//   srv->script("GET", "/api/minecraft/launcher/gate", {Reply::json(401, "{}"), Reply::json(200, body)});
//   ... srv->url() is "https://127.0.0.1:<port>"; srv->requests() is the log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// A test CA and a server certificate for localhost, api.localhost and 127.0.0.1, made with the openssl
// program in a fresh temporary folder.
struct TestCa {
  std::filesystem::path dir;
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;

  // Makes the files in `dir` unless they are already there.
  static TestCa create(const std::filesystem::path& dir);
  // One CA per test process, in a temporary folder.
  static const TestCa& shared();
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // without "?"; empty when there is none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The client's port: one per connection.
  int peer_port = 0;

  // The first header of that name (compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  enum class Kind {
    Answer,  // status, headers and body
    Drop,    // the status line and headers, then the connection closes before the promised body
    Stall,   // no answer at all until the server stops
    Endless, // the status line and headers, then a chunked body that never ends
    Trickle, // the status line and headers with the body's length, then one byte of it every 200 ms
  };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  static Reply json(int status, std::string body) { return Reply{Kind::Answer, status, std::move(body)}; }
  static Reply text(int status, std::string body) { return Reply{Kind::Answer, status, std::move(body), "text/plain"}; }
  static Reply drop() { return Reply{Kind::Drop}; }
  static Reply stall() { return Reply{Kind::Stall}; }
  static Reply endless() { return Reply{Kind::Endless}; }
  static Reply trickle(std::string body) { return Reply{Kind::Trickle, 200, std::move(body), "application/octet-stream"}; }
  static Reply redirect(int status, std::string location) {
    Reply r{Kind::Answer, status};
    r.headers.emplace_back("Location", std::move(location));
    return r;
  }
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FakeServer {
 public:
  // A connection answers one request and is closed, unless `keep_connections`: then it stays open for
  // the next one, up to a second while idle (which the server's end may wait for).
  static std::unique_ptr<FakeServer> start_http(int port = 0);
  static std::unique_ptr<FakeServer> start_https(const TestCa& ca, int port = 0, bool keep_connections = false);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const;
  // "http(s)://<host>:<port>" without a trailing "/".
  std::string url(std::string_view host = "127.0.0.1") const;

  // Routes match method and path exactly; a later route for the same pair replaces the earlier one.
  // Unrouted requests are answered 404 and logged too.
  void route(std::string method, std::string path, Handler handler);
  // One reply per request in order; the last one repeats.
  void script(std::string method, std::string path, std::vector<Reply> replies);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(std::string_view path) const;
  void clear_log();

 private:
  struct Impl;
  explicit FakeServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A loopback port with nothing listening (connections are refused).
int closed_port();

}  // namespace qv::test
