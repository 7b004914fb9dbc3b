// The launch precondition: its six kinds, the 1 s memory of a failure, the 5 s hand-over to the launch,
// and the pair verification underneath.
#include "core/auth/precondition.hpp"

#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "core/auth/pair.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::run;

const char* kVerify = "/api/minecraft/launcher/verify-pair";
const char* kWhitelist = "/api/minecraft/launcher/whitelist-status";
const char* kToken = "/consumers/oauth2/v2.0/token";
// The player id the fake profile answers; the ok answer and every pair_mismatch answer carry it as
// mcUuid or actualUuid.
const std::string kUuid = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";

class Precondition : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    // SetUp starts from reset as well, so the first check of every test sees the signed-in state.
    reset();
  }
  // Signed in on both sides, the fakes in their first state, no caches.
  void reset() {
    // Cleared first because a previous case may have made the store unreadable.
    t->store->fail_get = false;
    ms = std::make_shared<test::FakeMicrosoft>();
    ms->install(*srv);
    // A fresh fake and a fresh AccountState drop any remembered failure or success. Without them,
    // the one-second failure memory would answer the next case with the previous case's result.
    env.account = std::make_shared<AccountState>();
    ms->accept_refresh_token("stored-rt");
    // The stored refresh token is the same one the fake is told to accept, so the refresh step
    // succeeds unless a case scripts the token endpoint.
    ASSERT_TRUE(t->store->set(TokenKind::MsRefresh, "stored-rt"));
    ASSERT_TRUE(t->store->set(TokenKind::Launcher, "launcher-token"));
    // The default verify answer is ok. Cases that need another answer script over it after reset.
    srv->script("POST", kVerify, {Reply::json(200, R"({"ok":true})")});
  }
  // Captures stderr around the check, so log lines land in stderr_text and not in the test output,
  // and turns the result into the JSON the launch side receives.
  std::string check() {
    testing::internal::CaptureStderr();
    auto r = run(check_launch_precondition(env));
    stderr_text = testing::internal::GetCapturedStderr();
    return precondition_json(r);
  }
  std::string stderr_text;
};

