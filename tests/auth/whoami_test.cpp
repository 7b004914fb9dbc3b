// The account check, the light re-check and the launch credentials, from the stored refresh token.
#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using test::Reply;
using test::run;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Route the refresh token is posted to; tests count its requests and script failing replies on it.
const char* kToken = "/consumers/oauth2/v2.0/token";
// Community status route, scripted once per test in SetUp with kStatus; its answer fills the
// community half of the snapshot and needs the launcher token.
const char* kWhitelist = "/api/minecraft/launcher/whitelist-status";
// kStatus serves the uuid uppercase with dashes, so the tests can see that the snapshot's mcUuid
// is normalised while expectedMcUuid is passed through as served.
const char* kStatus =
    R"({"discordId":"777","mcLinked":true,"mcUsername":"QvSteve","mcUuid":"0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4",)"
    R"("whitelistedServers":["main"],"freshnessEpoch":1700000000000})";

// Each test starts from a refresh token the MS side accepts, the same token stored, a launcher
// token, and a scripted status reply; tests remove or override one of these to vary the path.
class Whoami : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    // Registering the token with the MS side first makes the stored "stored-rt" refresh
    // successfully; a stored value it does not know is refused.
    ms->accept_refresh_token("stored-rt");
    ASSERT_TRUE(t->store->set(TokenKind::MsRefresh, "stored-rt"));
    ASSERT_TRUE(t->store->set(TokenKind::Launcher, "launcher-token"));
    srv->script("GET", kWhitelist, {Reply::json(200, kStatus)});
  }
  // Runs whoami to the end: an error result, an empty optional for "no identity", or a snapshot.
  Result<std::optional<IdentitySnapshot>> check() { return run(whoami(env)); }
};

// Full path: the refresh, login, profile and status steps all succeed, and the snapshot merges the
// account half with the status half.
TEST_F(Whoami, AnswersTheIdentityWithTheCommunityStatus) {
  auto r = check();
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  // mcUuid comes out lowercase without dashes ("0F3C7A5E-9B2D-…" becomes "0f3c7a5e9b2d…"), while
  // expectedMcUuid keeps the form kStatus serves; whitelisted is true with one server listed.
  EXPECT_EQ(
      snapshot_json(**r),
      R"({"mcUuid":"0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4","mcUsername":"QvSteve","discordId":"777","whitelisted":true,)"
      R"("whitelistedServers":["main"],"expectedMcUuid":"0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4",)"
      R"("expectedMcUsername":"QvSteve","hasMcLink":true,"mismatchKind":"match","expectedMcFreshness":1700000000000})");
  // The answer is also written to the account, so later readers see the same snapshot.
  EXPECT_EQ(env.account->snapshot(), **r);
  EXPECT_THAT(trace_steps(), ElementsAre("ms_token", "mc_login", "mc_profile", "whitelist"));
  auto refresh = srv->requests(kToken);
  // Exactly one refresh request, carrying the scope and the environment's client id as form
  // fields.
  ASSERT_EQ(refresh.size(), 1u);
  EXPECT_EQ(test::form_field(refresh[0].body, "scope"), "XboxLive.signin offline_access");
  EXPECT_EQ(test::form_field(refresh[0].body, "client_id"), env.client_id);
}

// With no refresh token the answer is null, not an error, and the server sees no request at all.
TEST_F(Whoami, NoStoredTokenAnswersNullWithoutARequest) {
  ASSERT_TRUE(t->store->remove(TokenKind::MsRefresh));
  auto r = check();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_TRUE(srv->requests().empty());
}

TEST_F(Whoami, RefusedRefreshTokenIsForgotten) {
  // A non-empty snapshot is set first so that clearing it on refusal is observable.
  env.account->set_snapshot(IdentitySnapshot{});
  ms->configure([](auto& c) { c.refresh_error = "invalid_grant"; });
  // Epoch read before the call, to prove the refusal raises it.
  const auto epoch = env.account->epoch();
  testing::internal::CaptureStderr();
  // invalid_grant is a final refusal: one stderr line, the token removed, the snapshot cleared,
  // the epoch raised, and only the refresh step traced as an auth error, with no later steps run.
  auto r = check();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(err, "[mc-launcher] MS refresh 토큰이 거절됐다(invalid_grant) — 키체인 토큰을 지우고 로그인 화면으로\n");
  EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
  EXPECT_FALSE(env.account->snapshot());
  EXPECT_GT(env.account->epoch(), epoch);
  EXPECT_THAT(trace_steps(), ElementsAre("ms_token:auth_error"));
}

