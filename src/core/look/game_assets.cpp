/*
 * Keeps the state behind the jar and language routes: the chosen installed version, its open jar,
 * and a byte cache bounded by cap_ with least-recently-used eviction. Every read locks mu_ and
 * calls resolve, which picks a version from the hint, the last-launched record or the highest
 * installed jar. The read then answers from the cache, or reads the jar entry or the language file
 * and caches the bytes. resolve drops the open jar and the cache when the chosen jar path or the
 * open jar's stamp changes. The state and the version source are process-wide statics.
 */
#include "core/look/game_assets.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/files.hpp"
#include "core/mojang/version.hpp"
#include "core/version.hpp"

namespace qv::look {
namespace fs = std::filesystem;

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool valid_utf8_name(const fs::path& p) {
  // Names that are not UTF-8 are skipped; a byte check is enough for the safe-name set used here.
  const std::string& s = p.native();
  // Accepts only bytes below 0x80, so any non-ASCII name is skipped; is_safe_name narrows the name
  // further afterwards.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct LastLaunched {
  std::string version;
  std::string asset_index;
};

// game-assets.json: an object with the string fields "version" and "assetIndex", both safe names.
std::optional<LastLaunched> read_last_launched(const fs::path& shared) {
  auto bytes = read_file_bytes(shared / "game-assets.json");
  if (!bytes) return std::nullopt;
  // Parses without exceptions; a discarded or non-object document counts as no record.
  auto doc = nlohmann::json::parse(*bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto v = doc.find("version");
  auto a = doc.find("assetIndex");
  if (v == doc.end() || a == doc.end() || !v->is_string() || !a->is_string()) return std::nullopt;
  LastLaunched r{v->get<std::string>(), a->get<std::string>()};
  // Both values must be safe names because they become folder and file names.
  if (!is_safe_name(r.version) || !is_safe_name(r.asset_index)) return std::nullopt;
  return r;
}

std::optional<std::string> highest_installed(const fs::path& shared) {
  std::optional<std::string> best;
  std::error_code ec;
  fs::directory_iterator it(shared / "versions", ec);
  if (ec) return std::nullopt;
  // A listing error stops the scan and keeps the best version found so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path name = it->path().filename();
    if (!valid_utf8_name(name)) continue;
    const std::string v = name.string();
    // Only folders that hold versions/<v>/<v>.jar count.
    if (!version_jar_path(shared, v)) continue;
    if (!best) {
      best = v;
      continue;
    }
    auto order = compare_versions(v, *best);
    // Ties under compare_versions go to the larger string, so the result does not depend on
    // listing order.
    if (order == std::strong_ordering::greater || (order == std::strong_ordering::equal && v > *best)) best = v;
  }
  return best;
}

// The newest assets/indexes/<id>.json by last-write time; between equal times the greater id.
std::optional<std::string> newest_index(const fs::path& shared, bool& listing_failed) {
  std::error_code ec;
  fs::directory_iterator it(shared / "assets" / "indexes", ec);
  // listing_failed is set only when the folder itself cannot be opened.
  if (ec) {
    listing_failed = true;
    return std::nullopt;
  }
  std::optional<std::pair<fs::file_time_type, std::string>> best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path name = it->path().filename();
    if (!valid_utf8_name(name)) continue;
    const std::string file = name.string();
    // "x.json" gives the stem "x"; ".json" alone gives an empty stem, which is_safe_name refuses.
    if (!file.ends_with(".json")) continue;
    std::string stem = file.substr(0, file.size() - 5);
    if (!is_safe_name(stem)) continue;
    std::error_code tec;
    auto t = it->last_write_time(tec);
    if (tec) continue;
    // The later write time wins, then the greater stem, so the choice does not depend on the order
    // the directory yields.
    if (!best || t > best->first || (t == best->first && stem > best->second)) best.emplace(t, std::move(stem));
  }
  if (!best) return std::nullopt;
  return best->second;
}

}  // namespace

bool is_safe_name(std::string_view name) {
  // At most 64 characters of [A-Za-z0-9._-], and not "." or "..". No slash can appear, so a safe
  // name is always a single path part.
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

std::optional<fs::path> version_jar_path(const fs::path& shared, std::string_view version) {
  if (!is_safe_name(version)) return std::nullopt;
  // For "1.21" this gives versions/1.21/1.21.jar, joined through safe_join, and it must be a
  // regular file.
  std::string rel = std::string(version) + "/" + std::string(version) + ".jar";
  auto joined = safe_join(shared / "versions", rel);
  if (!joined) return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(*joined, ec)) return std::nullopt;
  return *joined;
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  // The stamp is modification time in nanoseconds, size and inode, compared as a whole in resolve.
  // A failed stat gives none.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_size), st.st_ino};
}

