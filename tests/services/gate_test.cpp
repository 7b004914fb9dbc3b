/*
 * Tests the launcher gate. decide_gate maps a parsed policy and the version "0.1.34" to a JSON
 * answer, and the tests cover which policy JSON reads. check_gate sends the stored launcher token,
 * renews it once on a 401, and has its own failure texts. The fixture points the API address at
 * the fake server's api.localhost name, and check blocks on check_gate.
 */
#include "core/gate.hpp"

#include <gtest/gtest.h>

#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;

const char* kGate = "/api/minecraft/launcher/gate";

TEST(GateRules, FirstMatchingRuleWins) {
  struct Case {
    const char* policy;
    const char* answer;
  };
  // The rule order these cases show: first, maintenance whose reason is not "policy" (a missing or
  // unknown reason reads as "closed"); then force_update below minSupported; then "policy"
  // maintenance; then recommend_update below latest; then ok. A pre-release minSupported sorts
  // below the release. A reason given as an object is read by its key. The array form is
  // positional.
  const Case cases[] = {
      {R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":false})", R"({"status":"ok"})"},
      {R"({"latest":"0.1.35","minSupported":"0.1.0","maintenance":false})",
       R"({"status":"recommend_update","latest":"0.1.35"})"},
      {R"({"latest":"0.2.0","minSupported":"0.1.40","maintenance":false})",
       R"({"status":"force_update","minSupported":"0.1.40","latest":"0.2.0"})"},
      {R"({"latest":"0.2.0","minSupported":"0.2.0","maintenance":true,"maintenanceMessage":"점검"})",
       R"({"status":"maintenance","message":"점검","reason":"closed"})"},
      {R"({"latest":"0.2.0","minSupported":"0.2.0","maintenance":true,"maintenanceReason":"policy"})",
       R"({"status":"force_update","minSupported":"0.2.0","latest":"0.2.0"})"},
      {R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":true,"maintenanceReason":"policy"})",
       R"({"status":"maintenance","message":null,"reason":"policy"})"},
      {R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":true,"maintenanceReason":"emergency"})",
       R"({"status":"maintenance","message":null,"reason":"closed"})"},
      {R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":false,"maintenanceReason":"closed"})",
       R"({"status":"ok"})"},
      {R"({"latest":"0.1.34","minSupported":"0.1.34-beta","maintenance":false})", R"({"status":"ok"})"},
      {R"({"latest":"0.1.36","minSupported":"0.1.0","maintenance":true,"maintenanceReason":{"policy":null}})",
       R"({"status":"maintenance","message":null,"reason":"policy"})"},
      {R"(["0.1.35","0.1.0",false,null,null])", R"({"status":"recommend_update","latest":"0.1.35"})"},
  };
  for (const auto& c : cases) {
    auto info = json::read<LauncherGateInfo>(c.policy);
    ASSERT_TRUE(info) << c.policy << ": " << info.error().message();
    // ordered_json keeps insertion order, so dump also checks the order of the fields.
    EXPECT_EQ(decide_gate(*info, "0.1.34").dump(), c.answer) << c.policy;
  }
  // Rejected: a missing maintenance field, a duplicated key, a numeric reason, and an array with
  // fewer than five entries.
  for (const char* bad : {R"({"latest":"0.1.34","minSupported":"0.1.0"})",
                          R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":false,"maintenance":true})",
                          R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":false,"maintenanceReason":1})",
                          R"(["0.1.34","0.1.0",false])"}) {
    EXPECT_FALSE(json::read<LauncherGateInfo>(bad)) << bad;
  }
}

class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_ = FakeServer::start_https(test::TestCa::shared());
    t_ = test::make_test_services(srv_->url("api.localhost"), srv_->url("localhost"), 1s);
  }
  Result<nlohmann::ordered_json> check() { return async::block_on(check_gate(t_->services)); }
  std::unique_ptr<FakeServer> srv_;
  std::unique_ptr<test::TestServices> t_;
};

TEST_F(Gate, AsksWithTheStoredTokenAndRenewsIt) {
  ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "old"));
  // The first gate call gets 401. The client posts to the refresh path, stores the new token and
  // retries once with it.
  srv_->script(
      "GET", kGate,
      {Reply::json(401, "{}"), Reply::json(200, R"({"latest":"0.1.35","minSupported":"0.1.0","maintenance":false})")});
  srv_->script("POST", "/api/minecraft/launcher/refresh", {Reply::json(200, R"({"token":"new"})")});
  auto r = check();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->dump(), R"({"status":"recommend_update","latest":"0.1.35"})");
  auto log = srv_->requests(kGate);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header("Authorization"), "Bearer old");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer new");
  EXPECT_EQ(t_->store->peek(TokenKind::Launcher), "new");
}

TEST_F(Gate, FailureTexts) {
  EXPECT_EQ(check().error().message(), "런처 토큰 없음 — 먼저 Discord 로그인/토큰 교환 필요");
  // fail_get makes the store's read fail, and the store's text is wrapped with an authentication
  // prefix.
  t_->store->fail_get = true;
  EXPECT_EQ(check().error().message(), "인증 실패: 키체인 조회 실패: test failure");
  t_->store->fail_get = false;

  ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "old"));
  // Other error statuses are not refreshed. They are reported with status_error's text and the
  // gate address.
  srv_->script("GET", kGate, {Reply::json(503, "{}")});
  EXPECT_EQ(check().error().message(),
            "게이트 정책 거부(토큰 만료?): 503 Service Unavailable (" + srv_->url("api.localhost") + kGate + ")");
  // A policy without maintenance fails to parse even with a 200 status.
  srv_->script("GET", kGate, {Reply::json(200, R"({"latest":"0.1.34","minSupported":"0.1.0"})")});
  EXPECT_TRUE(check().error().message().starts_with("게이트 정책 파싱 실패: ")) << check().error().message();
  srv_->script("GET", kGate, {Reply::drop()});  // cut off after a 200 status line: the body never read whole
  EXPECT_TRUE(check().error().message().starts_with("게이트 정책 파싱 실패: ")) << check().error().message();
  srv_->script("GET", kGate, {Reply::stall()});
  // A stalled reply becomes a request failure, not a parse failure.
  auto stalled = check();
  EXPECT_TRUE(stalled.error().message().starts_with("게이트 정책 요청 실패: "));
  EXPECT_EQ(stalled.error().index(), 6u);  // Other: shown without a prefix
}

}  // namespace
}  // namespace qv