// Refusals other than invalid_grant and transport or parse failures are errors rather than null,
// and the stored token survives every one of them.
TEST_F(Whoami, TemporaryRefusalsAndTransportFailuresKeepTheToken) {
  struct Case {
    Reply reply;
    const char* text;
  };
  std::vector<Case> cases = {
      {Reply::json(400, R"({"error":"temporarily_unavailable"})"), "Server returned error response"},
      {Reply::json(503, R"({"error":"server_error"})"), "Server returned error response"},
      {Reply::drop(), "Request failed"},
      {Reply::text(500, "<html>oops</html>"), "Failed to parse server response"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each round replaces the token route's reply, so only this case's reply is served.
    srv->script("POST", kToken, {c.reply});
    auto r = check();
    ASSERT_FALSE(r);
    // The message is a fixed prefix followed by the transport layer's text for the case, e.g. a
    // dropped connection gives "… Request failed".
    EXPECT_EQ(r.error().message(), std::string("인증 실패: refresh 토큰 갱신 실패: ") + c.text);
    EXPECT_EQ(t->store->peek(TokenKind::MsRefresh), "stored-rt");
  }
}

// With rotation on, the MS side hands out a new "msrt-" token; authenticate is made to fail with
// 500, yet the new token is already stored, so it is persisted before the exchange step runs.
TEST_F(Whoami, RotatedTokenIsStoredBeforeTheExchange) {
  ms->configure([](auto& c) { c.rotate_refresh = true; });
  srv->script("POST", "/user/authenticate", {Reply::json(500, "{}")});
  auto r = check();
  ASSERT_FALSE(r);
  auto stored = t->store->peek(TokenKind::MsRefresh);
  ASSERT_TRUE(stored);
  EXPECT_THAT(*stored, ::testing::StartsWith("msrt-"));
}

// The handler stores "newer-rt" before answering invalid_grant; the refusal must remove only the
// token it refused, so the newer one stays and the call still completes without error.
TEST_F(Whoami, AStaleRefusalLeavesANewerTokenAlone) {
  // A sign-in stores a new token while the refusal of the old one is on its way.
  srv->route("POST", kToken, [this](const test::RecordedRequest&) {
    (void)t->store->set(TokenKind::MsRefresh, "newer-rt");
    return Reply::json(400, R"({"error":"invalid_grant"})");
  });
  testing::internal::CaptureStderr();
  auto r = check();
  (void)testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r);
  EXPECT_EQ(t->store->peek(TokenKind::MsRefresh), "newer-rt");
}

// Without the launcher token only the status step fails (traced as auth_error); the identity is
// still answered, with the community fields such as discord_id and mismatch_kind left empty.
TEST_F(Whoami, MissingLauncherTokenStillAnswersTheIdentity) {
  ASSERT_TRUE(t->store->remove(TokenKind::Launcher));
  auto r = check();
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r);
  EXPECT_FALSE((*r)->discord_id);
  EXPECT_FALSE((*r)->mismatch_kind);
  EXPECT_THAT(trace_steps(), ElementsAre("ms_token", "mc_login", "mc_profile", "whitelist:auth_error"));
}

// The status handler simulates a logout mid-flight by raising the epoch and clearing caches;
// whoami then answers null and does not write its result back over the emptied snapshot.
TEST_F(Whoami, LogoutMeanwhileAnswersNullAndKeepsTheSnapshotEmpty) {
  srv->route("GET", kWhitelist, [this](const test::RecordedRequest&) {
    env.account->raise_epoch();
    env.account->clear_identity_caches();
    return Reply::json(200, kStatus);
  });
  auto r = check();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_FALSE(env.account->snapshot());
}