void GameAssetsState::reset() {
  // Closes the jar and empties the cache. counter_ keeps counting, so order keys stay unique.
  jar_.reset();
  entries_.clear();
  order_.clear();
  total_ = 0;
}

void GameAssetsState::resolve(const fs::path& shared, const std::optional<std::string>& hint,
                              std::uint64_t generation) {
  // When the state is already resolved for this generation with a version, nothing is read again.
  // Without a version, the folders are examined again on every call.
  if (resolved_for(generation) && version_) return;
  const auto record = read_last_launched(shared);
  std::optional<std::string> chosen;
  // The order is a hint with an installed jar, then the last-launched version, then the highest
  // installed version.
  if (hint && version_jar_path(shared, *hint)) {
    chosen = hint;
  } else if (record && version_jar_path(shared, record->version)) {
    chosen = record->version;
  } else {
    chosen = highest_installed(shared);
  }
  std::optional<fs::path> jar;
  if (chosen) {
    jar = version_jar_path(shared, *chosen);
    // The jar is looked up again; if it vanished since the check, no version is chosen.
    if (!jar) chosen.reset();
  }
  std::optional<std::string> index;
  // The record's asset index is used only for the recorded version; otherwise read_lang picks the
  // newest index file.
  if (chosen && record && *chosen == record->version) index = record->asset_index;

  // Counts as the same jar when both the old and new state have a version with the same jar path,
  // or neither has one. Switching the hint from 1.20 to 1.21 changes the path, which resets the
  // jar and cache.
  const bool same_jar = chosen ? (version_ && jar_path_ == *jar) : !version_;
  // A changed stamp on the open jar also resets, so cached entries do not outlive a rewritten jar.
  const bool stamp_unchanged = !jar_ || file_stamp(jar_->path) == jar_->stamp;
  if (!(same_jar && stamp_unchanged)) reset();

  // generation_ is updated even when no version was chosen.
  generation_ = generation;
  version_ = std::move(chosen);
  jar_path_ = jar ? *jar : fs::path();
  asset_index_ = version_ ? index : std::nullopt;
}

// Moves the entry to the newest position: its old counter leaves order_ and a fresh one is added.
SharedBytes GameAssetsState::cache_get(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  order_.erase(it->second.first);
  it->second.first = ++counter_;
  order_.emplace(counter_, key);
  return it->second.second;
}

void GameAssetsState::cache_put(const std::string& key, SharedBytes bytes) {
  const std::uint64_t size = bytes->size();
  // An entry larger than the whole cap is not cached, and any older entry under the same key
  // stays.
  if (size > cap_) return;
  if (auto it = entries_.find(key); it != entries_.end()) {
    order_.erase(it->second.first);
    total_ -= it->second.second->size();
    entries_.erase(it);
  }
  ++counter_;
  total_ += size;
  entries_.emplace(key, std::make_pair(counter_, std::move(bytes)));
  order_.emplace(counter_, key);
  // Evicts from the smallest counter, which is the least recently used. With cap 10 and entries of
  // 4 and 5, putting 3 gives 12, which evicts the 4 and leaves 8.
  while (total_ > cap_ && !order_.empty()) {
    auto oldest = order_.begin();
    auto victim = entries_.find(oldest->second);
    total_ -= victim->second.second->size();
    entries_.erase(victim);
    order_.erase(oldest);
  }
}

std::variant<SharedBytes, AssetError> GameAssetsState::read_jar_entry(const std::string& entry) {
  if (!version_) return AssetError{Missing{}};
  // Opens the jar when none is open or the open one is for another path. An io error while opening
  // counts as Missing; other zip errors count as Failed.
  if (!jar_ || jar_->path != jar_path_) {
    std::error_code ec;
    if (!fs::is_regular_file(jar_path_, ec)) return AssetError{Missing{}};
    auto archive = zip::Archive::open(jar_path_);
    if (!archive) {
      if (archive.error().code == zip::Errc::io) return AssetError{Missing{}};
      return AssetError{Failed{"jar 열기 실패: " + archive.error().message}};
    }
    // The old archive is dropped before the new one is placed.
    jar_.reset();
    jar_.emplace(OpenJar{jar_path_, file_stamp(jar_path_), std::move(*archive)});
  }
  const zip::Entry* found = jar_->archive.find(entry);
  if (!found || found->is_directory()) return AssetError{Missing{}};
  // A declared size above kMaxJarEntrySize is Forbidden, a 403, and nothing is read.
  if (found->uncompressed_size > kMaxJarEntrySize) return AssetError{Forbidden{}};
  // The reader stops at the declared size, so at most 16 MiB is ever decompressed.
  auto bytes = jar_->archive.read(*found, kMaxJarEntrySize);
  if (!bytes) return AssetError{Failed{"jar 엔트리 압축 해제 실패: " + bytes.error().message}};
  return std::make_shared<const std::string>(bytes->begin(), bytes->end());
}

