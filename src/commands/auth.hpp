// Bodies of the sign-in commands: the Microsoft sign-in, its cancellation and the account checks.
#pragma once

#include <string>

#include "commands.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv::commands {

// Each task-returning body takes the Context by value, so the coroutine frame keeps its own copy
// of the app handle and the lock pointer while it is suspended.
async::Task<Result<std::string>> body_login(Context ctx);
async::Task<Result<std::string>> body_cancel_inflight_intent(Context ctx);
async::Task<Result<std::string>> body_whoami(Context ctx);
async::Task<Result<std::string>> body_whoami_sync(Context ctx);
async::Task<Result<std::string>> body_check_launch_precondition(Context ctx);
// These two return their Result directly instead of a task, and they take the Context by reference
// because nothing is suspended.
Result<std::string> body_clear_precondition_failed_cache(const Context& ctx);
Result<std::string> body_begin_discord_link(const Context& ctx);
async::Task<Result<std::string>> body_complete_discord_link(Context ctx, std::string callback_url, std::string state);
async::Task<Result<std::string>> body_fetch_launcher_viewer(Context ctx);
// Both forward the uuid and the username unchanged; they differ only in the intent name and the
// request path.
async::Task<Result<std::string>> body_auto_link_mc(Context ctx, std::string mc_uuid, std::string mc_username);
async::Task<Result<std::string>> body_relink_mc(Context ctx, std::string mc_uuid, std::string mc_username);
async::Task<Result<std::string>> body_logout(Context ctx);
async::Task<Result<std::string>> body_logout_ms(Context ctx);
async::Task<Result<std::string>> body_logout_discord(Context ctx);

}  // namespace qv::commands
