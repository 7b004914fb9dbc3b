/*
 * Answers game-asset requests. serve() filters the method, parses the path, gets an outcome and
 * builds the answer, logging only Failed texts. Skins are read from the skins folder on the
 * blocking pool. Jar entries and the language file first try the shared cache without blocking,
 * then go to GameAssetsState::read on the strand serial_. answer_cached is the path that never
 * waits. process_asset_server builds one static server whose version source and data folder are
 * looked up again on every request.
 */
#include "core/look/asset_server.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <fstream>

#include "core/files.hpp"
#include "core/folders.hpp"
#include "core/look/skins.hpp"
#include "util/diag.hpp"

namespace qv::look {
namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

// Holds everything the read needs by value except the state pointer, so the spawned coroutine does
// not rely on the caller's frame.
struct ReadJob {
  GameAssetsState* state;
  AssetKey key;
  fs::path shared;
  AssetVersionSource versions;
};

async::Task<std::variant<SharedBytes, AssetError>> run_read(ReadJob job) {
  co_return job.state->read(job.key, job.shared, job.versions);
}

// A skin file as the network path keeps it: up to kMaxSkinBytes; a larger file is no skin.
async::Task<std::optional<std::string>> run_skin_read(fs::path path) {
  // Opened at the end so that tellg gives the size; a negative tellg counts as 0.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) co_return std::nullopt;
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
  if (size > kMaxSkinBytes) co_return std::nullopt;
  in.seekg(0);
  std::string bytes(size + 1, '\0');  // one more: a file that grew is seen
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A gcount above kMaxSkinBytes means the file grew past the limit after its size was taken. A
  // shorter read is kept as it is, because only bad() counts as failure.
  if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMaxSkinBytes) co_return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  co_return bytes;
}

// Answers a cached jar entry or language file without waiting for the mutex; null when that cannot be.
SharedBytes try_cached(GameAssetsState& state, const AssetKey& key, std::uint64_t generation) {
  // try_to_lock makes the caller fall back instead of waiting while a read holds the mutex. A
  // generation that resolved_for rejects also misses.
  std::unique_lock lock(state.mutex(), std::try_to_lock);
  if (!lock.owns_lock() || !state.resolved_for(generation)) return nullptr;
  return state.cache_get(asset_cache_key(key));
}

}  // namespace

// serial_ is a strand over the same pool, so jar and language reads queue one after another there,
// while skin reads use the pool directly.
AssetServer::AssetServer(AssetServerDeps deps) : deps_(std::move(deps)), serial_(asio::make_strand(*deps_.pool)) {}

async::Task<AssetOutcome> AssetServer::outcome_for(AssetKey key) {
  if (auto* skin = std::get_if<SkinFile>(&key)) {
    // A skins folder that is not yet known counts as Missing, which gives a 404.
    auto dir = deps_.skins_dir ? deps_.skins_dir() : std::nullopt;
    if (!dir) co_return AssetError{Missing{}};
    // A name that safe_join refuses is Forbidden; parse_asset_path has already limited skin names
    // to hex digits plus ".png".
    auto path = safe_join(*dir, skin->name);
    if (!path) co_return AssetError{Forbidden{}};
    std::optional<std::string> bytes;
    try {
      // The job is a named local: GCC 12 frees temporaries inside a co_await expression too early.
      async::Task<std::optional<std::string>> job = run_skin_read(*path);
      auto spawned = asio::co_spawn(deps_.pool->get_executor(), std::move(job), asio::use_awaitable);
      bytes = co_await std::move(spawned);
    } catch (...) {
      bytes.reset();
    }
    if (!bytes) co_return AssetError{Missing{}};
    co_return AssetBytes{std::move(key), std::make_shared<const std::string>(std::move(*bytes))};
  }

  auto shared = deps_.shared_dir();
  // A failed data-folder lookup is a Failed outcome, which serve() logs and answers with 500.
  if (!shared) co_return AssetError{Failed{"app data 디렉토리 조회 실패"}};
  // Without a generation source, 0 is used both for the cache check and by the read itself.
  const std::uint64_t generation = deps_.versions.generation ? deps_.versions.generation() : 0;
  if (SharedBytes hit = try_cached(*deps_.state, key, generation)) co_return AssetBytes{std::move(key), hit};

  std::variant<SharedBytes, AssetError> read;
  try {
    async::Task<std::variant<SharedBytes, AssetError>> job =
        run_read(ReadJob{deps_.state, key, *shared, deps_.versions});
    // Run on serial_, so state reads queue behind each other instead of each one holding a pool
    // thread blocked on the mutex.
    auto spawned = asio::co_spawn(serial_, std::move(job), asio::use_awaitable);
    read = co_await std::move(spawned);
  } catch (const std::exception& e) {
    read = AssetError{Failed{std::string("읽기 작업 실패: ") + e.what()}};
  } catch (...) {
    read = AssetError{Failed{"읽기 작업 실패: 알 수 없는 오류"}};
  }
  if (auto* error = std::get_if<AssetError>(&read)) co_return *error;
  co_return AssetBytes{std::move(key), std::get<SharedBytes>(std::move(read))};
}

