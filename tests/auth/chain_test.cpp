// The Xbox Live → XSTS → Minecraft chain of a launch and the typed exchange of a sign-in with its
// diagnosis of the failing step.
#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "core/auth/xbox_chain.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using test::Reply;
using test::run;
using ::testing::HasSubstr;
using ::testing::Not;

// The fixture routes every host to one loopback fake, so the request path alone tells the four
// hops apart.
const char* kUser = "/user/authenticate";
const char* kXsts = "/xsts/authorize";
const char* kLogin = "/authentication/login_with_xbox";
const char* kProfile = "/minecraft/profile";
// The "UHS" of this user-auth answer never reaches the login body; the login identity token takes
// its uhs from the XSTS answer instead, as the tests below show.
const char* kUserOk = R"({"Token":"UT","DisplayClaims":{"xui":[{"uhs":"UHS"}]}})";
const char* kLoginOk = R"({"username":"u","access_token":"MCAT","token_type":"Bearer","expires_in":86400})";
const char* kProfileOk = R"({"id":"0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4","name":"QvSteve"})";

// SetUp scripts successful user-auth, login and profile answers, but no XSTS answer, so each test
// supplies the XSTS replies that decide the chain's path.
class Chain : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    srv->script("POST", kUser, {Reply::json(200, kUserOk)});
    srv->script("POST", kLogin, {Reply::json(200, kLoginOk)});
    srv->script("GET", kProfile, {Reply::json(200, kProfileOk)});
  }
  // Flattens the result to "ok" or the error message, so table cases can match it as text.
  std::string failure_of_chain() {
    auto r = run(run_xbox_chain(env.profile, "MSAT"));
    return r ? std::string("ok") : r.error().message();
  }
  // Does the same for the typed exchange, which on failure appends a bracketed diagnosis to the
  // message.
  std::string failure_of_exchange() {
    auto r = run(exchange_ms_token(env.profile, "MSAT"));
    return r ? std::string("ok") : r.error().message();
  }
};

// The bodies are compared byte for byte: there is no whitespace, and keys are sorted (Properties <
// RelyingParty < TokenType, AuthMethod < RpsTicket < SiteName). The MS token is sent as "d=" plus
// the token.
TEST_F(Chain, RequestBodiesAreCompactWithKeysInByteOrder) {
  EXPECT_EQ(xbox_user_auth_body("MSAT"),
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=MSAT","SiteName":"user.auth.xboxlive.com"},)"
            R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
  EXPECT_EQ(
      xsts_body("UT", kMinecraftRelyingParty),
      R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["UT"]},"RelyingParty":"rp://api.minecraftservices.com/",)"
      R"("TokenType":"JWT"})");
  EXPECT_EQ(std::string_view(kMinecraftRelyingParty).size(), 31u);
  EXPECT_EQ(std::string_view(kXboxLiveRelyingParty).size(), 19u);
  // The identity token has the form "XBL3.0 x=<uhs>;<XSTS token>".
  EXPECT_EQ(xbox_login_body("UHS", "XT"), R"({"identityToken":"XBL3.0 x=UHS;XT"})");
}

