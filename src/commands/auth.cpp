/*
 * Turns each sign-in, link and sign-out command into a coroutine body that yields the JSON text of
 * its answer. Most bodies build an awaitable from the auth core with the process-wide auth
 * environment and await it. Any error passes through unchanged as the rejection, and a success is
 * serialized with snapshot_json, precondition_json or link_page_json. Commands with nothing to
 * report answer the text null. The link and sign-out families each share one private helper, and
 * their public bodies only pick the intent and path or the logout kind.
 */
#include "commands/auth.hpp"

#include "core/auth/account.hpp"
#include "core/auth/discord.hpp"
#include "core/auth/link_mc.hpp"
#include "core/auth/logout.hpp"
#include "core/auth/precondition.hpp"
#include "core/services.hpp"

namespace qv::commands {

// Passes the context's auth lock, the same shared pointer that the cancel, link and sign-out
// bodies receive.
async::Task<Result<std::string>> body_login(Context ctx) {
  auto sign_in = login(auth_env(), ctx.app, ctx.auth_lock);
  auto snapshot = co_await std::move(sign_in);
  if (!snapshot) co_return Unexpected(std::move(snapshot.error()));
  co_return snapshot_json(*snapshot);
}

// Awaits the cancellation without looking at any result, so the answer is the text null whenever
// the await completes.
async::Task<Result<std::string>> body_cancel_inflight_intent(Context ctx) {
  auto cancel = cancel_inflight_intent(ctx.auth_lock);
  co_await std::move(cancel);
  co_return std::string("null");
}

async::Task<Result<std::string>> body_whoami(Context) {
  auto ask = whoami(auth_env());
  auto snapshot = co_await std::move(ask);
  if (!snapshot) co_return Unexpected(std::move(snapshot.error()));
  co_return snapshot_json(*snapshot);
}

// Unlike body_whoami, there is no error branch: the awaited snapshot goes straight to
// snapshot_json.
async::Task<Result<std::string>> body_whoami_sync(Context) {
  auto sync = whoami_sync(auth_env());
  auto snapshot = co_await std::move(sync);
  co_return snapshot_json(snapshot);
}

async::Task<Result<std::string>> body_check_launch_precondition(Context) {
  auto check = check_launch_precondition(auth_env());
  PreconditionResult r = co_await std::move(check);
  co_return precondition_json(r);
}

// Runs at once on the account of the auth environment and answers null; nothing is awaited.
Result<std::string> body_clear_precondition_failed_cache(const Context&) {
  clear_precondition_failed_cache(*auth_env().account);
  return std::string("null");
}

// The link page is built from the configured endpoints, the shared link states and the steady
// clock's current reading.
Result<std::string> body_begin_discord_link(const Context&) {
  const AuthEnv& env = auth_env();
  return link_page_json(
      begin_discord_link(env.profile.services.endpoints, link_states(), env.profile.services.clock->steady_now()));
}

async::Task<Result<std::string>> body_complete_discord_link(Context ctx, std::string callback_url, std::string state) {
  auto link = complete_discord_link(discord_link_env(), ctx.auth_lock, std::move(callback_url), std::move(state));
  auto snapshot = co_await std::move(link);
  if (!snapshot) co_return Unexpected(std::move(snapshot.error()));
  co_return snapshot_json(*snapshot);
}

async::Task<Result<std::string>> body_fetch_launcher_viewer(Context) {
  auto fetch = fetch_launcher_viewer(auth_env().profile.services);
  auto viewer = co_await std::move(fetch);
  if (!viewer) co_return Unexpected(std::move(viewer.error()));
  // Compact output with non-ASCII characters left unescaped; invalid UTF-8 inside strings is
  // replaced instead of throwing.
  co_return viewer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {
async::Task<Result<std::string>> sign_out_body(Context ctx, LogoutKind kind) {
  auto sign = sign_out(auth_env(), ctx.auth_lock, kind);
  auto done = co_await std::move(sign);
  if (!done) co_return Unexpected(std::move(done.error()));
  co_return std::string("null");
}
}  // namespace

namespace {

async::Task<Result<std::string>> link_body(Context ctx, std::string intent, std::string path, std::string mc_uuid,
                                           std::string mc_username) {
  auto linking = link_mc(services(), ctx.auth_lock, std::move(intent), std::move(path), std::move(mc_uuid),
                         std::move(mc_username));
  auto linked = co_await std::move(linking);
  if (!linked) co_return Unexpected(std::move(linked.error()));
  co_return std::string("null");
}

}  // namespace

// A plain function, not a coroutine: it returns link_body's task, whose frame takes the moved
// arguments, together with this command's intent name and path constant.
async::Task<Result<std::string>> body_auto_link_mc(Context ctx, std::string mc_uuid, std::string mc_username) {
  return link_body(std::move(ctx), "auto_link_mc", kAutoLinkPath, std::move(mc_uuid), std::move(mc_username));
}

async::Task<Result<std::string>> body_relink_mc(Context ctx, std::string mc_uuid, std::string mc_username) {
  return link_body(std::move(ctx), "relink_mc", kRelinkPath, std::move(mc_uuid), std::move(mc_username));
}

// Both, Microsoft and Community pick what sign_out_body signs out of; each of the three answers
// null on success.
async::Task<Result<std::string>> body_logout(Context ctx) { return sign_out_body(std::move(ctx), LogoutKind::Both); }
async::Task<Result<std::string>> body_logout_ms(Context ctx) {
  return sign_out_body(std::move(ctx), LogoutKind::Microsoft);
}
async::Task<Result<std::string>> body_logout_discord(Context ctx) {
  return sign_out_body(std::move(ctx), LogoutKind::Community);
}

}  // namespace qv::commands
