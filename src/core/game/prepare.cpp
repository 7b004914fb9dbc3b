/*
 * Prepares everything a game launch needs. It fetches the version manifest, the version's meta
 * file and its asset index, each later document checked against the SHA-1 named by the one before,
 * and resolves the loader. It then decides every path before any write, and hands all files to
 * ensure_files with progress reports. Afterwards it records the installed version, builds the
 * class path and extracts natives on the disk pool. prepare_game_files can hold a per-game-folder
 * async lock around prepare_locked, so preparations of one folder do not interleave.
 */
#include <limits>

#include "core/download.hpp"
#include "core/events.hpp"
#include "core/files.hpp"
#include "core/folder_lock.hpp"
#include "core/game/ensure_files.hpp"
#include "core/game/game_files.hpp"
#include "core/game/natives.hpp"
#include "core/game/plan.hpp"
#include "util/json/record.hpp"

namespace qv::game {

// Libraries, assets, versions and Java sit under the shared folder; only game_dir is per game.
GameDirs game_dirs(const std::filesystem::path& shared_dir, const std::filesystem::path& game_dir) {
  return GameDirs{
      shared_dir, shared_dir / "libraries", shared_dir / "assets", shared_dir / "versions", shared_dir / "java",
      game_dir};
}

namespace {

// Clamps rather than wraps: any count above 4294967295 becomes 4294967295.
std::uint32_t saturating_u32(std::size_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

// Counts finished files and reports each one, 0 to total.
struct GameFileProgress {
  // app and profile address the progress reports.
  AppHandle app;
  std::string profile;
  std::uint32_t done = 0;
  std::uint32_t total = 0;

  void report(const std::string& label) {
    // Stops at the maximum instead of wrapping back to 0.
    if (done < std::numeric_limits<std::uint32_t>::max()) ++done;
    report_progress(app, profile, ProgressStep::Game, ProgressCount::counted(done, total),
                    "게임 파일 " + std::to_string(done) + "/" + std::to_string(total) + " — " + label);
  }
};

// The installed-version record for the game look: {"version":…,"assetIndex":…}, compact, in this order.
Result<std::string> last_launched_text(const std::string& version, const std::string& asset_index) {
  // ordered_json keeps insertion order, so "version" always precedes "assetIndex".
  nlohmann::ordered_json j;
  j["version"] = version;
  j["assetIndex"] = asset_index;
  auto text = json::dump(j);
  if (!text) return Unexpected(other_error("게임 재료 기록 직렬화 실패: " + text.error().message()));
  return std::move(*text);
}

// Failures are only logged as warnings and never fail the launch. The callback runs only after the
// file has been written.
async::Task<void> record_installed_version(PrepareRequest req, std::string asset_index_id) {
  auto fail = [&](const LauncherError& e) {
    emit_log(req.app, "warn", "게임 재료 버전 기록 실패(실행은 계속): " + e.message());
  };
  auto text = last_launched_text(req.game_version, asset_index_id);
  if (!text) {
    fail(text.error());
    co_return;
  }
  // The record lives at shared_dir/game-assets.json and is replaced atomically by write_atomic.
  auto target = safe_join(req.dirs.shared_dir, "game-assets.json");
  if (!target) {
    fail(target.error());
    co_return;
  }
  auto write = write_atomic(*target, std::move(*text));
  auto written = co_await std::move(write);
  if (!written) {
    fail(written.error());
    co_return;
  }
  if (req.on_version_recorded) req.on_version_recorded();
}

async::Task<Result<void>> extract_on_pool(std::vector<std::filesystem::path> jars, std::filesystem::path dir) {
  // The list and folder are moved into the job so they outlive this frame while the pool runs it.
  // Exceptions become launch errors instead of escaping from the pool thread.
  auto job = [list = std::move(jars), folder = std::move(dir)]() -> Result<void> {
    try {
      return extract_natives(list, folder);
    } catch (const std::exception& e) {
      return Unexpected(launch_error(std::string("natives 추출 태스크 실패: ") + e.what()));
    }
  };
  auto run = async::run_blocking(std::move(job), &disk_pool());
  Result<void> r = co_await std::move(run);
  co_return r;
}

async::Task<Result<PreparedGame>> prepare_locked(PrepareRequest req) {
  const Services& sv = req.services;
  // Indeterminate, because no file count is known until the documents are read.
  report_progress(req.app, req.profile, ProgressStep::Game, ProgressCount::indeterminate(), "게임 메타 조회");

  // Arguments are named locals: GCC 12 mishandles temporaries inside a co_await expression.
  std::string manifest_url = sv.endpoints.launcher_meta_base + kVersionManifestPath;
  std::string manifest_label = "version_manifest";
  // The manifest is fetched without a digest, since nothing names one for it.
  std::optional<ExpectedDigest> no_digest;
  auto manifest_download =
      download_with_retry(sv, std::move(manifest_url), std::move(manifest_label), std::nullopt, std::move(no_digest));
  auto manifest_body = co_await std::move(manifest_download);
  if (!manifest_body) co_return Unexpected(std::move(manifest_body.error()));
  auto manifest = mojang::read_version_manifest(*manifest_body);
  if (!manifest) co_return Unexpected(std::move(manifest.error()));
  // Points into manifest->versions, which stays alive for the rest of this coroutine; the first
  // matching id wins.
  const mojang::VersionStub* stub = nullptr;
  for (const auto& v : manifest->versions) {
    if (v.id == req.game_version) {
      stub = &v;
      break;
    }
  }
  if (!stub) {
    co_return Unexpected(launch_error("Mojang version_manifest 에 버전 " + req.game_version + " 없음(오타/미출시?)"));
  }

  std::string meta_url = stub->url;
  std::string meta_label = "version-meta:" + req.game_version;
  std::optional<ExpectedDigest> meta_digest = ExpectedDigest{"sha1", stub->sha1};
  auto meta_download =
      download_with_retry(sv, std::move(meta_url), std::move(meta_label), std::nullopt, std::move(meta_digest));
  auto meta_body = co_await std::move(meta_download);
  if (!meta_body) co_return Unexpected(std::move(meta_body.error()));
  auto meta = mojang::read_version_meta(*meta_body);
  if (!meta) co_return Unexpected(std::move(meta.error()));

  // A reference into *meta, which is why meta is moved out only at the very end.
  const auto& index_ref = meta->asset_index;
  std::string index_url = index_ref.url;
  std::string index_label = "asset-index:" + index_ref.id;
  std::optional<ExpectedDigest> index_digest = ExpectedDigest{"sha1", index_ref.sha1};
  auto index_download =
      download_with_retry(sv, std::move(index_url), std::move(index_label), std::nullopt, std::move(index_digest));
  auto index_body = co_await std::move(index_download);
  if (!index_body) co_return Unexpected(std::move(index_body.error()));
  auto index = mojang::read_asset_index(*index_body);
  if (!index) co_return Unexpected(std::move(index.error()));

  auto resolve = resolve_loader(sv, req.loader, req.game_version);
  auto loader = co_await std::move(resolve);
  if (!loader) co_return Unexpected(std::move(loader.error()));

  // Every path is decided, and refused, before anything is written.
  auto libraries = plan_libraries(*meta, req.dirs.libraries_dir, req.platform);
  if (!libraries) co_return Unexpected(std::move(libraries.error()));
  auto client_jar = safe_join(req.dirs.versions_dir, req.game_version + "/" + req.game_version + ".jar");
  if (!client_jar) co_return Unexpected(std::move(client_jar.error()));
  auto index_file = safe_join(req.dirs.assets_dir, "indexes/" + index_ref.id + ".json");
  if (!index_file) co_return Unexpected(std::move(index_file.error()));
  for (const auto& [name, object] : index->objects) {
    // The hash becomes a folder and file name under objects without safe_join, so only 40
    // lower-case hex digits pass.
    if (!is_sha1_hex(object.hash)) {
      co_return Unexpected(launch_error("asset 해시 형식 오류: " + name + " (" + object.hash + ")"));
    }
  }
  std::vector<std::filesystem::path> loader_paths;
  for (const auto& item : loader->loader_libraries) {
    std::string_view rel = item.path;
    // Strips the 10-character "libraries/" so "libraries/net/x.jar" lands at
    // libraries_dir/net/x.jar, not under a second "libraries".
    if (rel.starts_with("libraries/")) rel.remove_prefix(10);
    auto p = safe_join(req.dirs.libraries_dir, rel);
    if (!p) co_return Unexpected(std::move(p.error()));
    loader_paths.push_back(std::move(*p));
  }

  GameFileProgress progress{
      req.app, req.profile, 0,
      saturating_u32(libraries->size() + index->objects.size() + loader->loader_libraries.size() + 2)};
  report_progress(req.app, req.profile, ProgressStep::Game, ProgressCount::counted(0, progress.total),
                  "게임 파일 확인 — " + std::to_string(progress.total) + "개");

  // One task per file, in the order the files are answered for: client jar, libraries, asset index,
  // asset objects, loader libraries.
  std::vector<FileTask> tasks;
  std::vector<std::string> labels;
  tasks.reserve(progress.total);
  labels.reserve(progress.total);
  // The client jar carries its size from the version file, and its SHA-1 is checked.
  tasks.push_back(FileTask{*client_jar, meta->downloads.client.url, "client.jar", meta->downloads.client.sha1,
                           std::nullopt, false, meta->downloads.client.size});
  labels.push_back("client.jar");
  for (const auto& lib : *libraries) {
    tasks.push_back(FileTask{lib.path, lib.artifact.url, lib.label, lib.artifact.sha1, std::nullopt, false, lib.artifact.size});
    labels.push_back(lib.label);
  }
  // The index file gets the bytes already fetched and verified above: no second request.
  tasks.push_back(FileTask{*index_file, index_ref.url, "asset-index-save", index_ref.sha1, std::move(*index_body)});
  labels.push_back("asset-index");
  const std::string& resources = sv.endpoints.resources_base;
  for (const auto& [name, object] : index->objects) {
    // The first two hex digits name the folder: hash "ab12…" goes to objects/ab/ab12….
    const std::string prefix = object.hash.substr(0, 2);
    tasks.push_back(FileTask{req.dirs.assets_dir / "objects" / prefix / object.hash,
                             resources + "/" + prefix + "/" + object.hash, "asset", object.hash, std::nullopt, false,
                             object.size});
    labels.push_back("asset");
  }
  // Index of the first loader task, used to tell whether every vanilla file succeeded.
  const std::size_t loader_start = tasks.size();
  for (std::size_t i = 0; i < loader->loader_libraries.size(); ++i) {
    const auto& item = loader->loader_libraries[i];
    tasks.push_back(FileTask{loader_paths[i], item.url, "loader-lib:" + item.path, item.sha1});
    labels.push_back("loader-lib");
  }

  emit_log(req.app, "info", "라이브러리 확인 중 (" + req.game_version + ")");
  emit_log(req.app, "info", "에셋 확인 중");
  // Captures locals by reference; they live in this coroutine frame, which outlasts the awaited
  // ensure_files. labels runs parallel to tasks, so i names the file.
  std::function<void(std::size_t)> on_done = [&progress, &labels](std::size_t i) { progress.report(labels[i]); };
  auto ensure = ensure_files(req.services, std::move(tasks), std::move(on_done));
  EnsureResult ensured = co_await std::move(ensure);

  // The installed-version record follows the asset objects: written unless a file before it failed.
  if (!ensured.failed_index || *ensured.failed_index >= loader_start) {
    auto record = record_installed_version(req, index_ref.id);
    co_await std::move(record);
  }
  // The ensure error is returned only after the record decision, so a loader failure still leaves
  // the record written.
  if (ensured.error) co_return Unexpected(std::move(*ensured.error));

  PreparedGame game;
  std::vector<std::filesystem::path> natives;
  // Natives go to extraction; the class path order is libraries, then the client jar, then loader
  // libraries.
  for (const auto& lib : *libraries) (lib.native ? natives : game.classpath_entries).push_back(lib.path);
  game.classpath_entries.push_back(*client_jar);
  for (auto& p : loader_paths) game.classpath_entries.push_back(std::move(p));
  for (const auto& p : game.classpath_entries) {
    // The separator goes only between entries, never before the first.
    if (!game.classpath.empty()) game.classpath += req.platform.classpath_separator;
    game.classpath += p.string();
  }
  // A loader's main class, when present, overrides the version file's.
  game.main_class = loader->main_class ? *loader->main_class : meta->main_class;
  game.asset_index_id = index_ref.id;

  game.natives_dir = req.dirs.game_dir / "natives";
  {
    std::error_code ec;
    // create_directories succeeds when the folder already exists.
    std::filesystem::create_directories(game.natives_dir, ec);
    if (ec) co_return Unexpected(launch_error("natives 디렉토리 생성 실패: " + ec.message()));
  }
  auto extract = extract_on_pool(std::move(natives), game.natives_dir);
  auto extracted = co_await std::move(extract);
  if (!extracted) co_return Unexpected(std::move(extracted.error()));

  // Moved last, because index_ref refers into it.
  game.version_meta = std::move(*meta);
  co_return game;
}

}  // namespace

async::Task<Result<PreparedGame>> prepare_game_files(PrepareRequest request) {
  // Declared before the guard, so the guard is destroyed first and releases the mutex while the
  // lock object is still held.
  std::shared_ptr<async::AsyncMutex> lock;
  std::optional<async::AsyncMutex::Guard> guard;
  if (request.take_folder_lock) {
    lock = game_folder_lock(request.dirs.game_dir);
    async::AsyncMutex::Guard held = co_await lock->lock();
    guard.emplace(std::move(held));
  }
  auto prepare = prepare_locked(std::move(request));
  Result<PreparedGame> out = co_await std::move(prepare);
  co_return out;
}

}  // namespace qv::game
