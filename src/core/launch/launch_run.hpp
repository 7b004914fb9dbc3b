// The launch run: from the running-game guard to the game's end, with every event the interface follows.
// The work of other modules (manifest, content, sign-in, game files, Java) comes in as steps, so the run's
// order, events and failures stand on their own.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/launch/command_line.hpp"
#include "core/launch/context.hpp"
#include "core/launch/options_file.hpp"
#include "core/mojang/version.hpp"
#include "core/settings.hpp"
#include "util/async.hpp"

namespace qv::launch {

inline constexpr const char* kEventFastpath = "launcher://fastpath";

// What the launch reads of the profile's manifest. `original` carries the content module's own manifest
// back to its own steps (content sync, game files, Java).
struct LaunchManifest {
  bool maintenance = false;
  std::optional<std::string> content_version;
  std::string minecraft_version;
  std::uint32_t java_major = 0;
  std::vector<ResourcePackEntry> resource_packs;
  std::any original;
};

// The folders of one launch: four under the shared folder, and the profile's game folder.
struct GameDirs {
  std::filesystem::path libraries, assets, versions, java, game;
};

// What the launch reads of the prepared game files. `original` as above.
struct PreparedGame {
  std::optional<mojang::Arguments> arguments;
  std::optional<std::string> minecraft_arguments;
  std::optional<mojang::JavaVersionRef> java_version;
  std::string classpath;
  std::filesystem::path natives_dir;
  std::string main_class;
  std::string asset_index_id;
  std::any original;
};

// The last successful launch precondition, taken out of its cell, with the steady-clock instant it was stored.
struct StoredPrecondition {
  McIdentity identity;
  std::chrono::steady_clock::time_point stored_at;
};

// What the launch reads of the identity snapshot.
struct SnapshotFreshness {
  std::optional<std::string> mismatch_kind;            // "no_link", "pair_mismatch", "match" or absent
  std::optional<std::uint64_t> expected_mc_freshness;  // Unix milliseconds, or absent
};

struct JavaRequest {
  std::string profile;
  LauncherSettings settings;
  GameDirs dirs;
  PreparedGame prepared;
  LaunchManifest manifest;
};

// The steps other modules provide. Each fails with its own LauncherError, which the launch answers as it is.
struct LaunchSteps {
  // The profile's manifest (GET manifest?profile=...).
  std::function<async::Task<Result<LaunchManifest>>(std::string profile)> fetch_manifest;
  // Mods, resource packs and configuration files of the profile; reports progress on step "content".
  std::function<async::Task<Result<void>>(LaunchManifest manifest, std::string profile)> sync_content;
  // Takes the last precondition result out of its cell (the cell is empty afterwards, whatever its age).
  std::function<std::optional<StoredPrecondition>()> take_last_precondition;
  // A fresh Microsoft access token from the stored refresh token.
  std::function<async::Task<Result<std::string>>()> load_launch_credentials;
  // Xbox Live, XSTS, Minecraft services and profile: the identity for the game.
  std::function<async::Task<Result<McIdentity>>(std::string ms_access_token)> run_xbox_chain;
  // A copy of the identity snapshot; none when there is none.
  std::function<std::optional<SnapshotFreshness>()> identity_snapshot;
  // The community's pair check for this player id.
  std::function<async::Task<Result<void>>(std::string player_id)> verify_pair;
  // Version, libraries, natives, client jar, assets and loader; reports progress on step "game".
  std::function<async::Task<Result<PreparedGame>>(GameDirs dirs, LaunchManifest manifest, std::string profile)>
      prepare_game_files;
  // The Java executable: the settings' Java or an installed runtime; reports progress on step "java".
  std::function<async::Task<Result<std::filesystem::path>>(JavaRequest request)> ensure_java;
};

// Sends launcher://fastpath: {applied} for code 1, {applied, reason} otherwise.
void emit_fastpath(const AppHandle& app, bool applied, int reason_code);

// The launch of one profile, answered when the game has ended (ok for exit code 0).
async::Task<Result<void>> run_launch(LaunchEnv env, LaunchSteps steps, std::string profile, LauncherSettings settings);

}  // namespace qv::launch
