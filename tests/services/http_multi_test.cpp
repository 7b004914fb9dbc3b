/*
 * Tests http::MultiClient, which answers coroutine send calls. The tests cover status, body and
 * headers, answers to tasks whose context ends at once, redirects kept on HTTPS, and the transport
 * error flags. tls_options trusts only the test CA, and send_all awaits each request before the
 * next, so outcomes line up with the URLs.
 */
#include "core/http_multi.hpp"

#include <gtest/gtest.h>

#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

using test::FakeServer;
using test::Reply;
using test::TestCa;

// The API and site addresses are left empty; only the CA path matters to these tests.
http::ClientOptions tls_options() { return client_options(Endpoints{"", "", TestCa::shared().ca_cert.string()}); }

async::Task<std::vector<http::Outcome>> send_all(http::MultiClient* client, std::vector<std::string> urls) {
  std::vector<http::Outcome> out;
  for (auto& u : urls) {
    http::Request r = http::Request::get(u);
    // Each send is awaited before the next starts, so out[i] always answers urls[i].
    out.push_back(co_await client->send(std::move(r)));
  }
  co_return out;
}

TEST(MultiClient, AnswersStatusBodyAndHeaders) {
  auto srv = FakeServer::start_https(TestCa::shared());
  Reply ok = Reply::text(200, "body");
  ok.headers.emplace_back("X-Thing", "1");
  srv->script("GET", "/a", {ok});
  srv->script("GET", "/missing", {Reply::text(404, "no")});
  http::MultiClient client(tls_options());
  auto out = async::block_on(send_all(&client, {srv->url("localhost") + "/a", srv->url("localhost") + "/missing"}));
  ASSERT_TRUE(out[0]) << out[0].error().text;
  EXPECT_EQ(out[0]->status, 200);
  EXPECT_EQ(out[0]->body, "body");
  // The lookup ignores case: the server sent "X-Thing".
  EXPECT_EQ(out[0]->header("x-thing"), "1");
  // A 404 is still a successful outcome that carries its status; only transport problems are
  // errors.
  ASSERT_TRUE(out[1]);
  EXPECT_EQ(out[1]->status, 404);
  EXPECT_EQ(srv->requests("/a")[0].header("User-Agent"), "quorvane-launcher/0.1.34");
}

// The client outlives the tasks it answers: each answer here goes to a task whose context ends as soon as
// the answer is in, so nothing of an answered transfer may be left to the client's own thread.
TEST(MultiClient, AnswersTasksWhoseContextEndsRightAfter) {
  auto srv = FakeServer::start_https(TestCa::shared());
  srv->script("GET", "/a", {Reply::text(200, "body")});
  http::MultiClient client(tls_options());
  // Each round's block_on runs its own short-lived context. Repeating it twenty times exposes any
  // work on an answered transfer that outlives that context.
  for (int i = 0; i < 20; ++i) {
    auto out = async::block_on(send_all(&client, {srv->url("localhost") + "/a"}));
    ASSERT_TRUE(out[0]) << out[0].error().text;
  }
}

TEST(MultiClient, RedirectsStayOnHttpsAndFailuresAreTransportErrors) {
  auto srv = FakeServer::start_https(TestCa::shared());
  auto plain = FakeServer::start_http();
  plain->script("GET", "/x", {Reply::text(200, "insecure")});
  srv->script("GET", "/moved", {Reply::redirect(302, srv->url("localhost") + "/a")});
  srv->script("GET", "/a", {Reply::text(200, "here")});
  srv->script("GET", "/down", {Reply::redirect(302, plain->url() + "/x")});
  srv->script("GET", "/drop", {Reply::drop()});
  srv->script("GET", "/endless", {Reply::endless()});
  http::MultiClient client(tls_options());
  const std::string base = srv->url("localhost");
  auto out = async::block_on(send_all(&client, {base + "/moved", base + "/down", base + "/drop",
                                                "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/",
                                                base + "/endless"}));
  ASSERT_TRUE(out[0]) << out[0].error().text;
  EXPECT_EQ(out[0]->body, "here");
  // The outcome records the final address after the redirect.
  EXPECT_EQ(out[0]->url, base + "/a");
  EXPECT_FALSE(out[1]);
  // The downgrade to plain http is refused before the plain server is contacted.
  EXPECT_TRUE(plain->requests().empty());
  ASSERT_FALSE(out[2]);
  EXPECT_TRUE(out[2].error().during_body);
  ASSERT_FALSE(out[3]);
  EXPECT_TRUE(out[3].error().connect_failed);
  ASSERT_FALSE(out[4]);
  // A body with no end stops at the client's default limit, 4 MiB here.
  EXPECT_TRUE(out[4].error().body_over_limit);
  EXPECT_EQ(out[4].error().text, "응답 본문이 한도(4 MiB)를 넘었습니다");
}

}  // namespace
}  // namespace qv
