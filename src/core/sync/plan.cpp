/*
 * Compares a manifest with a game folder's state index and produces a SyncPlan. wanted_files
 * flattens mods, resource packs and configs into relative paths. plan_sync joins each path to the
 * folder, refuses paths safe_join rejects or that name a top-level launcher file, and picks
 * downloads by existence, the overwrite flag and the recorded digest. Index entries no longer
 * wanted become deletes, or dropped entries when they spell a wanted target differently. Legacy
 * files are listed until the index marks them cleaned. The disk is consulted only through the
 * injected existence test.
 */
#include "core/sync/plan.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/files.hpp"
#include "qv_legacy_content.hpp"

namespace qv::content {

std::vector<ContentFile> wanted_files(const LauncherManifest& m) {
  std::vector<ContentFile> out;
  out.reserve(m.mods.size() + m.resourcepacks.size() + m.configs.size());
  // Mods and packs get their folder prefixed, configs keep their own path: mod "a.jar" becomes
  // "mods/a.jar" with algo "sha256".
  for (const auto& mod : m.mods) out.push_back({"mods/" + mod.name, mod.url, "sha256", mod.sha256, mod.size});
  for (const auto& rp : m.resourcepacks) {
    out.push_back({"resourcepacks/" + rp.name, rp.url, "sha1", rp.sha1, rp.size});
  }
  for (const auto& c : m.configs) out.push_back({c.path, c.url, "sha256", c.sha256, c.size});
  return out;
}

LegacyTables parse_legacy_tables(std::string_view text) {
  LegacyTables t;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Without a final newline, nl is npos: the line takes the rest and text empties, ending the
    // loop.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    // The size checks skip a bare prefix such as "mods/"; lines with any other prefix are ignored.
    if (line.starts_with("mods/") && line.size() > 5) {
      t.mod_jars.emplace_back(line.substr(5));
    } else if (line.starts_with("resourcepacks/") && line.size() > 14) {
      t.resource_packs.emplace_back(line.substr(14));
    }
  }
  return t;
}

const LegacyTables& builtin_legacy_tables() {
  // Parsed once, on the first call, into a function-local static.
  static const LegacyTables t = parse_legacy_tables(kLegacyContentText);
  return t;
}

bool launcher_owned(std::string_view name) {
  return name == kStateFileName || name == "quorvane-launch.json" || name == "quorvane-hud-session.json" ||
         name == "quorvane-relaunch.json";
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(path, ec);
  // symlink_status makes a dangling link count as present; any error counts as absent.
  return !ec && st.type() != std::filesystem::file_type::not_found && st.type() != std::filesystem::file_type::none;
}

std::vector<std::string> existing_entries(const std::vector<std::string>& names,
                                          const std::filesystem::path& game_folder, std::string_view folder,
                                          const std::function<bool(const std::filesystem::path&)>& exists) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (exists(game_folder / std::string(folder) / name)) out.push_back(std::string(folder) + "/" + name);
  }
  return out;
}

SyncPlan plan_sync(const LauncherManifest& manifest, const PlanInput& in) {
  SyncPlan plan;
  // Cleanup runs only until the index records it. It also needs the profile's own folder or a
  // state index that was actually read, so a custom folder without state.json is left alone.
  plan.clean_legacy = !in.index.legacy_cleaned && (in.default_folder || in.index_read);

  const auto files = wanted_files(manifest);
  // Joined targets compare by their text: safe_join spells one file one way under one base.
  std::unordered_set<std::string> wanted_texts;
  std::unordered_set<std::string> wanted_targets;
  std::unordered_set<std::string> protected_paths;
  for (const auto& c : manifest.configs) {
    if (!c.overwrite) protected_paths.insert(c.path);
  }

  for (const auto& f : files) {
    wanted_texts.insert(f.path);
    auto target = safe_join(in.game_folder, f.path);
    // Only a path with no parent is checked: "state.json" is refused, "mods/state.json" is not.
    if (auto relative = safe_join({}, f.path);
        target && relative && !relative->has_parent_path() && launcher_owned(relative->string())) {
      target = Unexpected(sync_other("경로 거부(디렉토리 탈출 시도): " + f.path));
    }
    if (!target) {
      plan.refused.push_back({f, std::move(target.error())});
      continue;
    }
    // The first file of a path wins; a later one would race it for the same target.
    if (!wanted_targets.insert(target->native()).second) continue;

    bool download = false;
    if (!in.exists(*target)) {
      download = true;
    } else if (protected_paths.contains(f.path)) {
      download = false;  // an existing configuration file the player may have edited
    } else {
      auto it = in.index.files.find(f.path);
      // No entry, another algorithm or another digest text means download; the recorded size plays
      // no part.
      download = it == in.index.files.end() || it->second.algo != f.algo || it->second.hash != f.hash;
    }
    if (download) plan.downloads.push_back({f, std::move(*target)});
  }

  // The index is a std::map, so deletes come out in ascending path order.
  for (const auto& [path, entry] : in.index.files) {
    if (wanted_texts.contains(path)) continue;
    auto target = safe_join(in.game_folder, path);
    // An entry whose text differs from every wanted path but joins to a wanted target only loses
    // its entry, so the wanted file is not deleted.
    if (target && wanted_targets.contains(target->native())) {
      plan.dropped_entries.push_back(path);
    } else {
      plan.deletes.push_back(path);
    }
  }

  if (plan.clean_legacy) {
    // A legacy name that the index records or the manifest wants is now managed content and is not
    // deleted as legacy.
    auto keep = [&](const std::string& p) { return !in.index.files.contains(p) && !wanted_texts.contains(p); };
    for (auto& p : existing_entries(in.legacy.mod_jars, in.game_folder, "mods", in.exists)) {
      if (keep(p)) plan.legacy_deletes.push_back(std::move(p));
    }
    for (auto& p : existing_entries(in.legacy.resource_packs, in.game_folder, "resourcepacks", in.exists)) {
      if (keep(p)) plan.legacy_deletes.push_back(std::move(p));
    }
  }
  return plan;
}

}  // namespace qv::content