// When the Minecraft XSTS answer already carries an xid, the chain makes four requests: user auth,
// XSTS, login and profile.
TEST_F(Chain, XidInTheFirstAnswerTakesFourRequests) {
  srv->script("POST", kXsts,
              {Reply::json(200, R"({"Token":"XT","DisplayClaims":{"xui":[{"uhs":"UHS2","xid":"25"}]}})")});
  auto r = run(run_xbox_chain(env.profile, "MSAT"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->xuid, "25");
  EXPECT_EQ(r->mc_access_token, "MCAT");
  EXPECT_EQ(srv->requests().size(), 4u);
  auto login = srv->requests(kLogin);
  // The login pairs the XSTS answer's uhs (UHS2) with its token (XT).
  EXPECT_EQ(login[0].body, R"({"identityToken":"XBL3.0 x=UHS2;XT"})");
  EXPECT_EQ(login[0].header("Accept"), "application/json");
}

// The first XSTS answer has no xid, so a second XSTS request against the Xbox Live relying party
// fetches it, which makes five requests in all. The login still uses the first answer's uhs and
// token (UA, XA).
TEST_F(Chain, XidFromTheSecondAnswerTakesFiveRequests) {
  srv->script("POST", kXsts,
              {Reply::json(200, R"({"Token":"XA","DisplayClaims":{"xui":[{"uhs":"UA"}]}})"),
               Reply::json(200, R"({"Token":"XB","DisplayClaims":{"xui":[{"uhs":"UB","xid":"26"}]}})")});
  auto r = run(run_xbox_chain(env.profile, "MSAT"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->xuid, "26");
  EXPECT_EQ(srv->requests().size(), 5u);
  EXPECT_THAT(srv->requests(kXsts)[1].body, HasSubstr(R"("RelyingParty":"http://xboxlive.com")"));
  EXPECT_EQ(srv->requests(kLogin)[0].body, R"({"identityToken":"XBL3.0 x=UA;XA"})");
}

TEST_F(Chain, FailuresNameTheirStep) {
  struct Case {
    const char* path;
    Reply reply;
    std::string text;
    // This is an optional suffix that the message must also end with; an empty value skips that
    // check.
    std::string ends = {};
  };
  // This XSTS answer has a uhs but no xid.
  const std::string no_xid = R"({"Token":"X","DisplayClaims":{"xui":[{"uhs":"U"}]}})";
  // Every redirect case points at this path on another host; the check after each case requires
  // that it got no request.
  const std::string catcher = srv->url("elsewhere.localhost") + "/catch";
  std::vector<Case> cases = {
      {kUser, Reply::json(200, "{}"), "인증 실패: Xbox Live 토큰 누락"},
      {kUser, Reply::json(200, "nope"), "인증 실패: Xbox Live 응답 파싱 실패: "},
      {kXsts, Reply::json(200, no_xid),
       "인증 실패: xuid XSTS 응답에 xid 누락 — Xbox 계정에 게이머태그/프로필이 설정돼 있어야 합니다(xbox.com 1회 "
       "방문)."},
      {kXsts, Reply::json(200, R"({"Token":"X","DisplayClaims":{"other":1}})"),
       R"(인증 실패: XSTS uhs 누락 — DisplayClaims: {"other":1})"},
      {kXsts, Reply::json(200, R"({"Token":"X"})"), "인증 실패: XSTS uhs 누락 — DisplayClaims: null"},
      {kXsts, Reply::json(401, "{}"), "인증 실패: XSTS 거부(계정 제한/지역?): 401 Unauthorized"},
      {kLogin, Reply::json(200, R"({"access_token":5})"), "인증 실패: MC access_token 누락"},
      {kLogin, Reply::json(403, "{}"), "인증 실패: login_with_xbox 거부(Azure 앱 승인?): 403 Forbidden"},
      {kProfile, Reply::json(404, "{}"), "인증 실패: MC 프로필 조회 거부(정품 미보유?): 404 Not Found"},
      // A cut-off answer: the reader names where and what, never the bytes (here a token).
      {kLogin, Reply::json(200, R"({"username":"u","access_token":"MC-SECRET-ACCESS)"),
       "인증 실패: login_with_xbox 응답 파싱 실패: parse error at line 1, column ",
       ": syntax error while parsing value - invalid string: missing closing quote"},
      // A redirect is the hop's failure: the ticket and tokens never go to the host it names.
      {kUser, Reply::redirect(307, catcher), "인증 실패: Xbox Live 인증 거부: 307 Temporary Redirect"},
      {kXsts, Reply::redirect(308, catcher), "인증 실패: XSTS 거부(계정 제한/지역?): 308 Permanent Redirect"},
      {kLogin, Reply::redirect(307, catcher), "인증 실패: login_with_xbox 거부(Azure 앱 승인?): 307 Temporary Redirect"},
      {kProfile, Reply::redirect(302, catcher), "인증 실패: MC 프로필 조회 거부(정품 미보유?): 302 Found"},
  };
  // Every case starts from an XSTS answer that carries an xid. The next line then replaces the
  // reply of the hop under test, which may be XSTS itself, so these two scripts must stay in this
  // order.
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    srv->script("POST", kXsts, {Reply::json(200, R"({"Token":"XT","DisplayClaims":{"xui":[{"uhs":"U","xid":"1"}]}})")});
    // The profile is the only hop fetched with GET.
    srv->script(c.path == kProfile ? "GET" : "POST", c.path, {c.reply});
    const std::string failure = failure_of_chain();
    EXPECT_THAT(failure, ::testing::StartsWith(c.text));
    // The cut-off login case carries "MC-SECRET-ACCESS" inside the token; the message may name the
    // parse position but must not echo those bytes.
    EXPECT_THAT(failure, Not(HasSubstr("SECRET")));
    if (!c.ends.empty()) {
      EXPECT_THAT(failure, ::testing::EndsWith(c.ends));
    }
    // cases[2] is the missing-xid case: the chain must stop before login_with_xbox is ever called.
    if (c.text == cases[2].text) {
      EXPECT_EQ(srv->requests(kLogin).size(), 0u);
    }
    EXPECT_TRUE(srv->requests("/catch").empty());
    // Clearing the log keeps request counts per case. The three default scripts are then restored,
    // because a case may have replaced one of them.
    srv->clear_log();
    srv->script("POST", kUser, {Reply::json(200, kUserOk)});
    srv->script("POST", kLogin, {Reply::json(200, kLoginOk)});
    srv->script("GET", kProfile, {Reply::json(200, kProfileOk)});
  }
}

TEST_F(Chain, ExchangeFailureCarriesTheDiagnosis) {
  struct Case {
    Reply xsts;
    Reply login;
    std::string text;
  };
  // This answer has no xid, but the typed exchange still reaches login with it, as the third and
  // fourth cases show.
  const std::string xsts_ok = R"({"Token":"XT","DisplayClaims":{"xui":[{"uhs":"U"}]}})";
  std::vector<Case> cases = {
      {Reply::json(401, R"({"Identity":"0","XErr":2148916229,"Message":"","Redirect":""})"), Reply::json(200, kLoginOk),
       "인증 실패: MC 토큰 교환 실패: missing claims from response [진단: XSTS 거부(status 401 Unauthorized) "
       "XErr=2148916229 — 알 수 없는 XSTS 거부 코드]"},
      {Reply::json(401, R"({"Identity":"0","XErr":2148916238,"Message":"","Redirect":""})"), Reply::json(200, kLoginOk),
       "인증 실패: MC 토큰 교환 실패: Minor must be added to microsoft family [진단: XSTS 거부(status 401 "
       "Unauthorized) "
       "XErr=2148916238 — 미성년 계정 — 성인의 가족(family)에 추가되어야 함]"},
      {Reply::json(200, xsts_ok),
       Reply::json(200, R"({"username":"u","access_token":"","token_type":"Bearer","expires_in":1})"),
       "인증 실패: MC 토큰 교환 실패: access_token: MinecraftAccessToken is empty. [진단: 직접 login_with_xbox 는 성공 "
       "— "
       "타입 검사 교환의 요청 형식/버전 문제 의심]"},
      {Reply::json(200, xsts_ok), Reply::json(403, std::string(290, 'a') + "한글한글한글한글한글한글"),
       "인증 실패: MC 토큰 교환 실패: 403 Forbidden (" + env.profile.services.endpoints.minecraft_services_base +
           kLogin + ") [진단: login_with_xbox 거부 status=403 Forbidden 본문: " + std::string(290, 'a') +
           "한글한글한글한글한글]"},
      {Reply::json(200, R"({"b":1,"a":[2]})"), Reply::json(200, kLoginOk),
       R"(인증 실패: MC 토큰 교환 실패: Token: required field missing [진단: XSTS 토큰 없음(status 200 OK). 본문: {"a":[2],"b":1}])"},
  };
  // Each case replaces both the XSTS and the login reply, and the whole message is compared,
  // diagnosis included.
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    srv->script("POST", kXsts, {c.xsts});
    srv->script("POST", kLogin, {c.login});
    EXPECT_EQ(failure_of_exchange(), c.text);
  }
  // The typed exchange sends no Accept header; the diagnosis does.
  auto users = srv->requests(kUser);
  // Both the typed exchange and the diagnosis call user auth, so the first case alone yields
  // indices 0 and 1.
  ASSERT_GE(users.size(), 2u);
  EXPECT_NE(users[0].header("Accept"), "application/json");
  EXPECT_EQ(users[1].header("Accept"), "application/json");
}

// Codes outside the table fall back to one text, including 2148916229 from the exchange test and a
// negated known code.
TEST(XErrTexts, Table) {
  EXPECT_EQ(xerr_text(2148916227), "계정이 차단(밴)됨");
  EXPECT_EQ(xerr_text(2148916233), "이 MS 계정에 Xbox 프로필이 없음 — xbox.com 에서 게이머태그 1회 생성 필요");
  EXPECT_EQ(xerr_text(2148916235), "Xbox Live 가 이 계정의 국가/지역을 지원하지 않음");
  EXPECT_EQ(xerr_text(2148916236), "성인 인증 필요(계정 제한)");
  EXPECT_EQ(xerr_text(2148916237), "성인 인증 필요(계정 제한)");
  EXPECT_EQ(xerr_text(2148916238), "미성년 계정 — 성인의 가족(family)에 추가되어야 함");
  EXPECT_EQ(xerr_text(-2148916233), "알 수 없는 XSTS 거부 코드");
}

// An invalid byte becomes U+FFFD (EF BF BD). The limit counts characters, not bytes, so "한글abc"
// with 3 gives "한글a". The exchange test relies on this: 290 'a' plus 12 Hangul characters are cut
// to 300 characters, keeping 10 of the Hangul. A truncated sequence (ED 9F) becomes a single
// replacement character.
TEST(LossyUtf8, ReplacesInvalidBytesAndCountsCharacters) {
  EXPECT_EQ(lossy_utf8_prefix("ab\xFF"
                              "c",
                              10),
            "ab\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(lossy_utf8_prefix("한글abc", 3), "한글a");
  EXPECT_EQ(lossy_utf8_prefix("\xED\x9F", 10), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qv
