// The Microsoft sign-in end to end against the fakes: events, traces, the stored token, the snapshot,
// the sign-in slot, cancellation, the time-outs and a logout that comes in between.
#include <gmock/gmock.h>

#include <thread>

#include "auth_fixture.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::run;
using test::start;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* kToken = "/consumers/oauth2/v2.0/token";
const char* kDevice = "/consumers/oauth2/v2.0/devicecode";

// Waits (in real time, briefly) until the condition holds.
template <class F>
bool eventually(F f) {
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class Login : public test::AuthFixture {
 protected:
  std::shared_ptr<AuthLockState> lock = std::make_shared<AuthLockState>();
  Result<IdentitySnapshot> sign_in() { return run(login(env, app, lock)); }
  std::future<Result<IdentitySnapshot>> start_sign_in() { return start(login(env, app, lock)); }
};

TEST_F(Login, SignsInStoresTheRefreshTokenAndAnswersTheSnapshot) {
  ms->configure([](auto& c) { c.pending_polls = 2; });
  auto r = sign_in();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(
      snapshot_json(*r),
      R"({"mcUuid":"0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4","mcUsername":"QvSteve","discordId":null,"whitelisted":false,)"
      R"("whitelistedServers":[],"hasMcLink":false,"mismatchKind":"no_link"})");
  EXPECT_EQ(env.account->snapshot(), *r);
  auto stored = t->store->peek(TokenKind::MsRefresh);
  ASSERT_TRUE(stored);
  EXPECT_THAT(*stored, ::testing::StartsWith("msrt-"));

  auto sent = app->events();
  ASSERT_GE(sent.size(), 2u);  // the device-code trace, then the code
  EXPECT_EQ(sent[1].first, "launcher://device-code");
  EXPECT_EQ(sent[1].second,
            R"({"verificationUri":"https://login.localhost/link","userCode":"QVTEST-42","expiresInSecs":900})");
  EXPECT_THAT(trace_steps(), ElementsAre("ms_device_code", "ms_token", "mc_login", "mc_profile"));
  std::set<std::string> ids;
  for (auto& j : events("launcher://trace")) ids.insert(j["traceId"].get<std::string>());
  EXPECT_EQ(ids.size(), 1u);
  // Three polls at the answer's 5 s interval; the exchange ran once without a diagnosis.
  EXPECT_EQ(count(kToken), 3u);
  EXPECT_THAT(clock->short_sleeps(), ElementsAre(5s, 5s));
  EXPECT_EQ(count("/user/authenticate"), 1u);
  // The slot is free again.
  EXPECT_FALSE(lock->slot);
  // Nothing the fakes handed out is in an event.
  for (auto& [name, payload] : app->events())
    for (auto& secret : ms->secrets()) EXPECT_EQ(payload.find(secret), std::string::npos) << name;
}

TEST_F(Login, WithoutARefreshTokenNothingIsStored) {
  ms->configure([](auto& c) { c.issue_refresh_token = false; });
  ASSERT_TRUE(sign_in());
  EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
}

TEST_F(Login, ReplacesADiscordSnapshot) {
  IdentitySnapshot linked;
  linked.discord_id = "1234";
  linked.has_mc_link = true;
  env.account->set_snapshot(linked);
  auto r = sign_in();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->discord_id);
  EXPECT_EQ(r->mismatch_kind, MismatchKind::NoLink);
}

TEST_F(Login, PollingFailuresEndTheSignIn) {
  struct Case {
    const char* error;
    std::uint64_t expires_in;
  };
  for (Case c : {Case{"authorization_declined", 900}, Case{"expired_token", 900}, Case{"", 12}}) {
    SCOPED_TRACE(c.error);
    app = std::make_shared<test::RecordingApp>();
    ms->configure([&](auto& cfg) {
      cfg.poll_error = c.error;
      cfg.expires_in = c.expires_in;
      cfg.pending_polls = -1;  // never approved: only the code's expiry ends it
    });
    auto r = sign_in();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "인증 실패: 토큰 폴링 실패/취소: Server returned error response");
    EXPECT_THAT(trace_steps(), ElementsAre("ms_device_code", "ms_token:auth_error"));
    EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
    EXPECT_FALSE(lock->slot);
  }
}

