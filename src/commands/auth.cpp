#include "commands/auth.hpp"

#include "core/auth/account.hpp"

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

}  // namespace qv::commands
