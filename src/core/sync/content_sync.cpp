/*
 * Brings a game folder in line with a launcher manifest. A blocking step loads the state index,
 * plans the sync and clears leftover temporaries. The planned removals run next. Then every
 * download runs as its own job, at most four at once, and each job reports its end over a channel
 * that the coordinator drains. The state index records each finished download and is written even
 * when some jobs fail; after that the first error is returned. install fetches the manifest,
 * sync_content resolves and locks the folder, and synchronise does the work.
 */
#include "core/sync/content_sync.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <limits>
#include <map>
#include <set>

#include "core/files.hpp"
#include "core/folder_lock.hpp"
#include "core/folders.hpp"
#include "core/settings.hpp"
#include "core/download_stream.hpp"
#include "util/write_queue.hpp"

namespace qv::content {
namespace {

namespace asio = boost::asio;
// Permits of the download semaphore: at most this many jobs transfer at the same time, and the
// rest wait in acquire.
constexpr std::size_t kParallelDownloads = 4;

// One job's end message; an empty error means the download succeeded.
struct JobEnd {
  std::size_t index = 0;  // into the plan's downloads
  std::optional<LauncherError> error;
};
using JobChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, JobEnd)>;

// Waits for a permit, then streams the file to d.target while checking the manifest's digest.
// Every outcome, including exceptions, ends in exactly one JobEnd.
async::Task<void> download_job(Services services, std::shared_ptr<async::Semaphore> permits,
                               std::shared_ptr<JobChannel> ends, std::size_t index, PlannedDownload d,
                               std::string token) {
  JobEnd end{index, std::nullopt};
  try {
    // Arguments of awaited calls are named locals: GCC 12 destroys temporaries of a co_await twice.
    std::optional<async::Semaphore::Permit> permit;
    try {
      async::Semaphore::Permit got = co_await permits->acquire();
      permit.emplace(std::move(got));
    } catch (const std::exception& e) {
      // A failed acquire is recorded rather than thrown, so the end message is still sent.
      end.error = sync_other(std::string("동시성 제어 실패: ") + e.what());
    }
    if (permit) {
      StreamOptions options;
      options.expected = ExpectedDigest{d.file.algo, d.file.hash};
      // The body stops at the size the manifest gives (a longer one cannot match its digest anyway).
      if (d.file.size > 0) options.max_bytes = d.file.size;
      std::optional<std::string> bearer = std::move(token);
      auto download =
          download_to_file(services, d.file.url, d.file.path, std::move(bearer), std::move(options), d.target);
      Result<void> done = co_await std::move(download);
      if (!done) end.error = std::move(done.error());
    }
  } catch (const std::exception& e) {
    end.error = sync_other(d.file.path + " 다운로드 실패: " + e.what());
  } catch (...) {
    end.error = sync_other(d.file.path + " 다운로드 실패");
  }
  // Every job reports its end, or the synchronisation would wait for it forever.
  ends->try_send(boost::system::error_code{}, std::move(end));
}

// Saturates instead of wrapping: a count of 5,000,000,000 becomes 4294967295.
std::uint32_t clamp_u32(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Removes temporary files that an interrupted earlier run left beside the files about to be downloaded
// ("<name>.<n>.part"); nothing else in those folders is touched.
void remove_stale_temporaries(const std::vector<PlannedDownload>& downloads) {
  // Groups the target names by folder so that each folder is listed only once.
  std::map<std::filesystem::path, std::set<std::string>> by_folder;
  for (const auto& d : downloads) by_folder[d.target.parent_path()].insert(d.target.filename().string());
  for (const auto& [folder, names] : by_folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> stale;
    // A folder that cannot be listed, for example one not created yet, is skipped because ec ends
    // the loop.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      std::string n = it->path().filename().string();
      if (!n.ends_with(".part")) continue;
      // For "mod.jar.12.part" the stem is "mod.jar.12"; the text after the last dot is "12", all
      // digits, and "mod.jar" is a planned name, so the file is removed. "mod.jar.part" and
      // "mod.jar.x1.part" are kept.
      std::string stem = n.substr(0, n.size() - 5);
      auto dot = stem.rfind('.');
      // Also rejects an empty number, as in "mod.jar..part".
      if (dot == std::string::npos || dot + 1 == stem.size()) continue;
      if (stem.find_first_not_of("0123456789", dot + 1) != std::string::npos) continue;
      if (names.contains(stem.substr(0, dot))) stale.push_back(it->path());
    }
    // Removal errors are ignored; ec only keeps remove from throwing.
    for (const auto& p : stale) std::filesystem::remove(p, ec);
  }
}

// What the blocking preparation step hands back to the coroutine.
struct Prepared {
  LoadedIndex loaded;
  SyncPlan plan;
};

// Deletes the paths that the plan names; the first failure ends the run.
Result<void> remove_paths(const std::filesystem::path& folder, const std::vector<std::string>& paths,
                          StateIndex* index) {
  // A safe_join error ends the run with that error. A path that is already gone is not an error,
  // and its index entry is still erased.
  for (const auto& p : paths) {
    auto target = safe_join(folder, p);
    if (!target) return Unexpected(std::move(target.error()));
    if (entry_exists(*target)) {
      std::error_code ec;
      std::filesystem::remove(*target, ec);
      if (ec) return Unexpected(sync_other(p + " 삭제 실패: " + ec.message()));
    }
    // Legacy deletes pass no index, so they never touch its entries.
    if (index) index->files.erase(p);
  }
  return {};
}

}  // namespace