std::variant<SharedBytes, AssetError> GameAssetsState::read_lang(const fs::path& shared) {
  // The record's index applies only while a version is resolved; otherwise the newest index file
  // under assets/indexes is used.
  std::optional<std::string> id = version_ ? asset_index_ : std::nullopt;
  if (!id) {
    bool listing_failed = false;
    id = newest_index(shared, listing_failed);
    if (!id) return AssetError{Missing{}};
  }
  auto index_path = safe_join(shared / "assets" / "indexes", *id + ".json");
  if (!index_path) return AssetError{Forbidden{}};
  auto index_bytes = read_file_bytes(*index_path);
  if (!index_bytes) return AssetError{Missing{}};
  auto index = mojang::parse_asset_index(*index_bytes);
  if (!index) return AssetError{Failed{"asset index 파싱 실패: " + index.error().message()}};
  auto object = index->objects.find("minecraft/lang/ko_kr.json");
  if (object == index->objects.end()) return AssetError{Missing{}};
  const std::string& hash = object->second.hash;
  // The hash must be exactly 40 lower-case hex digits because it builds the object's path.
  if (hash.size() != 40 || !std::all_of(hash.begin(), hash.end(), is_lower_hex)) {
    return AssetError{Failed{"asset index 해시 꼴 불일치"}};
  }
  // Objects lie under their hash's first two digits: a hash starting "ab" is read from
  // objects/ab/<hash>.
  auto object_path = safe_join(shared / "assets" / "objects", hash.substr(0, 2) + "/" + hash);
  if (!object_path) return AssetError{Forbidden{}};
  auto bytes = read_file_bytes(*object_path);
  if (!bytes) return AssetError{Missing{}};
  return std::make_shared<const std::string>(std::move(*bytes));
}

std::variant<SharedBytes, AssetError> GameAssetsState::read(const AssetKey& key, const fs::path& shared,
                                                            const AssetVersionSource& source) {
  // The hint and generation are read before the lock is taken.
  const std::optional<std::string> hint = source.hint ? source.hint() : std::nullopt;
  const std::uint64_t generation = source.generation ? source.generation() : 0;
  std::variant<SharedBytes, AssetError> out;
  {
    std::lock_guard lock(mu_);
    resolve(shared, hint, generation);
    const std::string cache_key = asset_cache_key(key);
    // The cache is checked after resolve, so a reset done by resolve is seen first.
    if (SharedBytes hit = cache_get(cache_key)) return hit;
    if (auto* jar = std::get_if<JarEntry>(&key)) {
      out = read_jar_entry(jar->path);
    } else if (std::holds_alternative<LangFile>(key)) {
      out = read_lang(shared);
    } else {
      // A SkinFile key is refused here; outcome_for reads skins itself.
      return AssetError{Forbidden{}};
    }
    // Only successful reads are cached, so a failed read is tried again on the next request.
    if (auto* bytes = std::get_if<SharedBytes>(&out)) cache_put(cache_key, *bytes);
  }
  return out;
}

// Resolves under the lock and returns the chosen version, or none.
std::optional<std::string> GameAssetsState::snapshot(const fs::path& shared, const AssetVersionSource& source) {
  const std::optional<std::string> hint = source.hint ? source.hint() : std::nullopt;
  const std::uint64_t generation = source.generation ? source.generation() : 0;
  std::lock_guard lock(mu_);
  resolve(shared, hint, generation);
  return version_;
}

GameAssetsState& game_assets_state() {
  // Function-local statics give one shared state and one version source per process, each made on
  // first use.
  static GameAssetsState state;
  return state;
}

AssetVersionSource& asset_version_source() {
  static AssetVersionSource source;
  return source;
}

}  // namespace qv::look
