/*
 * Signs out by kind under the shared sign-in slot and keeps a process-wide hook that removes HUD
 * session files. remove_hud_session_files copies the hook under g_remover_mu and calls it after
 * unlocking, so the remover can be replaced meanwhile without blocking on its run. sign_out takes
 * the slot under a name chosen by kind, deletes that kind's tokens inside the account's forget_if
 * and releases its generation. For the community and both kinds it removes the session files even
 * when the slot was taken.
 */
#include "core/auth/logout.hpp"

#include <mutex>

namespace qv {
namespace {

std::mutex g_remover_mu;
std::function<void()>& remover_slot() {
  // A function-local static is built on first use, so setting the remover from another translation
  // unit's start-up code does not depend on initialisation order.
  static std::function<void()> f;
  return f;
}

const char* intent_name(LogoutKind kind) {
  switch (kind) {
    case LogoutKind::Both:
      return "logout";
    case LogoutKind::Microsoft:
      return "logout_ms";
    case LogoutKind::Community:
      return "logout_discord";
  }
  // Reached only for a value outside the three enumerators; it falls back to the full sign-out
  // name.
  return "logout";
}

}  // namespace

void set_hud_session_files_remover(std::function<void()> remover) {
  std::lock_guard lk(g_remover_mu);
  remover_slot() = std::move(remover);
}

void remove_hud_session_files() {
  std::function<void()> f;
  {
    std::lock_guard lk(g_remover_mu);
    f = remover_slot();
  }
  if (f) f();
}

async::Task<Result<void>> sign_out(AuthEnv env, std::shared_ptr<AuthLockState> lock, LogoutKind kind) {
  const std::string name = intent_name(kind);
  Result<void> result;
  Acquired acquired = co_await acquire_intent(lock, name, env.profile.services.clock->steady_now());
  if (acquired.index() == 1) {
    result = Unexpected(auth_message(busy_text(std::get<1>(acquired))));
  } else {
    const auto& store = env.profile.services.credentials;
    env.account->forget_if([&] {
      env.account->clear_identity_caches();
      // For Both, MsRefresh is removed first and the launcher token only if that succeeded.
      // Microsoft skips the second removal; Community skips the first, leaving result as success
      // for the second check.
      if (kind != LogoutKind::Community) result = store->remove(TokenKind::MsRefresh);
      if (result && kind != LogoutKind::Microsoft) result = store->remove(TokenKind::Launcher);
      return true;
    });
    co_await release_intent(lock, std::get<0>(acquired).generation);
  }
  if (kind != LogoutKind::Microsoft) remove_hud_session_files();
  co_return result;
}

}  // namespace qv