// Binds app and profile, so synchronise can report Content-step progress without knowing either.
Progress content_progress(AppHandle app, std::string profile) {
  return [app = std::move(app), profile = std::move(profile)](const ProgressCount& count, std::string label) {
    report_progress(app, profile, ProgressStep::Content, count, std::move(label));
  };
}

// is_default is true when the game folder is the profile's own instance folder.
Result<SyncFolder> resolve_sync_folder(const Services& services, std::string_view profile) {
  auto settings = load_settings(services);
  if (!settings) return Unexpected(std::move(settings.error()));
  auto game = game_dir(*settings, profile, services);
  if (!game) return Unexpected(std::move(game.error()));
  auto instance = instance_dir(profile, services);
  if (!instance) return Unexpected(std::move(instance.error()));
  return SyncFolder{*game, *game == *instance};
}

async::Task<Result<void>> synchronise(Services services, SyncFolder folder, LauncherManifest manifest,
                                      Progress progress, SyncOptions options) {
  const std::filesystem::path game = folder.path;
  // Tables given in the options replace the built-in legacy tables.
  LegacyTables legacy = options.legacy ? std::move(*options.legacy) : builtin_legacy_tables();
  // The lambda owns its own copies of the folder, the manifest and the tables, so it reads nothing
  // from the coroutine's frame.
  auto prepare = [g = game, is_default = folder.is_default, m = std::move(manifest),
                  tables = std::move(legacy)]() -> Prepared {
    Prepared p;
    p.loaded = load_state_index(g);
    PlanInput in{g, p.loaded.index, p.loaded.read, is_default, tables, &entry_exists};
    p.plan = plan_sync(m, in);
    // Leftover temporaries are cleared before any job starts, so a new job's .part file is never
    // mistaken for one.
    remove_stale_temporaries(p.plan.downloads);
    return p;
  };
  auto run_prepare = async::run_blocking(std::move(prepare));
  Prepared prepared = co_await std::move(run_prepare);
  StateIndex index = std::move(prepared.loaded.index);
  SyncPlan plan = std::move(prepared.plan);

  // Progress takes 32-bit counts; the text below still shows the exact number.
  const std::uint32_t total = clamp_u32(plan.download_count());
  progress(ProgressCount::counted(0, total),
           "diff 계산 완료 — 받을 파일 " + std::to_string(plan.download_count()) + "개, 삭제 " +
               std::to_string(plan.deletes.size() + plan.legacy_deletes.size()) + "개");

  // index and plan are captured by reference, which holds because the coroutine awaits this task
  // before going on. Dropped entries leave the index without any file being deleted.
  auto removal = [g = game, &index, &plan]() -> Result<void> {
    if (auto r = remove_paths(g, plan.deletes, &index); !r) return r;
    for (const auto& p : plan.dropped_entries) index.files.erase(p);
    return remove_paths(g, plan.legacy_deletes, nullptr);
  };
  auto run_removal = async::run_blocking(std::move(removal));
  Result<void> removed = co_await std::move(run_removal);
  // On a failed removal the index is not written at all, so its on-disk copy keeps every entry it
  // had.
  if (!removed) co_return Unexpected(std::move(removed.error()));
  index.legacy_cleaned = true;

  // Tells the writer whether downloads were planned. The write happens here once when there is
  // nothing to download, and otherwise after all jobs have ended.
  auto write_index = [g = game, &index, downloads = plan.download_count() > 0]() {
    return write_state_index(index, g, downloads);
  };
  if (plan.download_count() == 0) {
    auto run_write = async::run_blocking_write(write_index);
    Result<void> written = co_await std::move(run_write);
    if (!written) co_return Unexpected(std::move(written.error()));
    progress(ProgressCount::finished(), "최신 상태");
    co_return Result<void>{};
  }

  auto token = require_launcher_token(services);
  if (!token) co_return Unexpected(std::move(token.error()));

  std::optional<LauncherError> first_error;
  // Only the first refused entry's error is kept. Downloads still run and the index is still
  // written before it is returned.
  for (auto& r : plan.refused) {
    if (!first_error) first_error = std::move(r.error);
  }

  auto ex = co_await asio::this_coro::executor;
  auto permits = std::make_shared<async::Semaphore>(ex, kParallelDownloads);
  // Capacity equals the number of jobs, so each job's single try_send finds room even before the
  // coordinator receives.
  auto ends = std::make_shared<JobChannel>(ex, std::max<std::size_t>(1, plan.downloads.size()));
  // Jobs are spawned detached; the semaphore, not this loop, limits how many run at once.
  for (std::size_t i = 0; i < plan.downloads.size(); ++i) {
    async::Task<void> job = download_job(services, permits, ends, i, plan.downloads[i], *token);
    asio::co_spawn(ex, std::move(job), asio::detached);
  }
  std::uint32_t done = 0;
  // One receive per job, since each job sends exactly once. A channel error stops waiting early
  // and becomes the error.
  for (std::size_t n = 0; n < plan.downloads.size(); ++n) {
    std::tuple<boost::system::error_code, JobEnd> received =
        co_await ends->async_receive(asio::as_tuple(asio::use_awaitable));
    auto& [ec, end] = received;
    if (ec) {
      if (!first_error) first_error = sync_other("동시성 제어 실패: " + ec.message());
      break;
    }
    // A failed job does not count toward done and leaves its index entry as it was.
    if (end.error) {
      if (!first_error) first_error = std::move(end.error);
      continue;
    }
    const ContentFile& f = plan.downloads[end.index].file;
    ++done;
    progress(ProgressCount::counted(done, total),
             "다운로드 " + std::to_string(done) + "/" + std::to_string(total) + " — " + f.path);
    // Records the manifest's algorithm, hash and size for the path, replacing any older entry.
    index.files.insert_or_assign(f.path, StateEntry{f.algo, f.hash, f.size});
  }

  // Written even after failures, so the files that did arrive stay recorded; only then is the
  // first error returned.
  auto run_write = async::run_blocking_write(write_index);
  Result<void> written = co_await std::move(run_write);
  if (!written) co_return Unexpected(std::move(written.error()));
  if (first_error) co_return Unexpected(std::move(*first_error));
  progress(ProgressCount::counted(total, total), "동기화 완료");
  co_return Result<void>{};
}