std::optional<AssetResponse> AssetServer::answer_cached(const AssetRequestView& request) {
  // Non-GET requests, refused paths and skins give none, so serve() builds the full answer,
  // including 405 and 403.
  if (request.method != "GET") return std::nullopt;
  auto parsed = parse_asset_path(request.raw_path);
  auto* key = std::get_if<AssetKey>(&parsed);
  if (!key || std::holds_alternative<SkinFile>(*key)) return std::nullopt;
  auto shared = deps_.shared_dir();
  if (!shared) return std::nullopt;
  const std::uint64_t generation = deps_.versions.generation ? deps_.versions.generation() : 0;
  SharedBytes hit = try_cached(*deps_.state, *key, generation);
  if (!hit) return std::nullopt;
  // The allowed list holds only own_origin, the same as in serve().
  return build_asset_response(AssetBytes{std::move(*key), std::move(hit)}, usable_origin(request.origin),
                              {deps_.own_origin}, deps_.own_origin);
}

async::Task<AssetResponse> AssetServer::serve(AssetRequestView request) {
  const std::optional<std::string> origin = usable_origin(request.origin);
  const std::vector<std::string> allowed{deps_.own_origin};
  // The method is checked before the path, so any non-GET gets 405 whatever it names.
  if (request.method != "GET") co_return method_not_allowed_response(origin, allowed, deps_.own_origin);
  auto parsed = parse_asset_path(request.raw_path);
  AssetOutcome outcome;
  if (auto* error = std::get_if<AssetError>(&parsed)) {
    outcome = *error;
  } else {
    async::Task<AssetOutcome> reading = outcome_for(std::get<AssetKey>(std::move(parsed)));
    outcome = co_await std::move(reading);
  }
  if (auto* error = std::get_if<AssetError>(&outcome)) {
    // Only Failed texts reach the diagnostic line; Forbidden and Missing are ordinary answers.
    if (auto* failed = std::get_if<Failed>(error); failed && deps_.diag) {
      deps_.diag("quorvane-asset 읽기 실패: " + failed->text);
    }
  }
  co_return build_asset_response(outcome, origin, allowed, deps_.own_origin);
}

AssetServer& process_asset_server(std::function<std::optional<fs::path>()> skins_dir, std::string own_origin) {
  // A function-local static built on the first call, so the skins_dir and own_origin passed on
  // later calls are ignored.
  static AssetServer server(AssetServerDeps{
      &game_assets_state(),
      // Read through at every request: the version source is wired once at start-up.
      AssetVersionSource{[] { return asset_version_source().hint ? asset_version_source().hint() : std::nullopt; },
                         [] { return asset_version_source().generation ? asset_version_source().generation() : 0; }},
      // The data folder itself rather than the process services: a cached answer on the thread that
      // receives the request must not be the one that builds them.
      [] {
        // Gives <app data>/shared, or the lookup's error text.
        auto dir = app_data_dir();
        if (!dir) return qv::expected<fs::path, std::string>(qv::unexpected(dir.error()));
        return qv::expected<fs::path, std::string>(*dir / "shared");
      },
      std::move(skins_dir), std::move(own_origin), [](std::string_view line) { diag(line); },
      &async::Runtime::shared().blocking_pool()});
  return server;
}

}  // namespace qv::look