// The device code and the tokens travel in the POST bodies: a redirect to another host is the answer (a
// failure of that step), and nothing is sent on to the host it names.
TEST_F(Login, TheOAuthPostsFollowNoRedirect) {
  const std::string catcher = srv->url("elsewhere.localhost") + "/catch";
  struct Case {
    const char* path;
    int status;
    const char* trace;  // the step it ends at
  };
  for (Case c : {Case{kDevice, 307, "ms_device_code:"}, Case{kToken, 308, "ms_token:"}}) {
    SCOPED_TRACE(c.path);
    app = std::make_shared<test::RecordingApp>();
    ms->install(*srv);
    srv->script("POST", c.path, {Reply::redirect(c.status, catcher)});
    auto r = sign_in();
    ASSERT_FALSE(r);
    EXPECT_THAT(trace_steps().back(), ::testing::StartsWith(c.trace)) << "the sign-in ends at that step";
    EXPECT_TRUE(srv->requests("/catch").empty());
    EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
    EXPECT_FALSE(lock->slot);
  }
}

TEST_F(Login, PollIntervalGrowsAndNeverShrinks) {
  // slow_down twice (5 → 10 → 15), a dropped answer (stays 15, not min(30, 10)), then the tokens.
  srv->script("POST", kToken,
              {Reply::json(400, R"({"error":"slow_down"})"), Reply::json(400, R"({"error":"slow_down"})"),
               Reply::drop(), Reply::json(400, R"({"error":"authorization_pending"})"),
               Reply::json(200, R"({"access_token":"unknown-at","token_type":"Bearer"})")});
  auto r = sign_in();
  ASSERT_FALSE(r);  // the fake's Xbox host does not know this access token
  EXPECT_THAT(clock->short_sleeps(), ElementsAre(10s, 15s, 15s, 15s));
  EXPECT_THAT(trace_steps(), ElementsAre("ms_device_code", "ms_token", "mc_login:http_401"));
}

TEST_F(Login, AZeroIntervalCountsAsFiveSecondsAndAHugeExpiryStillPolls) {
  struct Case {
    std::uint64_t interval;
    std::uint64_t expires_in;
    std::chrono::seconds sleep;
  };
  for (const Case& c : {Case{0, 900, 5s}, Case{7, UINT64_MAX, 7s}, Case{1, 900, 1s}}) {
    SCOPED_TRACE(c.interval);
    clock = std::make_shared<test::VirtualClock>();
    env.profile.services.clock = clock;
    ms->configure([&](auto& cfg) {
      cfg.interval = c.interval;
      cfg.expires_in = c.expires_in;
    });
    ASSERT_TRUE(sign_in());
    EXPECT_THAT(clock->short_sleeps(), ElementsAre(c.sleep));
  }
}

TEST_F(Login, DeviceCodeFailures) {
  struct Case {
    Reply reply;
    const char* text;
    const char* trace;
  };
  std::vector<Case> cases = {
      {Reply::stall(), "인증 실패: device-code 발급 30초 timeout (network/proxy 의심)",
       "ms_device_code:network_timeout"},
      {Reply::json(400, R"({"error":"invalid_client"})"),
       "인증 실패: device-code 발급 실패: Server returned error response", "ms_device_code:auth_error"},
      {Reply::json(200, "<html>"), "인증 실패: device-code 발급 실패: Failed to parse server response",
       "ms_device_code:parse_error"},
  };
  env.profile.request_limit = 300ms;  // the 30 s limit, shortened
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    app = std::make_shared<test::RecordingApp>();
    srv->script("POST", kDevice, {c.reply});
    auto r = sign_in();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.text);
    EXPECT_THAT(trace_steps(), ElementsAre(c.trace));
    EXPECT_TRUE(events("launcher://device-code").empty());
    EXPECT_FALSE(lock->slot);
  }
}

