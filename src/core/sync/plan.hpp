// The comparison of a manifest with a game folder: what to download, what to delete and which files of
// earlier community builds to clean up. Pure apart from the existence oracle it is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/sync/manifest.hpp"
#include "core/sync/state_index.hpp"

namespace qv::content {

// One file the manifest wants: every mod, then every resource pack, then every configuration file.
struct ContentFile {
  std::string path;  // relative to the game folder, "/" between components
  std::string url;
  std::string algo;  // "sha256" or "sha1"
  std::string hash;
  std::uint64_t size = 0;
  bool operator==(const ContentFile&) const = default;
};

std::vector<ContentFile> wanted_files(const LauncherManifest& manifest);

// File names that earlier community builds installed; removed once per game folder.
struct LegacyTables {
  std::vector<std::string> mod_jars;
  std::vector<std::string> resource_packs;
};
// Lines "mods/<name>" or "resourcepacks/<name>"; blank lines and lines starting with "#" are skipped.
LegacyTables parse_legacy_tables(std::string_view text);
// The tables this build carries (config/legacy_content.txt).
const LegacyTables& builtin_legacy_tables();

// Files the launcher itself keeps directly in the game folder; content may never name them.
bool launcher_owned(std::string_view name);

struct PlannedDownload {
  ContentFile file;
  std::filesystem::path target;
};

// A wanted file whose path is refused: it fails without a request.
struct RefusedFile {
  ContentFile file;
  LauncherError error;
};

struct SyncPlan {
  std::vector<PlannedDownload> downloads;  // in wanted order
  std::vector<RefusedFile> refused;        // counted with the downloads
  std::vector<std::string> deletes;        // index paths no longer wanted, ascending
  // Index paths that name a wanted file under another spelling: the entry goes, the file stays.
  std::vector<std::string> dropped_entries;
  std::vector<std::string> legacy_deletes;  // in table order
  bool clean_legacy = false;

  std::size_t download_count() const { return downloads.size() + refused.size(); }
};

struct PlanInput {
  std::filesystem::path game_folder;
  StateIndex index;
  bool index_read = false;
  bool default_folder = false;
  LegacyTables legacy;
  // Whether anything (of any kind) exists at a path.
  std::function<bool(const std::filesystem::path&)> exists;
};

SyncPlan plan_sync(const LauncherManifest& manifest, const PlanInput& in);

// "{folder}/{name}" for each name under which something exists in the folder, in list order.
std::vector<std::string> existing_entries(const std::vector<std::string>& names,
                                          const std::filesystem::path& game_folder, std::string_view folder,
                                          const std::function<bool(const std::filesystem::path&)>& exists);

// The existence test on disk: any entry, a dangling link included.
bool entry_exists(const std::filesystem::path& path);

}  // namespace qv::content