TEST_F(Precondition, Kinds) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string answer;
  };
  // "no tokens" answers need_discord while "no refresh token" answers need_ms, so a missing
  // launcher token is reported before a missing Microsoft token. A refused refresh reads as
  // need_ms, and a dropped one reads as a temporary network_error.
  std::vector<Case> cases = {
      {"ok", [] {}, R"({"kind":"ok","mcUuid":")" + kUuid + R"(","mcUsername":"QvSteve"})"},
      {"no tokens",
       [&] {
         (void)t->store->remove(TokenKind::Launcher);
         (void)t->store->remove(TokenKind::MsRefresh);
       },
       R"({"kind":"need_discord"})"},
      {"no refresh token", [&] { (void)t->store->remove(TokenKind::MsRefresh); }, R"({"kind":"need_ms"})"},
      {"refused refresh", [&] { srv->script("POST", kToken, {Reply::json(400, R"({"error":"invalid_grant"})")}); },
       R"({"kind":"need_ms"})"},
      {"offline", [&] { srv->script("POST", kToken, {Reply::drop()}); },
       R"({"kind":"network_error","detail":"Microsoft 토큰 갱신 일시 실패 — 잠시 후 다시 시도해 주세요"})"},
      {"store unreadable", [&] { t->store->fail_get = true; },
       R"({"kind":"network_error","detail":"키체인 조회 실패: 인증 실패: 키체인 조회 실패: test failure"})"},
      {"xbox refusal", [&] { ms->configure([](auto& c) { c.xsts_xerr = 2148916233ULL; }); },
       R"x({"kind":"network_error","detail":"정품 자격 발급 실패: 인증 실패: XSTS 거부(계정 제한/지역?): 401 Unauthorized (https://xsts.localhost:)x" +
           std::to_string(srv->port()) + R"x(/xsts/authorize)"})x"},
      {"no link", [&] { srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false,"reason":"NO_LINK"})")}); },
       R"({"kind":"no_mc_link"})"},
      {"mismatch without expected",
       [&] { srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false,"reason":"PAIR_MISMATCH"})")}); },
       R"({"kind":"pair_mismatch","actualUuid":")" + kUuid + R"(","expectedUuid":null,"expectedUsername":null})"},
      {"mismatch",
       [&] {
         srv->script(
             "POST", kVerify,
             {Reply::json(200, R"({"ok":false,"reason":"PAIR_MISMATCH","expected":{"mcUuid":"e","mcUsername":"E"}})")});
       },
       R"({"kind":"pair_mismatch","actualUuid":")" + kUuid + R"(","expectedUuid":"e","expectedUsername":"E"})"},
      {"not found, status readable",
       [&] {
         // MC_NOT_FOUND makes the check read the whitelist status and report that answer's mcUuid
         // and mcUsername as the expected pair.
         srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false,"reason":"MC_NOT_FOUND"})")});
         srv->script(
             "GET", kWhitelist,
             {Reply::json(
                 200, R"({"discordId":"7","mcLinked":true,"mcUuid":"w","mcUsername":"W","whitelistedServers":[]})")});
       },
       R"({"kind":"pair_mismatch","actualUuid":")" + kUuid + R"(","expectedUuid":"w","expectedUsername":"W"})"},
      {"not found, status unreadable",
       [&] {
         srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false,"reason":"MC_NOT_FOUND"})")});
         // When that status read fails, the answer is still pair_mismatch, with null expected
         // fields rather than a network error.
         srv->script("GET", kWhitelist, {Reply::json(500, "{}")});
       },
       R"({"kind":"pair_mismatch","actualUuid":")" + kUuid + R"(","expectedUuid":null,"expectedUsername":null})"},
      {"other reason",
       [&] {
         // Reasons are compared case-sensitively: a lowercase pair_mismatch is not PAIR_MISMATCH,
         // so it becomes network_error with the reason in brackets followed by the message.
         srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false,"reason":"pair_mismatch","message":"m"})")});
       },
       R"({"kind":"network_error","detail":"페어 검증 실패: [pair_mismatch] m"})"},
      {"verify refused", [&] { srv->script("POST", kVerify, {Reply::json(500, "{}")}); },
       R"x({"kind":"network_error","detail":"페어 검증 실패: 페어 검증 거부(토큰 만료?): 500 Internal Server Error (https://api.localhost:)x" +
           std::to_string(srv->port()) + R"x(/api/minecraft/launcher/verify-pair)"})x"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.arrange();
    EXPECT_EQ(check(), c.answer);
    // Only "ok" stores a success for the launch, and only the other cases store a failure; no case
    // stores both.
    EXPECT_EQ(env.account->last_precondition().has_value(), c.name == "ok");
    EXPECT_EQ(env.account->precondition_failure().has_value(), c.name != "ok");
    EXPECT_TRUE(app->events().empty());  // no traces
  }
}

TEST_F(Precondition, ALogoutDuringTheCheckLeavesNothingForTheLaunch) {
  for (bool community : {true, false}) {
    SCOPED_TRACE(community ? "logout" : "logout_ms");
    reset();
    // The handler runs a logout while the verify request is in flight. The check must then answer
    // from the tokens that are left and must store no success, even though verify said ok.
    srv->route("POST", kVerify, [this, community](const test::RecordedRequest&) {
      env.account->forget_if([&] {
        env.account->clear_identity_caches();
        (void)t->store->remove(TokenKind::MsRefresh);
        if (community) (void)t->store->remove(TokenKind::Launcher);
        return true;
      });
      return Reply::json(200, R"({"ok":true})");
    });
    EXPECT_EQ(check(), community ? R"({"kind":"need_discord"})" : R"({"kind":"need_ms"})");
    EXPECT_FALSE(env.account->last_precondition());
  }
}