async::Task<Result<void>> sync_content(Services services, AppHandle app, std::string profile, LauncherManifest manifest,
                                       SyncOptions options) {
  auto folder = resolve_sync_folder(services, profile);
  if (!folder) co_return Unexpected(std::move(folder.error()));
  // The folder lock is held until this coroutine returns, so two synchronisations of the same
  // folder never interleave.
  auto lock = game_folder_lock(folder->path);
  auto guard = co_await lock->lock();
  SyncFolder where = *folder;
  Progress progress = content_progress(std::move(app), std::move(profile));
  auto sync = synchronise(services, std::move(where), std::move(manifest), std::move(progress), std::move(options));
  Result<void> done = co_await std::move(sync);
  co_return done;
}

async::Task<Result<void>> install(Services services, AppHandle app, std::string profile, SyncOptions options) {
  report_progress(app, profile, ProgressStep::Content, ProgressCount::indeterminate(), "매니페스트 조회");
  auto fetch = fetch_launcher_manifest(services, profile);
  auto manifest = co_await std::move(fetch);
  if (!manifest) co_return Unexpected(std::move(manifest.error()));
  // A manifest flagged for maintenance stops the install before any folder is resolved or touched.
  if (manifest->maintenance) co_return Unexpected(sync_other(kMaintenanceText));
  LauncherManifest accepted = std::move(*manifest);
  auto sync = sync_content(services, std::move(app), std::move(profile), std::move(accepted), std::move(options));
  Result<void> done = co_await std::move(sync);
  co_return done;
}

}  // namespace qv::content
