/*
 * Tests http::Client: CA trust, request headers, how redirects keep or drop Authorization, status
 * error text, transport failure flags and their wording, connection reuse across callers, body
 * size limits, and parse_url. tls_client trusts the test CA and takes a stall timeout. perform is
 * called directly, and send is driven by block_on.
 */
#include <cctype>
#include "core/http.hpp"
#include "core/http_limits.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/download_stream.hpp"
#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

using test::FakeServer;
using test::Reply;
using test::TestCa;

http::Client tls_client(std::chrono::milliseconds stall = std::chrono::seconds(60)) {
  Endpoints e{"", "", TestCa::shared().ca_cert.string()};
  auto o = client_options(e);
  // The default of 60 seconds keeps stalls out of the way; only the stall test shortens it.
  o.stall_timeout = stall;
  return http::Client(o);
}

TEST(HttpClient, SendsUserAgentBodyAndHeadersOverTls) {
  auto srv = FakeServer::start_https(TestCa::shared());
  srv->script("POST", "/p", {Reply::json(201, R"({"ok":true})")});
  auto client = tls_client();
  auto r = async::block_on(client.send(http::Request::post_json(srv->url("localhost") + "/p?x=1", R"({"a":1})")));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"ok":true})");
  auto log = srv->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].query, "x=1");
  EXPECT_EQ(log[0].body, R"({"a":1})");
  EXPECT_EQ(log[0].header("User-Agent"), "quorvane-launcher/0.1.34");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
}

TEST(HttpClient, PostWithoutBodySendsNoContentType) {
  auto srv = FakeServer::start_http();
  http::Request r;
  r.method = "POST";
  r.url = srv->url() + "/refresh";
  // tls_client also works against a plain http server. A POST with no body sends no Content-Type.
  auto out = tls_client().perform(r);
  ASSERT_TRUE(out);
  auto log = srv->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, "");
  EXPECT_EQ(log[0].header("Content-Type"), std::nullopt);
}

TEST(HttpClient, RefusesAServerTheCaDoesNotVouchFor) {
  auto srv = FakeServer::start_https(TestCa::shared());
  http::Client system_store(client_options(Endpoints{}));
  // Without the test CA path, the handshake fails before any HTTP request reaches the server.
  auto out = system_store.perform(http::Request::get(srv->url() + "/x"));
  ASSERT_FALSE(out);
  EXPECT_TRUE(srv->requests().empty());
}

TEST(HttpClient, StatusErrorNamesStatusReasonAndAddress) {
  http::Response r;
  r.url = "https://api.localhost:1/api/minecraft/launcher/gate";
  r.status = 404;
  // Known codes get their reason phrase, while 599 gets only its number. is_error_status covers
  // exactly 400 through 599.
  EXPECT_EQ(http::status_error(r), "404 Not Found (https://api.localhost:1/api/minecraft/launcher/gate)");
  r.status = 599;
  EXPECT_EQ(http::status_error(r), "599 (https://api.localhost:1/api/minecraft/launcher/gate)");
  EXPECT_FALSE(http::is_error_status(399));
  EXPECT_TRUE(http::is_error_status(400));
  EXPECT_TRUE(http::is_error_status(599));
  EXPECT_FALSE(http::is_error_status(600));
}

TEST(HttpClient, RedirectKeepsTheBearerOnlyOnTheSameOrigin) {
  auto a = FakeServer::start_http();
  auto b = FakeServer::start_http();
  // A relative Location resolves against the request URL, so this redirect stays on the same
  // origin.
  a->script("GET", "/same", {Reply::redirect(302, "/final")});
  a->script("GET", "/final", {Reply::json(200, "{}")});
  a->script("GET", "/other-port", {Reply::redirect(307, b->url() + "/final")});
  // Same server, but named by another host name than url()'s default, so it counts as a new
  // origin.
  a->script("GET", "/other-host", {Reply::redirect(301, a->url("localhost") + "/final")});
  b->script("GET", "/final", {Reply::json(200, "{}")});
  auto client = tls_client();
  for (const char* path : {"/same", "/other-port", "/other-host"}) {
    // Each request carries Authorization. Only the same-origin redirect keeps it.
    http::Request r = http::Request::get(a->url() + path);
    r.set_header("Authorization", "Bearer secret");
    auto out = client.perform(r);
    ASSERT_TRUE(out) << path;
    EXPECT_EQ(out->status, 200) << path;
  }
  auto finals_a = a->requests("/final");
  ASSERT_EQ(finals_a.size(), 2u);
  EXPECT_EQ(finals_a[0].header("Authorization"), "Bearer secret");  // same origin
  EXPECT_EQ(finals_a[1].header("Authorization"), std::nullopt);     // 127.0.0.1 -> localhost
  auto finals_b = b->requests("/final");
  ASSERT_EQ(finals_b.size(), 1u);
  EXPECT_EQ(finals_b[0].header("Authorization"), std::nullopt);  // another port
}

TEST(HttpClient, RedirectFromHttpsToHttpIsATransportFailure) {
  auto plain = FakeServer::start_http();
  auto tls = FakeServer::start_https(TestCa::shared());
  tls->script("GET", "/down", {Reply::redirect(302, plain->url() + "/x")});
  // A downgrade to http fails the whole request, and the plain server never sees it.
  auto out = tls_client().perform(http::Request::get(tls->url() + "/down"));
  EXPECT_FALSE(out);
  EXPECT_TRUE(plain->requests().empty());
}

