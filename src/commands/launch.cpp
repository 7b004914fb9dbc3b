/*
 * Adapts the sign-in, content and game-file modules to the step interface of the launch run.
 * launch_steps fills LaunchSteps with lambdas, each forwarding to one adapter; the lambdas that
 * need the application copy the shared handle. The adapters convert between module types. The
 * content manifest travels inside the launch's view in a std::any, and sync_content and
 * prepare_files take it out again. Identities are moved field by field into the launch's
 * McIdentity. body_launch loads settings, then runs the launch with the default environment and
 * these steps.
 */
#include "commands/launch.hpp"

#include <utility>

#include "core/auth/account.hpp"
#include "core/auth/pair.hpp"
#include "core/auth/xbox_chain.hpp"
#include "core/game/game_files.hpp"
#include "core/launch/session.hpp"
#include "core/services.hpp"
#include "core/settings.hpp"
#include "core/sync/content_sync.hpp"
#include "core/sync/manifest.hpp"

// Every awaited call is made into a named task first: GCC 12 destroys the temporaries of a co_await
// expression (arguments passed by value) twice.

namespace qv::commands {

namespace {

// Any value that is not one of the four mod loaders, Vanilla included, falls through to the
// Vanilla kind after the switch.
game::LoaderKind loader_kind(content::LoaderType type) {
  switch (type) {
    case content::LoaderType::Fabric:
      return game::LoaderKind::Fabric;
    case content::LoaderType::Forge:
      return game::LoaderKind::Forge;
    case content::LoaderType::Quilt:
      return game::LoaderKind::Quilt;
    case content::LoaderType::NeoForge:
      return game::LoaderKind::Neoforge;
    case content::LoaderType::Vanilla:
      break;
  }
  return game::LoaderKind::Vanilla;
}

// Takes the manifest by value so it can be moved into `original` once the launch's fields are
// copied out.
launch::LaunchManifest launch_view(content::LauncherManifest manifest) {
  launch::LaunchManifest out;
  out.maintenance = manifest.maintenance;
  out.content_version = manifest.content_version;
  out.minecraft_version = manifest.minecraft.version;
  out.java_major = manifest.minecraft.java_major;
  for (const auto& pack : manifest.resourcepacks) out.resource_packs.push_back({pack.name, pack.required});
  // The move must stay last: the fields and resource packs above are read from `manifest` before
  // it is emptied.
  out.original = std::move(manifest);
  return out;
}

// The content module's manifest carried inside the launch's view of it.
const content::LauncherManifest* original_manifest(const launch::LaunchManifest& m) {
  // The pointer form of any_cast answers null when `original` is empty or holds another type, and
  // it never throws.
  return std::any_cast<content::LauncherManifest>(&m.original);
}

async::Task<Result<launch::LaunchManifest>> fetch_manifest(std::string profile) {
  auto fetch = content::fetch_launcher_manifest(services(), std::move(profile));
  auto manifest = co_await std::move(fetch);
  if (!manifest) co_return Unexpected(std::move(manifest.error()));
  co_return launch_view(std::move(*manifest));
}

// content::sync_content resolves the profile's game folder and holds its lock while it writes.
async::Task<Result<void>> sync_content(AppHandle app, launch::LaunchManifest manifest, std::string profile) {
  const content::LauncherManifest* original = original_manifest(manifest);
  // A launch view built without a content manifest cannot be synced, so it becomes a launch error
  // instead of a crash.
  if (!original) co_return Unexpected(launch_error("매니페스트 없음"));
  auto sync = content::sync_content(services(), std::move(app), std::move(profile), *original);
  co_return co_await std::move(sync);
}

async::Task<Result<std::string>> load_credentials() {
  auto load = load_launch_credentials(auth_env());
  co_return co_await std::move(load);
}

// Runs the chain with the auth environment's profile, then moves the four identity fields into the
// launch's type.
async::Task<Result<launch::McIdentity>> xbox_chain(std::string ms_access_token) {
  auto chain = run_xbox_chain(auth_env().profile, std::move(ms_access_token));
  auto identity = co_await std::move(chain);
  if (!identity) co_return Unexpected(std::move(identity.error()));
  co_return launch::McIdentity{std::move(identity->mc_uuid), std::move(identity->mc_username),
                               std::move(identity->mc_access_token), std::move(identity->xuid)};
}

// Empty when the account holds no last precondition. Otherwise its identity is moved out together
// with the time `at`.
std::optional<launch::StoredPrecondition> take_precondition() {
  auto taken = auth_env().account->take_last_precondition();
  if (!taken) return std::nullopt;
  McIdentity& id = taken->identity;
  return launch::StoredPrecondition{launch::McIdentity{std::move(id.mc_uuid), std::move(id.mc_username),
                                                       std::move(id.mc_access_token), std::move(id.xuid)},
                                    taken->at};
}

// Empty when the account has no snapshot. A snapshot without a mismatch kind leaves mismatch_kind
// unset, and each of the three kinds maps to its snake_case string.
std::optional<launch::SnapshotFreshness> snapshot_freshness() {
  auto snapshot = auth_env().account->snapshot();
  if (!snapshot) return std::nullopt;
  launch::SnapshotFreshness out;
  if (snapshot->mismatch_kind) {
    switch (*snapshot->mismatch_kind) {
      case MismatchKind::NoLink:
        out.mismatch_kind = "no_link";
        break;
      case MismatchKind::PairMismatch:
        out.mismatch_kind = "pair_mismatch";
        break;
      case MismatchKind::Match:
        out.mismatch_kind = "match";
        break;
    }
  }
  // The freshness is copied whether or not a mismatch kind was present.
  out.expected_mc_freshness = snapshot->expected_mc_freshness;
  return out;
}

async::Task<Result<void>> pair_check(std::string player_id) {
  auto verify = verify_pair(services(), std::move(player_id));
  co_return co_await std::move(verify);
}

async::Task<Result<launch::PreparedGame>> prepare_files(AppHandle app, launch::GameDirs dirs,
                                                        launch::LaunchManifest manifest, std::string profile) {
  const content::LauncherManifest* original = original_manifest(manifest);
  if (!original) co_return Unexpected(launch_error("매니페스트 없음"));
  game::PrepareRequest request;
  request.services = services();
  request.app = std::move(app);
  request.profile = std::move(profile);
  request.game_version = manifest.minecraft_version;
  // The four shared folders sit side by side under the shared folder.
  request.dirs = game::game_dirs(dirs.libraries.parent_path(), dirs.game);
  request.loader = game::LoaderChoice{loader_kind(original->loader.type), original->loader.version};
  // The content module's generation counter is passed as the callback the preparation calls when
  // it records a version.
  request.on_version_recorded = &content::bump_asset_generation;
  // The launch holds no lock on the folder here; the preparation takes it.
  request.take_folder_lock = true;
  auto prepare = game::prepare_game_files(std::move(request));
  auto prepared = co_await std::move(prepare);
  if (!prepared) co_return Unexpected(std::move(prepared.error()));
  launch::PreparedGame out;
  // These fields are copied out before the move below; reading them from `*prepared` afterwards
  // would see moved-from values.
  out.arguments = prepared->version_meta.arguments;
  out.minecraft_arguments = prepared->version_meta.minecraft_arguments;
  out.java_version = prepared->version_meta.java_version;
  out.classpath = prepared->classpath;
  out.natives_dir = prepared->natives_dir;
  out.main_class = prepared->main_class;
  out.asset_index_id = prepared->asset_index_id;
  out.original = std::move(*prepared);
  co_return out;
}

// Maps the launch's Java request onto the game module's. The explicit java_path from settings, the
// prepared Java version and the manifest's major version all go to the runtime preparation.
async::Task<Result<std::filesystem::path>> ensure_java(AppHandle app, launch::JavaRequest in) {
  game::JavaRequest request;
  request.services = services();
  request.app = std::move(app);
  request.profile = std::move(in.profile);
  request.java_path = std::move(in.settings.java_path);
  request.java_version = std::move(in.prepared.java_version);
  request.java_major = in.manifest.java_major;
  request.java_dir = std::move(in.dirs.java);
  auto prepare = game::prepare_java_runtime(std::move(request));
  co_return co_await std::move(prepare);
}

}  // namespace

// The lambdas without a capture reach services() and auth_env() only when the launch run calls
// them. The others keep a copy of `app` for the whole life of the steps.
launch::LaunchSteps launch_steps(AppHandle app) {
  launch::LaunchSteps s;
  s.fetch_manifest = [](std::string profile) { return fetch_manifest(std::move(profile)); };
  s.sync_content = [app](launch::LaunchManifest manifest, std::string profile) {
    return sync_content(app, std::move(manifest), std::move(profile));
  };
  s.take_last_precondition = [] { return take_precondition(); };
  s.load_launch_credentials = [] { return load_credentials(); };
  s.run_xbox_chain = [](std::string token) { return xbox_chain(std::move(token)); };
  s.identity_snapshot = [] { return snapshot_freshness(); };
  s.verify_pair = [](std::string player_id) { return pair_check(std::move(player_id)); };
  s.prepare_game_files = [app](launch::GameDirs dirs, launch::LaunchManifest manifest, std::string profile) {
    return prepare_files(app, std::move(dirs), std::move(manifest), std::move(profile));
  };
  s.ensure_java = [app](launch::JavaRequest request) { return ensure_java(app, std::move(request)); };
  return s;
}

async::Task<Result<std::string>> body_launch(Context ctx, std::string profile) {
  // Settings are loaded once, before the run. A load failure answers the error and no step is
  // started.
  auto settings = load_settings(services());
  if (!settings) co_return Unexpected(std::move(settings.error()));
  // The steps and the environment both get the same application handle.
  auto run = launch::run_launch(launch::default_launch_env(ctx.app), launch_steps(ctx.app), std::move(profile),
                                std::move(*settings));
  auto done = co_await std::move(run);
  if (!done) co_return Unexpected(std::move(done.error()));
  co_return std::string("null");
}

async::Task<Result<std::string>> body_game_session(Context ctx) {
  launch::LaunchEnv env = launch::default_launch_env(ctx.app);
  // The environment is captured by value, so the blocking job owns its copy whatever happens to
  // this coroutine's frame.
  auto job = [env] { return launch::game_session_answer(env); };
  auto run = async::run_blocking(std::move(job));
  co_return co_await std::move(run);
}

}  // namespace qv::commands