TEST_F(Precondition, FailureIsRememberedForOneSecond) {
  // The first check fails with need_ms, and that failure is remembered from clock time zero.
  ASSERT_TRUE(t->store->remove(TokenKind::MsRefresh));
  EXPECT_EQ(check(), R"({"kind":"need_ms"})");
  // From here on, any check that reads the store would answer differently, so need_ms can only
  // come from memory.
  t->store->fail_get = true;  // a check that reads the store now answers network_error
  clock->advance(500ms);
  EXPECT_EQ(check(), R"({"kind":"need_ms"})");
  clock->advance(500ms);  // exactly one second: still remembered
  EXPECT_EQ(check(), R"({"kind":"need_ms"})");
  // At 1.001 s the memory has expired: the hits at 0.5 s and 1.0 s did not extend it, so this
  // check reads the store and fails.
  clock->advance(1ms);  // a hit does not renew it
  EXPECT_THAT(check(), ::testing::HasSubstr("키체인 조회 실패"));

  // A remembered pair mismatch or network error reads as the fixed network_error.
  clock->advance(100ms);
  // At 1.101 s the store failure from 1.001 s is still remembered. It is answered with the fixed
  // text, not the original detail.
  EXPECT_EQ(check(),
            R"x({"kind":"network_error","detail":"이전 시도와 동일 사유로 일시 차단 (다시 시도 클릭으로 재검증)"})x");
  // Clearing the cache makes the very next check read the store again, inside the one-second
  // window.
  clear_precondition_failed_cache(*env.account);
  EXPECT_THAT(check(), ::testing::HasSubstr("키체인 조회 실패"));
}

TEST_F(Precondition, LaunchTakesASuccessAtMostFiveSecondsOld) {
  EXPECT_THAT(check(), ::testing::HasSubstr(R"("kind":"ok")"));
  // Exactly five seconds old still counts. The take consumes the success, so the second take finds
  // nothing.
  clock->advance(5s);
  auto taken = take_last_precondition(*env.account, clock->steady_now());
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->mc_uuid, kUuid);
  EXPECT_EQ(taken->xuid, "2535400000000042");
  EXPECT_FALSE(take_last_precondition(*env.account, clock->steady_now()));

  EXPECT_THAT(check(), ::testing::HasSubstr(R"("kind":"ok")"));
  // At 5.001 s the take fails, and it also drops the stale record, so nothing is left for a later
  // take.
  clock->advance(5001ms);
  EXPECT_FALSE(take_last_precondition(*env.account, clock->steady_now()));
  EXPECT_FALSE(env.account->last_precondition());
}

TEST_F(Precondition, VerifyPairSendsTheUuidAsGivenAndLogsTheRefusal) {
  srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false})")});
  testing::internal::CaptureStderr();
  // The uuid is sent exactly as given, without lowercasing or dash removal. The body holds only
  // mcUuid, and the launcher token goes in as a bearer token.
  auto r = run(verify_pair(env.profile.services, "0F3C-x"));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  // ok false without a reason is treated as UNKNOWN, both in the error and in the stderr log line,
  // which names the actual uuid and no expected pair.
  EXPECT_EQ(r.error().message(), "인증 실패: [UNKNOWN] 페어 검증 실패 — 사용자 안내 메시지 누락.");
  EXPECT_EQ(err,
            "[mc-launcher] verify-pair UNKNOWN\n  actual : uuid=0F3C-x\n  expected : (none — DB 가 expected 미동봉)\n");
  auto sent = srv->requests(kVerify);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"mcUuid":"0F3C-x"})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer launcher-token");

  // ok true wins over any reason that comes with it.
  srv->script("POST", kVerify, {Reply::json(200, R"({"ok":true,"reason":"X"})")});
  EXPECT_TRUE(run(verify_pair(env.profile.services, "u")));
  // An expected object that carries only mcUuid is a parse failure, not a mismatch.
  srv->script("POST", kVerify, {Reply::json(200, R"({"ok":false,"expected":{"mcUuid":"e"}})")});
  EXPECT_THAT(run(verify_pair(env.profile.services, "u")).error().message(),
              ::testing::StartsWith("인증 실패: 페어 검증 응답 파싱 실패: "));
}

}  // namespace
}  // namespace qv
