/*
 * Tests send_authorized, request_json and post_json_idempotent against an HTTPS fake server whose
 * refresh route hands out new launcher tokens. A 401 from an API route triggers one refresh POST
 * that carries the refused token. On success the new token is stored and the request is retried
 * once; on failure the stored token is forgotten and the first 401 is returned. Logouts through
 * the account epoch and sign-ins that change the store mid-renewal take precedence over the
 * renewal's result. Idempotency keys are reused across retries of one named operation until a
 * status counts as final.
 */
#include "core/api_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/account_epoch.hpp"
#include "core/http_limits.hpp"
#include "core/idempotency.hpp"
#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::RecordedRequest;
using test::Reply;

// api_url(services, "gate") resolves to kGate under the api.localhost host, and renewals are
// posted to kRefresh.
const char* kGate = "/api/minecraft/launcher/gate";
const char* kRefresh = "/api/minecraft/launcher/refresh";

class ApiClient : public ::testing::Test {
 protected:
  // Every test starts with "old" stored as the launcher token. A failed store write aborts the
  // test before it runs.
  void SetUp() override {
    srv_ = FakeServer::start_https(test::TestCa::shared());
    t_ = test::make_test_services(srv_->url("api.localhost"), srv_->url("localhost"), 2s);
    ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "old"));
  }
  // The gate route accepts exactly this bearer token, 401 otherwise.
  void accept_only(std::string token) {
    // Answers 200 only to "Bearer " plus the given token, so a request with any other token gets a
    // 401 and goes through renewal.
    srv_->route("GET", kGate, [token](const RecordedRequest& r) {
      return r.header("Authorization") == "Bearer " + token ? Reply::json(200, R"({"v":1})") : Reply::json(401, "{}");
    });
  }
  // The token is passed in explicitly rather than read from the store, so requests still carry
  // "old" after the store has been cleared.
  http::Outcome send(std::string token = "old") {
    return async::block_on(
        send_authorized(t_->services, http::Request::get(api_url(t_->services, "gate")), std::move(token)));
  }
  // Reads the stored token without the error path that load_launcher_token has.
  std::optional<std::string> stored() { return t_->store->peek(TokenKind::Launcher); }

  std::unique_ptr<FakeServer> srv_;
  std::unique_ptr<test::TestServices> t_;
};

// Trace: gate with "old" gets 401; refresh with "old" and an empty body returns "new", which is
// stored; gate with "new" gets 200. That makes two gate requests and one refresh.
TEST_F(ApiClient, A401IsRenewedOnceAndRetriedWithTheNewToken) {
  accept_only("new");
  srv_->script("POST", kRefresh, {Reply::json(200, R"({"token":"new"})")});
  auto r = send();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(stored(), "new");
  auto refresh = srv_->requests(kRefresh);
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(refresh[0].header("Authorization"), "Bearer old");
  EXPECT_EQ(refresh[0].body, "");
  auto gate = srv_->requests(kGate);
  ASSERT_EQ(gate.size(), 2u);
  EXPECT_EQ(gate[1].header("Authorization"), "Bearer new");
}

// The logout removes the token through process_account_epoch()->forget_if, either inside the
// refresh handler or before sending. In both cases the renewed token is neither stored nor used,
// the first 401 is returned, and the gate sees one request.
TEST_F(ApiClient, ALogoutDuringTheRenewalWins) {
  // The logout ends while the renewal is on its way, or before the token is sent at all.
  for (bool during : {true, false}) {
    SCOPED_TRACE(during ? "during the renewal" : "before the request");
    ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "old"));
    accept_only("new");
    auto logout = [this] {
      process_account_epoch()->forget_if([this] { return t_->store->remove(TokenKind::Launcher).has_value(); });
    };
    srv_->route("POST", kRefresh, [during, logout](const RecordedRequest&) {
      if (during) logout();
      return Reply::json(200, R"({"token":"new"})");
    });
    if (!during) logout();
    auto r = send();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_FALSE(stored());
    EXPECT_EQ(srv_->requests(kGate).size(), 1u);
    // Clears the request log so that the next iteration's gate count starts from zero.
    srv_->clear_log();
  }
}

