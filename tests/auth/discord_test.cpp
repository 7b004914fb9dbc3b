// The community link: states we issued, the order of the callback's checks, the token format, what is
// stored, and the viewer.
#include "core/auth/discord.hpp"

#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::run;

// A GET on this path, carrying the stored launcher token as a bearer token, returns the community
// status.
const char* kWhitelist = "/api/minecraft/launcher/whitelist-status";
// This status has no Minecraft link and one whitelisted server, so a successful link answers
// whitelisted true with mismatch "no_link".
const char* kStatus = R"({"discordId":"777","mcLinked":false,"whitelistedServers":["main"]})";

// link reuses the fixture's env, shares the states the tests issue through issue(), and accepts
// only tokens starting with "qvl".
class DiscordLink : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    link.auth = env;
    link.states = &states;
    link.token_prefix = "qvl";
    srv->script("GET", kWhitelist, {Reply::json(200, kStatus)});
  }
  std::string issue() { return begin_discord_link(t->services.endpoints, states, clock->steady_now()).state; }
  Result<IdentitySnapshot> complete(const std::string& url, const std::string& state) {
    // Every completion goes through the same lock, so a test can occupy the sign-in slot
    // beforehand.
    return run(complete_discord_link(link, lock, url, state));
  }
  LinkStates states;
  DiscordLinkEnv link;
  std::shared_ptr<AuthLockState> lock = std::make_shared<AuthLockState>();
};

// A state is 32 lowercase hex digits and differs on each call. The page address is site_base +
// "/launcher/link?state=" + state, and link_page_json writes url before state.
TEST_F(DiscordLink, PageAddressAndStates) {
  auto a = begin_discord_link(t->services.endpoints, states, clock->steady_now());
  auto b = begin_discord_link(t->services.endpoints, states, clock->steady_now());
  EXPECT_THAT(a.state, ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_NE(a.state, b.state);
  EXPECT_EQ(a.url, t->services.endpoints.site_base + "/launcher/link?state=" + a.state);
  EXPECT_EQ(link_page_json(a), R"({"url":")" + a.url + R"(","state":")" + a.state + R"("})");
}

// The messages fix the order of checks: URL parse, scheme, error parameter, state, then token
// format. The error check comes before the state check, since a wrong state still reports the
// denial, and an empty error value still counts as a denial even with a valid token and state. A
// repeated state parameter whose last value differs is a mismatch.
TEST_F(DiscordLink, CallbackChecksInOrder) {
  struct Case {
    std::string url;
    std::string text;
  };
  // One state serves every case; each case before the last fails before a matching state is read.
  const std::string s = issue();
  std::vector<Case> cases = {
      {"not a url", "인증 실패: 딥링크 URL 파싱 실패: relative URL without a base"},
      {"https://x/?token=qvlA&state=" + s, "인증 실패: 예상치 못한 딥링크 scheme: https"},
      {"ostrel-launcher://auth/callback?error=denied+now&state=wrong", "인증 실패: 웹 연동 거부됨: denied now"},
      {"ostrel-launcher://auth/callback?error=&token=qvlA&state=" + s, "인증 실패: 웹 연동 거부됨: "},
      {"ostrel-launcher://auth/callback", "인증 실패: 딥링크 state 불일치 — 연동을 다시 시도해 주세요(CSRF 방어)"},
      {"ostrel-launcher://auth/callback?token=qvlA&state=" + s + "&state=other",
       "인증 실패: 딥링크 state 불일치 — 연동을 다시 시도해 주세요(CSRF 방어)"},
      {"ostrel-launcher://auth/callback?token=abc&state=" + s, "인증 실패: 토큰 형식이 올바르지 않습니다"},
  };
  // No failure may store a token or leave the sign-in slot taken.
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = complete(c.url, s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
    EXPECT_FALSE(t->store->peek(TokenKind::Launcher));
    EXPECT_FALSE(lock->slot);
  }
}

// The prefix may stand alone but is case-sensitive; ASCII letters, ".", "-", "_" and Hangul are
// accepted. Refused are: a space, CR/LF, DEL, a 4097-byte token ("qvl" plus 4094), C1 controls,
// Unicode spaces and line separators, the overlong C0 8A, and a lone continuation byte 85.
TEST_F(DiscordLink, TokenFormat) {
  EXPECT_TRUE(launcher_token_well_formed("qvl", "qvl"));
  EXPECT_TRUE(launcher_token_well_formed("qvlABC.def-_", "qvl"));
  EXPECT_TRUE(launcher_token_well_formed("qvl한글", "qvl"));
  for (std::string bad : {std::string("qv"), std::string("QVLabc"), std::string("qvl a"), std::string("qvl\r\nX: y"),
                          std::string("qvl\x7f"), "qvl" + std::string(4094, 'a'),
                          // C1 controls, Unicode spaces and separators, and bytes that are not UTF-8
                          std::string("qvl\xC2\x85"), std::string("qvl\xC2\x9F"), std::string("qvl\xC2\xA0"),
                          std::string("qvl\xE2\x80\x83"), std::string("qvl\xE2\x80\xA8"),
                          std::string("qvl\xE3\x80\x80"), std::string("qvl\xE1\x9A\x80"), std::string("qvl\xC0\x8A"),
                          std::string("qvl\x85")})
    EXPECT_FALSE(launcher_token_well_formed(bad, "qvl")) << bad.size();
}

TEST_F(DiscordLink, StoresTheTokenAndAnswersTheCommunityIdentity) {
  IdentitySnapshot before;
  before.mc_uuid = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";
  env.account->set_snapshot(before);
  const std::string s = issue();
  // The scheme matches whatever its case, and the last state value counts. Query decoding turns
  // %2B into "+" and "+" into a space, giving "qvl+ab c", which the format check refuses.
  auto r = complete("OSTREL-LAUNCHER://auth/callback?state=x&token=qvl%2Bab+c&state=" + s, s);
  ASSERT_FALSE(r);  // "qvl+ab c" holds a space
  EXPECT_EQ(r.error().message(), "인증 실패: 토큰 형식이 올바르지 않습니다");

  const std::string s2 = issue();
  r = complete("OSTREL-LAUNCHER://auth/callback?state=x&token=qvl%2Babc&state=" + s2, s2);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(t->store->peek(TokenKind::Launcher), "qvl+abc");
  EXPECT_EQ(
      snapshot_json(*r),
      R"({"discordId":"777","whitelisted":true,"whitelistedServers":["main"],"hasMcLink":false,"mismatchKind":"no_link"})");
  // The returned snapshot is also written to the shared account state.
  EXPECT_EQ(env.account->snapshot(), *r);
  EXPECT_EQ(srv->requests(kWhitelist)[0].header("Authorization"), "Bearer qvl+abc");
  EXPECT_THAT(trace_steps(), ::testing::ElementsAre("whitelist"));

  // A state works once.
  r = complete("ostrel-launcher://auth/callback?token=qvlB&state=" + s2, s2);
  // Reusing the consumed state fails and leaves the stored token as it was.
  ASSERT_FALSE(r);
  EXPECT_EQ(t->store->peek(TokenKind::Launcher), "qvl+abc");
}

TEST_F(DiscordLink, ForeignOrExpiredStatesAreRefused) {
  // This state has the right shape but was never issued, so it is refused like a mismatch.
  const std::string foreign = "0123456789abcdef0123456789abcdef";
  auto r = complete("ostrel-launcher://cb?token=qvlA&state=" + foreign, foreign);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "인증 실패: 딥링크 state 불일치 — 연동을 다시 시도해 주세요(CSRF 방어)");
  const std::string s = issue();
  // The expiry must fall between issue and completion: 10 minutes and 1 second later, the state no
  // longer works.
  clock->advance(10min + 1s);
  EXPECT_FALSE(complete("ostrel-launcher://cb?token=qvlA&state=" + s, s));
  EXPECT_FALSE(t->store->peek(TokenKind::Launcher));
}

