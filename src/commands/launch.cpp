#include "commands/launch.hpp"

#include "core/launch/session.hpp"
#include "core/services.hpp"
#include "core/settings.hpp"

namespace qv::commands {

namespace {

// Steps whose module is not part of this build yet: each answers the not-implemented error of its owner.
template <class T>
async::Task<Result<T>> unavailable(std::string phase, std::string subject) {
  co_return Unexpected(not_implemented(std::move(phase), std::move(subject)));
}

}  // namespace

launch::LaunchSteps launch_steps() {
  launch::LaunchSteps s;
  s.fetch_manifest = [](std::string) { return unavailable<launch::LaunchManifest>("3", "fetch_launcher_manifest"); };
  s.sync_content = [](launch::LaunchManifest, std::string) { return unavailable<void>("3", "sync_content"); };
  s.take_last_precondition = [] { return std::optional<launch::StoredPrecondition>(); };
  s.load_launch_credentials = [] { return unavailable<std::string>("2", "load_launch_credentials"); };
  s.run_xbox_chain = [](std::string) { return unavailable<launch::McIdentity>("2", "run_xbox_chain"); };
  s.identity_snapshot = [] { return std::optional<launch::SnapshotFreshness>(); };
  s.verify_pair = [](std::string) { return unavailable<void>("2", "verify_pair"); };
  s.prepare_game_files = [](launch::GameDirs, launch::LaunchManifest, std::string) {
    return unavailable<launch::PreparedGame>("3", "prepare_game_files");
  };
  s.ensure_java = [](launch::JavaRequest) { return unavailable<std::filesystem::path>("4", "ensure_java"); };
  return s;
}

async::Task<Result<std::string>> body_launch(Context ctx, std::string profile) {
  auto settings = load_settings(services());
  if (!settings) co_return Unexpected(std::move(settings.error()));
  auto run =
      launch::run_launch(launch::default_launch_env(ctx.app), launch_steps(), std::move(profile), std::move(*settings));
  auto done = co_await std::move(run);
  if (!done) co_return Unexpected(std::move(done.error()));
  co_return std::string("null");
}

async::Task<Result<std::string>> body_game_session(Context ctx) {
  launch::LaunchEnv env = launch::default_launch_env(ctx.app);
  auto job = [env] { return launch::game_session_answer(env); };
  co_return co_await async::run_blocking(std::move(job));
}

}  // namespace qv::commands