// Three threads all get a 401 for "old", and the refresh handler sleeps so the others arrive while
// one renewal is running. All three still end at 200 after a single refresh, so the waiting calls
// retry with the token that one renewal produced.
TEST_F(ApiClient, ConcurrentRefusalsCauseOneRefresh) {
  accept_only("new");
  srv_->route("POST", kRefresh, [](const RecordedRequest&) {
    std::this_thread::sleep_for(100ms);  // the others queue on the refresh lock meanwhile
    return Reply::json(200, R"({"token":"new"})");
  });
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      auto r = send();
      if (r && r->status == 200) ++ok;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 3);
  EXPECT_EQ(srv_->requests(kRefresh).size(), 1u);
  EXPECT_EQ(stored(), "new");
}

// The failing renewals are a 401, a 500, a 200 without "token", a 200 with "token" twice, and a
// dropped connection. Each one forgets the stored token, returns the original 401 without a retry,
// and leaves load_launcher_token reporting the missing token.
TEST_F(ApiClient, AFailedRenewalForgetsTheTokenAndAnswersTheFirst401) {
  for (Reply refresh : {Reply::json(401, "{}"), Reply::json(500, "{}"), Reply::json(200, R"({"tok":"x"})"),
                        Reply::json(200, R"({"token":"a","token":"b"})"), Reply::drop()}) {
    ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "old"));
    srv_->clear_log();
    accept_only("new");
    srv_->script("POST", kRefresh, {refresh});
    auto r = send();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(srv_->requests(kGate).size(), 1u);
    auto missing = load_launcher_token(t_->services);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "인증 실패: LAUNCHER_TOKEN_MISSING: 런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord "
              "진입).");
  }
}

// The store changes to "signed-in" while the refresh fails. The client retries with that stored
// token, gets 200, and keeps it instead of forgetting it.
TEST_F(ApiClient, ATokenStoredDuringAFailedRenewalIsUsedAndKept) {
  accept_only("signed-in");
  srv_->route("POST", kRefresh, [this](const RecordedRequest&) {
    (void)t_->store->set(TokenKind::Launcher, "signed-in");  // a sign-in finished meanwhile
    return Reply::json(500, "{}");
  });
  auto r = send();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(stored(), "signed-in");
}

// First part: the retry with "new" is also refused, so the renewed token is forgotten. Second
// part: the store becomes "newest" as the retry with "new" arrives, and only a token equal to the
// refused one is removed, so "newest" survives.
TEST_F(ApiClient, ASecond401ForgetsOnlyTheTokenItRefused) {
  accept_only("nobody");
  srv_->script("POST", kRefresh, {Reply::json(200, R"({"token":"new"})")});
  auto r = send();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(stored(), std::nullopt);

  // A sign-in stores a newer token while the second attempt is under way: it is kept.
  ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "old"));
  srv_->route("GET", kGate, [this](const RecordedRequest& req) {
    if (req.header("Authorization") == "Bearer new") (void)t_->store->set(TokenKind::Launcher, "newest");
    return Reply::json(401, "{}");
  });
  auto again = send();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 401);
  EXPECT_EQ(stored(), "newest");
}

// Only a 401 leads to renewal. A 403 is returned as is, a body cut off after a 200 status line
// comes back as a 200 response with cut_off set, and an unreachable port is an error. None of
// these touch the refresh route or the stored token.
TEST_F(ApiClient, NoRenewalForTransportFailuresOrOtherStatuses) {
  srv_->script("GET", kGate, {Reply::json(403, "{}")});
  auto r = send();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  srv_->script("GET", kGate, {Reply::drop()});  // cut off after the status line: still a 200 answer
  auto cut = send();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 200);
  EXPECT_TRUE(cut->cut_off);
  auto unreachable = async::block_on(send_authorized(
      t_->services, http::Request::get("https://127.0.0.1:" + std::to_string(test::closed_port()) + "/x"), "old"));
  EXPECT_FALSE(unreachable);
  EXPECT_TRUE(srv_->requests(kRefresh).empty());
  EXPECT_EQ(stored(), "old");
}