// A status failure still keeps the token that was just stored, sets no snapshot, and traces the
// step as "whitelist:http_500".
TEST_F(DiscordLink, FailedStatusKeepsTheTokenAndTheSnapshot) {
  srv->script("GET", kWhitelist, {Reply::json(500, "{}")});
  const std::string s = issue();
  auto r = complete("ostrel-launcher://cb?token=qvlA&state=" + s, s);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), ::testing::StartsWith("인증 실패: whitelist-status 거부(토큰 만료?): 500"));
  EXPECT_EQ(t->store->peek(TokenKind::Launcher), "qvlA");
  EXPECT_FALSE(env.account->snapshot());
  EXPECT_THAT(trace_steps(), ::testing::ElementsAre("whitelist:http_500"));

  // An intent held by another caller (here "login", generation 7) makes the completion fail with
  // AUTH_BUSY and that intent's name.
  lock->slot = InflightIntent{"login", {}, 7};
  const std::string s2 = issue();
  EXPECT_EQ(complete("ostrel-launcher://cb?token=qvlB&state=" + s2, s2).error().message(),
            "인증 실패: AUTH_BUSY:login");
}

TEST_F(DiscordLink, ALogoutDuringTheLinkWins) {
  // The route simulates a logout arriving while the status request is in flight: it clears the
  // identity caches and removes the token before answering 200.
  srv->route("GET", kWhitelist, [this](const test::RecordedRequest&) {
    env.account->forget_if([this] {
      env.account->clear_identity_caches();
      (void)t->store->remove(TokenKind::Launcher);
      return true;
    });
    return Reply::json(200, kStatus);
  });
  const std::string s = issue();
  auto r = complete("ostrel-launcher://cb?token=qvlA&state=" + s, s);
  ASSERT_FALSE(r);
  // The status answer is dropped after the logout, and neither the token nor the snapshot comes
  // back.
  EXPECT_EQ(r.error().message(), "인증 실패: LOGIN_CANCELLED");
  EXPECT_FALSE(t->store->peek(TokenKind::Launcher));
  EXPECT_FALSE(env.account->snapshot());
}

// Without a stored launcher token the viewer is not fetched. With one, the body keeps its received
// key order ("z" before "a"), and a non-JSON body fails with a parse message.
TEST_F(DiscordLink, Viewer) {
  EXPECT_EQ(run(fetch_launcher_viewer(t->services)).error().message(),
            "인증 실패: 런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord 진입).");
  ASSERT_TRUE(t->store->set(TokenKind::Launcher, "qvlA"));
  srv->script("GET", "/api/minecraft/launcher/viewer", {Reply::json(200, R"({"z":1,"a":{"points":1200}})")});
  auto v = run(fetch_launcher_viewer(t->services));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->dump(), R"({"z":1,"a":{"points":1200}})");
  srv->script("GET", "/api/minecraft/launcher/viewer", {Reply::json(200, "nope")});
  EXPECT_THAT(run(fetch_launcher_viewer(t->services)).error().message(),
              ::testing::StartsWith("인증 실패: viewer 파싱 실패: "));
}

}  // namespace
}  // namespace qv
