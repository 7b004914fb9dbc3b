// Linking the Minecraft account: the request as sent, the answer table, a busy sign-in slot.
#include "core/auth/link_mc.hpp"

#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using test::Reply;
using test::run;

// Each test starts with a launcher token stored, which link_mc sends as the bearer token.
class LinkMc : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    ASSERT_TRUE(t->store->set(TokenKind::Launcher, "launcher-token"));
  }
  std::shared_ptr<AuthLockState> lock = std::make_shared<AuthLockState>();
};

// Extra fields and a null newMcUuid are accepted. ok:false without a message gets the UNKNOWN
// fallback text, while a reason plus message is shown as given. A missing ok, a duplicate key or
// an array is a parse failure, and a non-2xx status is a rejection.
TEST_F(LinkMc, SendsTheArgumentsAsGivenAndReadsTheAnswer) {
  struct Case {
    Reply reply;
    std::string error;  // empty: success
  };
  const std::string path = kRelinkPath;
  std::vector<Case> cases = {
      {Reply::json(200, R"({"ok":true})"), ""},
      {Reply::json(200, R"({"reason":"X","ok":true,"newMcUuid":null})"), ""},
      {Reply::json(200, R"({"ok":false})"), "인증 실패: [UNKNOWN] 연동 실패 — 사용자 안내 메시지 누락."},
      {Reply::json(200, R"({"ok":false,"reason":"ALREADY_LINKED","message":"이미 다른 계정에 연결되어 있어요"})"),
       "인증 실패: [ALREADY_LINKED] 이미 다른 계정에 연결되어 있어요"},
      {Reply::json(200, R"({"reason":"X"})"), "인증 실패: " + path + " 응답 파싱 실패: "},
      {Reply::json(200, R"({"ok":true,"ok":true})"), "인증 실패: " + path + " 응답 파싱 실패: "},
      {Reply::json(200, R"([true])"), "인증 실패: " + path + " 응답 파싱 실패: "},
      {Reply::json(409, R"({"ok":false})"), "인증 실패: " + path + " 거부(토큰 만료?): 409"},
  };
  for (const Case& c : cases) {
    srv->clear_log();
    srv->script("POST", path, {c.reply});
    auto r = run(link_mc(t->services, lock, "relink_mc", path, "0F3C7A5E-9b2d-4c1a-a8e6-d3b7c5f1e2a4", "QvSteve"));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.reply.body;
    } else {
      ASSERT_FALSE(r) << c.reply.body;
      EXPECT_THAT(r.error().message(), testing::StartsWith(c.error)) << c.reply.body;
    }
    auto sent = srv->requests(path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"mcUuid":"0F3C7A5E-9b2d-4c1a-a8e6-d3b7c5f1e2a4","mcUsername":"QvSteve"})");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer launcher-token");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // The sign-in slot is released after every answer, success or failure.
    EXPECT_FALSE(lock->slot) << "the slot is freed again";
  }
}

TEST_F(LinkMc, BusySlotOrNoTokenSendsNothing) {
  // Holding the slot as "login" makes link_mc refuse before sending anything.
  auto taken = run(acquire_intent(lock, "login", clock->steady_now()));
  ASSERT_EQ(taken.index(), 0u);
  auto busy = run(link_mc(t->services, lock, "auto_link_mc", kAutoLinkPath, "u", "n"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message(), "인증 실패: AUTH_BUSY:login");
  // Freeing the slot first ensures the next refusal comes from the missing token, not from a busy
  // slot.
  run(release_intent(lock, std::get<0>(taken).generation));

  ASSERT_TRUE(t->store->remove(TokenKind::Launcher));
  auto missing = run(link_mc(t->services, lock, "auto_link_mc", kAutoLinkPath, "u", "n"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "인증 실패: 런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord 진입).");
  EXPECT_TRUE(srv->requests(kAutoLinkPath).empty());
  EXPECT_FALSE(lock->slot);
}

}  // namespace
}  // namespace qv
