// The game files of a profile: the vanilla game (client jar, libraries, natives, asset index and
// objects), the Fabric loader and a Java runtime, put on disk verified by SHA-1, and what a launch needs
// to start the game.
//
//   game::PrepareRequest prepare{services, app, profile, version, game::game_dirs(shared, game_folder), loader,
//                                on_recorded};
//   Result<game::PreparedGame> game = co_await game::prepare_game_files(std::move(prepare));
//   game::JavaRequest java{services, app, profile, settings.java_path, game->version_meta.java_version,
//                          manifest_java_major, shared / "java"};
//   Result<std::filesystem::path> exe = co_await game::prepare_java_runtime(std::move(java));
// (Requests are named locals: GCC 12 mishandles temporaries inside a co_await expression.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/error.hpp"
#include "core/game/fabric.hpp"
#include "core/mojang/platform.hpp"
#include "core/mojang/version.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::game {

// The folders of one preparation. None has to exist beforehand.
struct GameDirs {
  std::filesystem::path shared_dir;     // holds game-assets.json
  std::filesystem::path libraries_dir;  // shared/libraries
  std::filesystem::path assets_dir;     // shared/assets (indexes, objects)
  std::filesystem::path versions_dir;   // shared/versions
  std::filesystem::path java_dir;       // shared/java
  std::filesystem::path game_dir;       // the profile's game folder
};
GameDirs game_dirs(const std::filesystem::path& shared_dir, const std::filesystem::path& game_dir);

struct PreparedGame {
  mojang::VersionMeta version_meta;
  // Library jars in version-file order, the client jar, then the loader libraries, as separate paths and
  // as one text joined by the platform's separator (";" on Windows, ":" elsewhere).
  std::vector<std::filesystem::path> classpath_entries;
  std::string classpath;
  std::filesystem::path natives_dir;  // game_dir/natives, created and filled
  std::string main_class;             // the loader's when it gives one, else the version file's
  std::string asset_index_id;
};

struct PrepareRequest {
  Services services;
  AppHandle app;        // progress (step "game") and log lines; may be empty
  std::string profile;  // carried by every progress event
  std::string game_version;
  GameDirs dirs;
  LoaderChoice loader;
  // Called after game-assets.json has been written (the launch counts the installed-version generation).
  std::function<void()> on_version_recorded;
  mojang::Platform platform = mojang::Platform::host();
  // The preparation holds the game folder's lock (folder_lock.hpp) while it writes. A caller that already
  // holds that lock passes false: the lock is not re-entrant.
  bool take_folder_lock = true;
};

// Reads Mojang's version manifest, the version file, the asset index and the loader profile; makes every
// file present with its SHA-1 (downloading only what is missing or different, in parallel); writes
// shared/game-assets.json; extracts the natives. Progress: one counted report per file, 0 to total.
async::Task<Result<PreparedGame>> prepare_game_files(PrepareRequest request);

struct JavaRequest {
  Services services;
  AppHandle app;
  std::string profile;
  // The player's Java (settings javaPath): used as given when it exists; empty counts as unset.
  std::optional<std::string> java_path;
  std::optional<mojang::JavaVersionRef> java_version;  // of the version file; wins over java_major
  std::uint32_t java_major = 0;                        // of the community manifest
  std::filesystem::path java_dir;
  mojang::Platform platform = mojang::Platform::host();
};

// The Java executable to start the game with: the player's, or the managed runtime of the component,
// installed from Mojang's Java runtime index when its executable is missing. Progress with step "java".
async::Task<Result<std::filesystem::path>> prepare_java_runtime(JavaRequest request);

// The runtime component for a Java major version when the version file names none.
std::string java_component_for_major(std::uint32_t major);

// The Java runtime index's address under the launcher-meta host.
inline constexpr const char* kJavaRuntimeIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
inline constexpr const char* kVersionManifestPath = "/mc/game/version_manifest_v2.json";

}  // namespace qv::game
