// Signing out of both accounts, of the Microsoft account only, or of the community account only.
#pragma once

#include <functional>
#include <memory>

#include "core/auth/account.hpp"
#include "core/auth/lock.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv {

enum class LogoutKind { Both, Microsoft, Community };

// Removes the HUD session files of the games this launcher started; the launch module installs it.
// Until then it does nothing. It must not fail and must not wait long.
void set_hud_session_files_remover(std::function<void()> remover);
void remove_hud_session_files();

// `logout`, `logout_ms` or `logout_discord`: takes the sign-in slot under the command's name, raises the
// account epoch (so a sign-in or refresh already under way stores nothing), clears the identity caches
// and deletes the kind's tokens in order, stopping at the first failure. `logout` and `logout_discord`
// remove the HUD session files afterwards, also when the slot was taken.
async::Task<Result<void>> sign_out(AuthEnv env, std::shared_ptr<AuthLockState> lock, LogoutKind kind);

}  // namespace qv
