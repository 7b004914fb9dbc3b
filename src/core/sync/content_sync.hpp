// Content synchronisation: makes a game folder's mods, resource packs and configuration files match a
// profile manifest, four downloads at a time, and records what it installed in state.json.
//
//   auto manifest = co_await fetch_launcher_manifest(services, profile);          // manifest.hpp
//   auto done = co_await sync_content(services, app, profile, *manifest);         // resolves the folder, locks it
//
// A caller that already holds game_folder_lock(folder) (the launch) calls synchronise() instead.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/error.hpp"
#include "core/events.hpp"
#include "core/services.hpp"
#include "core/sync/manifest.hpp"
#include "core/sync/plan.hpp"
#include "util/async.hpp"

namespace qv::content {

// Where progress of the step "content" goes: a count and its label.
using Progress = std::function<void(const ProgressCount&, std::string label)>;
// report_progress for the profile and the step "content".
Progress content_progress(AppHandle app, std::string profile);

struct SyncFolder {
  std::filesystem::path path;
  // The profile's own instance folder (not a custom game folder from the settings).
  bool is_default = false;
};

struct SyncOptions {
  // The legacy file tables; none uses the tables this build carries.
  std::optional<LegacyTables> legacy;
};

// The game folder of a profile by the settings, and whether it is the profile's instance folder. An
// invalid profile name always fails, even when the settings name a game folder.
Result<SyncFolder> resolve_sync_folder(const Services& services, std::string_view profile);

// Synchronises `folder` with the manifest. The caller holds game_folder_lock(folder.path).
async::Task<Result<void>> synchronise(Services services, SyncFolder folder, LauncherManifest manifest,
                                      Progress progress, SyncOptions options = {});

// Resolves the profile's game folder, takes its lock and synchronises it, reporting to the interface.
async::Task<Result<void>> sync_content(Services services, AppHandle app, std::string profile, LauncherManifest manifest,
                                       SyncOptions options = {});

// The command `install`: fetch the manifest, refuse a profile under maintenance, synchronise.
async::Task<Result<void>> install(Services services, AppHandle app, std::string profile, SyncOptions options = {});

}  // namespace qv::content
