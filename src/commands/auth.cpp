#include "commands/auth.hpp"

#include "core/auth/account.hpp"
#include "core/auth/discord.hpp"
#include "core/auth/link_mc.hpp"
#include "core/auth/logout.hpp"
#include "core/auth/precondition.hpp"
#include "core/services.hpp"

namespace qv::commands {

async::Task<Result<std::string>> body_login(Context ctx) {
  auto snapshot = co_await login(auth_env(), ctx.app, ctx.auth_lock);
  if (!snapshot) co_return Unexpected(std::move(snapshot.error()));
  co_return snapshot_json(*snapshot);
}

async::Task<Result<std::string>> body_cancel_inflight_intent(Context ctx) {
  co_await cancel_inflight_intent(ctx.auth_lock);
  co_return std::string("null");
}

async::Task<Result<std::string>> body_whoami(Context) {
  auto snapshot = co_await whoami(auth_env());
  if (!snapshot) co_return Unexpected(std::move(snapshot.error()));
  co_return snapshot_json(*snapshot);
}

async::Task<Result<std::string>> body_whoami_sync(Context) {
  auto snapshot = co_await whoami_sync(auth_env());
  co_return snapshot_json(snapshot);
}

async::Task<Result<std::string>> body_check_launch_precondition(Context) {
  PreconditionResult r = co_await check_launch_precondition(auth_env());
  co_return precondition_json(r);
}

Result<std::string> body_clear_precondition_failed_cache(const Context&) {
  clear_precondition_failed_cache(*auth_env().account);
  return std::string("null");
}

Result<std::string> body_begin_discord_link(const Context&) {
  const AuthEnv& env = auth_env();
  return link_page_json(
      begin_discord_link(env.profile.services.endpoints, link_states(), env.profile.services.clock->steady_now()));
}

async::Task<Result<std::string>> body_complete_discord_link(Context ctx, std::string callback_url, std::string state) {
  auto snapshot =
      co_await complete_discord_link(discord_link_env(), ctx.auth_lock, std::move(callback_url), std::move(state));
  if (!snapshot) co_return Unexpected(std::move(snapshot.error()));
  co_return snapshot_json(*snapshot);
}

async::Task<Result<std::string>> body_fetch_launcher_viewer(Context) {
  auto viewer = co_await fetch_launcher_viewer(auth_env().profile.services);
  if (!viewer) co_return Unexpected(std::move(viewer.error()));
  co_return viewer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {
async::Task<Result<std::string>> sign_out_body(Context ctx, LogoutKind kind) {
  auto done = co_await sign_out(auth_env(), ctx.auth_lock, kind);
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

async::Task<Result<std::string>> body_auto_link_mc(Context ctx, std::string mc_uuid, std::string mc_username) {
  return link_body(std::move(ctx), "auto_link_mc", kAutoLinkPath, std::move(mc_uuid), std::move(mc_username));
}

async::Task<Result<std::string>> body_relink_mc(Context ctx, std::string mc_uuid, std::string mc_username) {
  return link_body(std::move(ctx), "relink_mc", kRelinkPath, std::move(mc_uuid), std::move(mc_username));
}

async::Task<Result<std::string>> body_logout(Context ctx) { return sign_out_body(std::move(ctx), LogoutKind::Both); }
async::Task<Result<std::string>> body_logout_ms(Context ctx) {
  return sign_out_body(std::move(ctx), LogoutKind::Microsoft);
}
async::Task<Result<std::string>> body_logout_discord(Context ctx) {
  return sign_out_body(std::move(ctx), LogoutKind::Community);
}

}  // namespace qv::commands
