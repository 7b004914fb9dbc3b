// Which installed game version the page may read, that version's open client jar, and a bounded cache
// of the bytes read from it (least recently used first out).
//
// Files under the shared game-files folder: versions/<v>/<v>.jar, assets/indexes/<id>.json,
// assets/objects/<hh>/<hash> and game-assets.json {"version", "assetIndex"} (the last prepared version).
//
// Two locks are involved and never held together: the version hint's own (the caller's hint function
// copies under it) and the state's mutex. Every read of game files holds the state's mutex, so reads are
// serialised; the scheme's fast path only tries it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/look/asset_route.hpp"
#include "util/zip/zip.hpp"

namespace qv::look {

inline constexpr std::uint64_t kAssetCacheCap = 50'331'648;    // 48 MiB
inline constexpr std::uint64_t kMaxJarEntrySize = 16'777'216;  // 16 MiB

// Where the preferred version comes from: the version of the last accepted profile manifest, and a
// counter that grows whenever that hint or game-assets.json changes.
struct AssetVersionSource {
  std::function<std::optional<std::string>()> hint;  // copies under the hint's own lock
  std::function<std::uint64_t()> generation;
};

// 1-64 characters of [A-Za-z0-9._-], not "." or "..".
bool is_safe_name(std::string_view name);
// <shared>/versions/<v>/<v>.jar when v is a safe name and that is an existing regular file.
std::optional<std::filesystem::path> version_jar_path(const std::filesystem::path& shared, std::string_view version);

// A jar's identity on disk: a rewritten file gives another stamp.
struct FileStamp {
  std::int64_t mtime_ns = 0;
  std::uint64_t size = 0;
  ino_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

class GameAssetsState {
 public:
  explicit GameAssetsState(std::uint64_t cache_cap = kAssetCacheCap) : cap_(cache_cap) {}

  // Everything below marked "locked" needs mutex() held by the caller.
  std::mutex& mutex() { return mu_; }

  // Brings the resolution up to date for this generation (locked).
  void resolve(const std::filesystem::path& shared, const std::optional<std::string>& hint, std::uint64_t generation);
  // Whether the resolution was made for this generation (locked).
  bool resolved_for(std::uint64_t generation) const { return generation_ && *generation_ == generation; }
  const std::optional<std::string>& version() const { return version_; }  // locked

  SharedBytes cache_get(const std::string& key);                 // locked
  void cache_put(const std::string& key, SharedBytes bytes);     // locked
  std::uint64_t cache_total() const { return total_; }           // locked
  std::size_t cache_entries() const { return entries_.size(); }  // locked

  // The blocking read of a Jar or Lang key: takes the hint and the mutex itself.
  std::variant<SharedBytes, AssetError> read(const AssetKey& key, const std::filesystem::path& shared,
                                             const AssetVersionSource& source);
  // The resolved version (none: no game files) after bringing the resolution up to date; takes the hint
  // and the mutex itself.
  std::optional<std::string> snapshot(const std::filesystem::path& shared, const AssetVersionSource& source);

 private:
  struct OpenJar {
    std::filesystem::path path;
    std::optional<FileStamp> stamp;
    zip::Archive archive;
  };

  void reset();
  std::variant<SharedBytes, AssetError> read_jar_entry(const std::string& entry);
  std::variant<SharedBytes, AssetError> read_lang(const std::filesystem::path& shared);

  std::mutex mu_;
  // Resolution.
  std::optional<std::uint64_t> generation_;
  std::optional<std::string> version_;
  std::filesystem::path jar_path_;
  std::optional<std::string> asset_index_;
  // The open jar.
  std::optional<OpenJar> jar_;
  // The byte cache.
  std::uint64_t cap_;
  std::uint64_t total_ = 0;
  std::uint64_t counter_ = 0;
  std::map<std::string, std::pair<std::uint64_t, SharedBytes>> entries_;
  std::map<std::uint64_t, std::string> order_;
};

// The process-wide state of the game look, and where its version hint and generation come from: wired
// once at start-up, before the window opens (until then: no hint, generation 0).
GameAssetsState& game_assets_state();
AssetVersionSource& asset_version_source();

}  // namespace qv::look