// Covers all four pairs of rotation on or off and whoami or launch credentials; after_next_get
// fires the logout right after the refresh token is read, and no later step may store a token or a
// snapshot again.
TEST_F(Whoami, ALogoutRightAfterTheTokenIsReadIsNeverUndone) {
  // The logout ends between the read of the refresh token and anything after it.
  for (bool rotate : {false, true}) {
    for (bool launch : {false, true}) {
      SCOPED_TRACE(std::string(rotate ? "rotating " : "") + (launch ? "launch credentials" : "whoami"));
      ms->accept_refresh_token("stored-rt");  // a rotation retires it
      // Every round restores both tokens, since the previous round's logout removed them.
      ASSERT_TRUE(t->store->set(TokenKind::MsRefresh, "stored-rt"));
      ASSERT_TRUE(t->store->set(TokenKind::Launcher, "launcher-token"));
      ms->configure([&](auto& c) { c.rotate_refresh = rotate; });
      t->store->after_next_get(TokenKind::MsRefresh, [this] {
        // forget_if runs the clearing as one logout: caches first, then both tokens.
        env.account->forget_if([this] {
          env.account->clear_identity_caches();
          (void)t->store->remove(TokenKind::MsRefresh);
          (void)t->store->remove(TokenKind::Launcher);
          return true;
        });
      });
      if (launch) {
        auto token = run(load_launch_credentials(env));
        ASSERT_FALSE(token);
        // The launch path reports "login needed" rather than an error from the refresh it never
        // completes.
        EXPECT_THAT(token.error().message(), HasSubstr("인증 실패: 로그인 필요 — MS=MC 정품 인증 후 실행 가능"));
      } else {
        auto r = check();
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_FALSE(*r);
      }
      EXPECT_FALSE(env.account->snapshot());
      EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
      EXPECT_FALSE(t->store->peek(TokenKind::Launcher));
    }
  }
}

// The first read succeeds; fail_get then makes the next read, done before the rotated token is
// written, fail, so the error carries the store's own text and no snapshot is kept.
TEST_F(Whoami, ARotatedTokenThatCannotBeStoredFailsWithTheStoresText) {
  ms->configure([](auto& c) { c.rotate_refresh = true; });
  // The first read works; the one before the rotated token is written fails.
  t->store->after_next_get(TokenKind::MsRefresh, [this] { t->store->fail_get = true; });
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "인증 실패: 키체인 조회 실패: test failure");
  EXPECT_FALSE(env.account->snapshot());
}

// whoami_sync makes no token request and yields only the community fields, without mcUuid,
// mcUsername or mismatchKind.
TEST_F(Whoami, SyncRefreshesOnlyTheCommunityPart) {
  auto fresh = run(whoami_sync(env));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(
      snapshot_json(*fresh),
      R"({"discordId":"777","whitelisted":true,"whitelistedServers":["main"],)"
      R"("expectedMcUuid":"0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4","expectedMcUsername":"QvSteve","hasMcLink":true,)"
      R"("expectedMcFreshness":1700000000000})");
  EXPECT_EQ(srv->requests(kToken).size(), 0u);

  // Without the launcher token the sync fails, and the snapshot from the first sync is left as it
  // was.
  ASSERT_TRUE(t->store->remove(TokenKind::Launcher));
  EXPECT_FALSE(run(whoami_sync(env)));
  EXPECT_EQ(env.account->snapshot(), *fresh);
}

// Launch credentials yield the MS access token ("msat-" prefix) and, on success, emit no app
// events.
TEST_F(Whoami, LaunchCredentials) {
  auto token = run(load_launch_credentials(env));
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_THAT(*token, ::testing::StartsWith("msat-"));
  EXPECT_TRUE(app->events().empty());  // no traces

  // The missing-token error carries a diagnostic naming which of the two tokens are present.
  ASSERT_TRUE(t->store->remove(TokenKind::MsRefresh));
  auto missing = run(load_launch_credentials(env));
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message(), HasSubstr("[진단: MsRefresh=None, LauncherToken=있음; "));
  ASSERT_TRUE(t->store->remove(TokenKind::Launcher));
  EXPECT_THAT(run(load_launch_credentials(env)).error().message(), HasSubstr("LauncherToken=None; "));

  // A token the MS side does not know fails with the re-login text, but the launch path does not
  // delete it.
  ASSERT_TRUE(t->store->set(TokenKind::MsRefresh, "unknown-rt"));
  EXPECT_EQ(run(load_launch_credentials(env)).error().message(),
            "인증 실패: 실행용 토큰 갱신 실패(재로그인 필요): Server returned error response");
  EXPECT_EQ(t->store->peek(TokenKind::MsRefresh), "unknown-rt");  // nothing deleted here

  // A failing store read gives its own text, with a hint about access to the credential store.
  t->store->fail_get = true;
  EXPECT_THAT(run(load_launch_credentials(env)).error().message(),
              HasSubstr("키체인 조회 실패(Windows Credential Manager 접근 거부?): "));
}

}  // namespace
}  // namespace qv