TEST(HttpClient, StalledAndDroppedTransfersAreTransportFailures) {
  auto srv = FakeServer::start_http();
  srv->script("GET", "/stall", {Reply::stall()});
  srv->script("GET", "/drop", {Reply::drop()});
  // A one-second stall timeout keeps the stalled case short.
  auto client = tls_client(std::chrono::seconds(1));
  auto stalled = client.perform(http::Request::get(srv->url() + "/stall"));
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(stalled.error().timed_out);
  auto dropped = client.perform(http::Request::get(srv->url() + "/drop"));
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().during_body);
  auto refused = client.perform(http::Request::get("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().connect_failed);
  // The flags separate failure points: a refused connection never reaches the body.
  EXPECT_FALSE(refused.error().during_body);
  // The interface shows its network sentence for texts holding one of these words.
  auto reads_as_network = [](std::string text) {
    // Only ASCII letters change case, so the Korean word matches as written.
    for (auto& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* word : {"network", "fetch", "timeout", "연결", "timed out"}) {
      if (text.find(word) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(reads_as_network(stalled.error().text)) << stalled.error().text;
  EXPECT_TRUE(reads_as_network(dropped.error().text)) << dropped.error().text;
  EXPECT_TRUE(reads_as_network(refused.error().text)) << refused.error().text;
}

// Requests in turn from every kind of caller (on this thread, on the pool, another client, a streamed
// download) travel on one kept connection.
TEST(HttpClient, RequestsInTurnShareOneKeptConnection) {
  // The server records each request's peer port. A single port across all requests means one
  // connection was kept and reused.
  auto srv = FakeServer::start_https(TestCa::shared(), 0, true);
  srv->script("GET", "/x", {Reply::json(200, "{}")});
  {
    auto t = test::make_test_services(srv->url("localhost"), srv->url("localhost"));
    auto other = tls_client();
    const auto url = srv->url("localhost") + "/x";
    // Two rounds of four callers give the eight requests counted below.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(t->services.http->perform(http::Request::get(url)));
      ASSERT_TRUE(async::block_on(t->services.http->send(http::Request::get(url))));
      ASSERT_TRUE(other.perform(http::Request::get(url)));
      ASSERT_TRUE(async::block_on(download_to_file(t->services, url, "x", std::nullopt, StreamOptions{},
                                                   t->app_data / "x")));
    }
  }
  std::set<int> ports;
  for (const auto& r : srv->requests()) ports.insert(r.peer_port);
  EXPECT_EQ(srv->requests().size(), 8u);
  EXPECT_EQ(ports.size(), 1u);
}

TEST(HttpClient, BodiesAreHeldToTheRequestsLimit) {
  auto srv = FakeServer::start_http();
  srv->script("GET", "/endless", {Reply::endless(), Reply::endless()});
  // Each path is scripted twice because the loop requests each of them twice.
  srv->script("GET", "/big", {Reply::text(200, std::string(3000, 'x')), Reply::text(200, std::string(3000, 'x'))});
  http::Client client(client_options(Endpoints{}));
  struct Case {
    const char* path;
    std::size_t limit;
    const char* text;
  };
  // The limit text picks the largest exact unit: 2048 shows as 2 KiB, 3<<20 as 3 MiB, and 2999 in
  // bytes. The 200 status stays in the error.
  for (const Case& c : {Case{"/endless", 2048, "응답 본문이 한도(2 KiB)를 넘었습니다"},
                        Case{"/endless", std::size_t{3} << 20, "응답 본문이 한도(3 MiB)를 넘었습니다"},
                        Case{"/big", 2048, "응답 본문이 한도(2 KiB)를 넘었습니다"},
                        Case{"/big", 2999, "응답 본문이 한도(2999 B)를 넘었습니다"}}) {
    http::Request r = http::Request::get(srv->url() + c.path);
    r.max_body = c.limit;
    auto out = client.perform(r);
    ASSERT_FALSE(out) << c.path;
    EXPECT_TRUE(out.error().body_over_limit);
    EXPECT_EQ(out.error().status, 200);
    EXPECT_EQ(out.error().text, c.text);
  }
  http::Request exact = http::Request::get(srv->url() + "/big");
  exact.max_body = 3000;
  // A body exactly at the limit passes, so the limit is inclusive. /big is scripted again because
  // both earlier replies were used.
  srv->script("GET", "/big", {Reply::text(200, std::string(3000, 'x'))});
  auto whole = client.perform(exact);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body.size(), 3000u);
}

TEST(UrlParser, FindsTheRealHost) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    long port;
  };
  // The scheme and host are lower-cased, and the host is the part after any userinfo "@". Default
  // ports are filled in: 443 for https, 80 for http.
  const Case cases[] = {
      {"https://Quorvane.KR/x", "https", "quorvane.kr", 443},
      {"https://quorvane.kr@evil.example/x", "https", "evil.example", 443},
      {"https://evil.example:1@quorvane.kr:8443/x", "https", "quorvane.kr", 8443},
      {"HTTP://api.quorvane.kr", "http", "api.quorvane.kr", 80},
  };
  for (const auto& c : cases) {
    auto p = http::parse_url(c.url);
    ASSERT_TRUE(p) << c.url;
    EXPECT_EQ(p->scheme, c.scheme) << c.url;
    EXPECT_EQ(p->host, c.host) << c.url;
    EXPECT_EQ(p->port, c.port) << c.url;
  }
  EXPECT_FALSE(http::parse_url("not a url"));
  // Length 25 keeps the NUL and ".evil". An embedded NUL fails the parse instead of cutting the
  // host short.
  EXPECT_FALSE(http::parse_url(std::string_view("https://quorvane.kr\0.evil", 25)));
}

}  // namespace
}  // namespace qv
