// The three logouts: what each forgets, the HUD-file hook, and a busy sign-in slot.
#include "core/auth/logout.hpp"

#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using test::run;

class Logout : public test::AuthFixture {
 protected:
  void SetUp() override {
    AuthFixture::SetUp();
    // The hook stands in for the HUD-session file removal and only counts its calls. It captures
    // this, so TearDown unsets it before the fixture object goes away.
    set_hud_session_files_remover([this] { ++hud_removals; });
  }
  void TearDown() override { set_hud_session_files_remover(nullptr); }
  // Puts in place every piece some logout may clear: both tokens, a snapshot, a remembered
  // precondition failure and an own-skin record. It is called for each case because every sign_out
  // clears part of it.
  void sign_in_state() {
    ASSERT_TRUE(t->store->set(TokenKind::MsRefresh, "rt"));
    ASSERT_TRUE(t->store->set(TokenKind::Launcher, "lt"));
    env.account->set_snapshot(IdentitySnapshot{});
    env.account->set_precondition_failure(PreconditionFailure{{}, "need_ms"});
    own_skin.replace({"0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4", std::nullopt});
  }
  std::shared_ptr<AuthLockState> lock = std::make_shared<AuthLockState>();
  int hud_removals = 0;
};

TEST_F(Logout, EachKindForgetsItsPart) {
  // ms_kept and launcher_kept say which token must survive. Microsoft keeps the launcher token and
  // runs no HUD hook; Community keeps the Microsoft refresh token; Both clears both and runs the
  // hook once.
  struct Case {
    LogoutKind kind;
    bool ms_kept, launcher_kept;
    int hud;
  };
  for (Case c : {Case{LogoutKind::Both, false, false, 1}, Case{LogoutKind::Microsoft, false, true, 0},
                 Case{LogoutKind::Community, true, false, 1}}) {
    sign_in_state();
    hud_removals = 0;
    const auto epoch = env.account->epoch();
    auto r = run(sign_out(env, lock, c.kind));
    ASSERT_TRUE(r);
    EXPECT_EQ(t->store->peek(TokenKind::MsRefresh).has_value(), c.ms_kept);
    EXPECT_EQ(t->store->peek(TokenKind::Launcher).has_value(), c.launcher_kept);
    EXPECT_EQ(hud_removals, c.hud);
    EXPECT_FALSE(env.account->snapshot());
    EXPECT_FALSE(env.account->precondition_failure());
    // Every kind raises the epoch, not only Both.
    EXPECT_GT(env.account->epoch(), epoch);
    EXPECT_TRUE(own_skin.get());  // the own skin stays
    EXPECT_FALSE(lock->slot);
    // With nothing stored each answers success again.
    EXPECT_TRUE(run(sign_out(env, lock, c.kind)));
  }
}

TEST_F(Logout, BusySlotChangesNothingButTheHudFiles) {
  for (LogoutKind kind : {LogoutKind::Both, LogoutKind::Microsoft, LogoutKind::Community}) {
    sign_in_state();
    hud_removals = 0;
    // A login holds the slot with generation 99. The refused logout must leave the slot and its
    // generation as they are, so no logout may take the slot over.
    lock->slot = InflightIntent{"login", {}, 99};
    auto r = run(sign_out(env, lock, kind));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "인증 실패: AUTH_BUSY:login");
    EXPECT_TRUE(t->store->peek(TokenKind::MsRefresh));
    EXPECT_TRUE(t->store->peek(TokenKind::Launcher));
    EXPECT_TRUE(env.account->snapshot());
    // The busy slot does not hold back the HUD-file removal: Both and Community still run it once,
    // and Microsoft still runs it zero times.
    EXPECT_EQ(hud_removals, kind == LogoutKind::Microsoft ? 0 : 1);
    EXPECT_EQ(lock->slot->generation, 99u);
  }
}

TEST_F(Logout, AFailedDeletionStopsThereAndReleasesTheSlot) {
  sign_in_state();
  // With deletions failing, Both stops at that step. The launcher token is still stored, yet the
  // snapshot is already cleared, the slot is freed and the HUD hook has run.
  t->store->fail_remove = true;
  auto r = run(sign_out(env, lock, LogoutKind::Both));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "인증 실패: 키체인 삭제 실패: test failure");
  EXPECT_TRUE(t->store->peek(TokenKind::Launcher));
  EXPECT_FALSE(env.account->snapshot());
  EXPECT_FALSE(lock->slot);
  EXPECT_EQ(hud_removals, 1);
}

}  // namespace
}  // namespace qv