// request_json words every failure as "인증 실패: <label> <kind>". A refusal adds the status, its
// reason phrase and the full URL. Non-JSON bodies and duplicate keys are parse failures, and a
// stall is a request failure. A successful body keeps its member order ("b" before "a").
TEST_F(ApiClient, RequestJsonWordsItsFailuresUnderTheLabel) {
  auto call = [&](std::string path) {
    return async::block_on(
        request_json(t_->services, http::Request::get(api_url(t_->services, path)), "old", "hud/server-status"));
  };
  srv_->script("GET", "/api/minecraft/launcher/ok", {Reply::json(200, R"({"b":1,"a":[true]})")});
  srv_->script("GET", "/api/minecraft/launcher/missing", {Reply::json(404, "{}")});
  srv_->script("GET", "/api/minecraft/launcher/html", {Reply::text(200, "<html>")});
  srv_->script("GET", "/api/minecraft/launcher/dup", {Reply::json(200, R"({"a":1,"a":2})")});
  srv_->script("GET", "/api/minecraft/launcher/cut", {Reply::drop()});
  srv_->script("GET", "/api/minecraft/launcher/cut-refusal", {Reply{Reply::Kind::Drop, 503}});
  srv_->script("GET", "/api/minecraft/launcher/stall", {Reply::stall()});
  srv_->script("GET", "/api/minecraft/launcher/endless", {Reply::endless()});
  srv_->script("GET", "/api/minecraft/launcher/huge", {Reply::json(200, std::string(http::kMaxAnswerBytes + 1, ' '))});

  auto ok = call("ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->dump(), R"({"b":1,"a":[true]})");  // handed on as sent
  EXPECT_EQ(call("missing").error().message(), "인증 실패: hud/server-status 거부: 404 Not Found (" +
                                                   srv_->url("api.localhost") + "/api/minecraft/launcher/missing)");
  EXPECT_TRUE(call("html").error().message().starts_with("인증 실패: hud/server-status 파싱 실패: "));
  EXPECT_TRUE(call("dup").error().message().starts_with("인증 실패: hud/server-status 파싱 실패: "));
  // a body cut off after its headers is judged by the status: unreadable after a 2xx, refused after a 5xx
  EXPECT_TRUE(call("cut").error().message().starts_with("인증 실패: hud/server-status 파싱 실패: "));
  EXPECT_TRUE(call("cut-refusal").error().message().starts_with("인증 실패: hud/server-status 거부: 503 "));
  EXPECT_TRUE(call("stall").error().message().starts_with("인증 실패: hud/server-status 요청 실패: "));
  // an answer longer than the limit is unreadable, whether it says so up front or only runs on
  for (const char* path : {"endless", "huge"}) {
    // Both a body of kMaxAnswerBytes + 1 bytes and an endless stream give the same limit message,
    // which states the limit as 4 MiB.
    EXPECT_EQ(call(path).error().message(), "인증 실패: hud/server-status 파싱 실패: 응답 본문이 한도(4 MiB)를 넘었습니다")
        << path;
  }
}

// A store read failure is passed on with the store's own message after a fixed prefix.
TEST_F(ApiClient, LoadLauncherTokenPassesStoreFailuresOn) {
  EXPECT_EQ(*load_launcher_token(t_->services), "old");
  t_->store->fail_get = true;
  EXPECT_EQ(load_launcher_token(t_->services).error().message(), "인증 실패: 키체인 조회 실패: test failure");
}

// Idempotent posts ----------------------------------------------------------------------------------

TEST(IdempotencyKey, FormatAndKeepRule) {
  using std::chrono::system_clock;
  // The key is "lch-", then the time in nanoseconds since the epoch in hex, then the second and
  // third arguments in hex, joined by hyphens. Here 0x1a2b gives "1a2b" and 0 gives "0". A time
  // before the epoch (-1s) is written as 0, and 255 gives "ff".
  EXPECT_EQ(format_idempotency_key(system_clock::time_point(std::chrono::nanoseconds(0x17f2a3b4c5d6e7f8)), 0x1a2b, 0),
            "lch-17f2a3b4c5d6e7f8-1a2b-0");
  EXPECT_EQ(format_idempotency_key(system_clock::time_point(-1s), 1, 255), "lch-0-1-ff");
  struct Case {
    long status;
    bool keep;
  };
  // A key is kept for a retry after 408, 409, any 5xx, a 3xx or a 1xx. It is dropped after 2xx and
  // the other 4xx codes, 412 included.
  for (const Case c : {Case{200, false}, Case{204, false}, Case{299, false}, Case{400, false}, Case{401, false},
                       Case{404, false}, Case{408, true}, Case{409, true}, Case{412, false}, Case{499, false},
                       Case{500, true}, Case{503, true}, Case{302, true}, Case{101, true}}) {
    EXPECT_EQ(keeps_idempotency_key(c.status), c.keep) << c.status;
  }
}

class Idempotent : public ApiClient {
 protected:
  Result<http::Response> purchase() {
    auto req = http::Request::post_json(api_url(t_->services, "shop/purchase"), R"({"itemId":"a","quantity":1})");
    return async::block_on(
        post_json_idempotent(t_->services, std::move(req), "old", "shop/purchase", "shop/purchase:a:1"));
  }
  std::vector<std::string> keys_sent() {
    std::vector<std::string> out;
    for (const auto& r : srv_->requests("/api/minecraft/launcher/shop/purchase"))
      out.push_back(r.header("X-Idempotency-Key").value_or("<none>"));
    return out;
  }
};

// Trace: a stall fails in transport, then 409 and 500 follow, and all three keep the key, so the
// 200 carries it too and then drops it. The 412 gets a new key and drops it, so the last 200 gets
// yet another new key.
TEST_F(Idempotent, KeysStayUntilTheOperationHasAFinalAnswer) {
  const char* path = "/api/minecraft/launcher/shop/purchase";
  srv_->script("POST", path,
               {Reply::stall(), Reply::json(409, "{}"), Reply::json(500, "{}"), Reply::json(200, "{}"),
                Reply::json(412, "{}"), Reply::json(200, "{}")});
  auto transport = purchase();
  ASSERT_FALSE(transport);
  EXPECT_TRUE(transport.error().message().starts_with("인증 실패: shop/purchase 요청 실패: "));
  EXPECT_EQ(purchase()->status, 409);
  EXPECT_EQ(purchase()->status, 500);
  EXPECT_EQ(purchase()->status, 200);  // carried out: forgotten
  EXPECT_EQ(purchase()->status, 412);  // refused for good: forgotten
  EXPECT_EQ(purchase()->status, 200);
  auto keys = keys_sent();
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(keys[1], keys[2]);
  EXPECT_EQ(keys[2], keys[3]);
  EXPECT_NE(keys[4], keys[3]);
  EXPECT_NE(keys[5], keys[4]);
  EXPECT_TRUE(keys[0].starts_with("lch-")) << keys[0];
  EXPECT_EQ(t_->services.idempotency->find("shop/purchase:a:1"), std::nullopt);
  auto body = srv_->requests(path)[0];
  EXPECT_EQ(body.header("Content-Type"), "application/json");
  EXPECT_EQ(body.header("Authorization"), "Bearer old");
}

// The retry after a renewal resends the same key with the new bearer, and the 409 that follows
// keeps the key stored under the operation name.
TEST_F(Idempotent, BothAttemptsAroundARenewalCarryTheSameKey) {
  const char* path = "/api/minecraft/launcher/shop/purchase";
  srv_->script("POST", path, {Reply::json(401, "{}"), Reply::json(409, "{}")});
  srv_->script("POST", kRefresh, {Reply::json(200, R"({"token":"new"})")});
  EXPECT_EQ(purchase()->status, 409);
  auto keys = keys_sent();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(srv_->requests(path)[1].header("Authorization"), "Bearer new");
  EXPECT_EQ(t_->services.idempotency->find("shop/purchase:a:1"), keys[0]);  // kept after the 409
}

// Asking again for operation "x" returns its stored key. A different operation at the same time
// differs only in the sequence suffix: "-0" for the first key and "-1" for the second.
TEST(IdempotencyKeys, NewKeysDifferInTheirSequence) {
  IdempotencyKeys keys;
  auto now = std::chrono::system_clock::time_point(1s);
  std::string a = keys.key_for("x", now), b = keys.key_for("y", now), again = keys.key_for("x", now);
  EXPECT_EQ(a, again);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.ends_with("-0")) << a;
  EXPECT_TRUE(b.ends_with("-1")) << b;
}

}  // namespace
}  // namespace qv