TEST_F(Login, SecondSignInIsRefusedAndCancelEndsTheFirst) {
  ms->configure([](auto& c) {
    c.pending_polls = -1;
    c.interval = 60;  // a long sleep of the virtual clock: the poll waits until the test moves time
  });
  auto first = start_sign_in();
  ASSERT_TRUE(eventually([&] { return clock->long_sleeps_waiting() == 2; }));  // the poll and the 300 s time-out

  auto second = sign_in();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "인증 실패: AUTH_BUSY:login");

  run(cancel_inflight_intent(lock));
  auto r = first.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "인증 실패: LOGIN_CANCELLED");
  EXPECT_THAT(trace_steps(), ElementsAre("ms_device_code", "ms_token:auth_error"));
  EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
  EXPECT_FALSE(env.account->snapshot());
  EXPECT_EQ(clock->long_sleeps_waiting(), 1u);  // only the time-out task is left
}

TEST_F(Login, CancelWhileTheDeviceCodeIsRequestedStopsTheSignIn) {
  srv->script("POST", kDevice, {Reply::stall()});
  auto first = start_sign_in();
  ASSERT_TRUE(eventually([&] { return count(kDevice) == 1; }));
  run(cancel_inflight_intent(lock));
  auto r = first.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "인증 실패: LOGIN_CANCELLED");
  EXPECT_TRUE(events("launcher://device-code").empty());
  EXPECT_EQ(count(kToken), 0u);
}

TEST_F(Login, TimeOutFreesTheSlotWhileThePollingGoesOn) {
  ms->configure([](auto& c) {
    c.pending_polls = -1;
    c.interval = 60;
  });
  auto first = start_sign_in();
  ASSERT_TRUE(eventually([&] { return clock->long_sleeps_waiting() == 2; }));
  clock->advance(300s);  // the time-out; the poll (60 s) wakes too and polls again
  ASSERT_TRUE(
      eventually([&] { return !events("launcher://intent-timeout").empty() && clock->long_sleeps_waiting() == 1; }));
  EXPECT_EQ(events("launcher://intent-timeout")[0].dump(), R"({"intent":"login"})");
  EXPECT_FALSE(lock->slot);

  // Another intent may now take the slot; the sign-in still ends by itself and leaves that intent alone.
  auto other = run(acquire_intent(lock, "logout", clock->steady_now()));
  ASSERT_EQ(other.index(), 0u);
  ms->approve();
  clock->advance(60s);
  auto r = first.get();
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(lock->slot);
  EXPECT_EQ(lock->slot->name, "logout");
}

TEST_F(Login, SignInEndedBeforeTheTimeOutSendsNoTimeOutEvent) {
  ASSERT_TRUE(sign_in());
  clock->advance(300s);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(events("launcher://intent-timeout").empty());
}

TEST_F(Login, ALogoutMeanwhileKeepsTheTokensOut) {
  ms->configure([](auto& c) {
    c.pending_polls = -1;
    c.interval = 60;
  });
  auto first = start_sign_in();
  ASSERT_TRUE(eventually([&] { return clock->long_sleeps_waiting() == 2; }));
  env.account->raise_epoch();  // what a logout does
  ms->approve();
  clock->advance(60s);
  auto r = first.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "인증 실패: LOGIN_CANCELLED");
  EXPECT_FALSE(t->store->peek(TokenKind::MsRefresh));
  EXPECT_FALSE(env.account->snapshot());
}

TEST_F(Login, AFailedExchangeKeepsTheRefreshTokenAndTheOldSnapshot) {
  ms->configure([](auto& c) { c.xsts_xerr = 2148916233ULL; });
  IdentitySnapshot before;
  before.discord_id = "1";
  env.account->set_snapshot(before);
  auto r = sign_in();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "인증 실패: MC 토큰 교환 실패: Account does not have xbox [진단: XSTS 거부(status 401 Unauthorized) "
            "XErr=2148916233 — 이 MS 계정에 Xbox 프로필이 없음 — xbox.com 에서 게이머태그 1회 생성 필요]");
  EXPECT_TRUE(t->store->peek(TokenKind::MsRefresh));
  EXPECT_EQ(env.account->snapshot(), before);
  EXPECT_THAT(trace_steps(), ElementsAre("ms_device_code", "ms_token", "mc_login:http_401"));
}

}  // namespace
}  // namespace qv
