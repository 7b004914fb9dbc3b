#include "core/update/updater.hpp"

#include <atomic>
#include <mutex>
#include <random>

#include "core/download_stream.hpp"
#include "core/update/feed.hpp"
#include "core/update/install.hpp"

namespace qv::update {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFeedBytes = 1 << 20;
constexpr auto kFeedTimeout = std::chrono::seconds(30);
constexpr auto kDownloadTimeout = std::chrono::minutes(30);
// Progress is reported in steps of at least this many bytes (and once more at the end).
constexpr std::uint64_t kProgressStep = 256 << 10;
// The unpacked program tree may be larger than the compressed package, but not without bound.
constexpr std::uint64_t kMaxUnpackedBytes = 2 * kMaxPackageBytes;

LauncherError check_failed(const std::string& why) { return other_error("업데이트 확인 실패: " + why); }
LauncherError install_failed(const std::string& why) { return other_error("업데이트 설치 실패: " + why); }

bool is_https(std::string_view url) {
  auto parts = http::parse_url(url);
  return parts && parts->scheme == "https" && !parts->host.empty() && !parts->has_userinfo;
}

std::string new_handle() {
  std::random_device rd;
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    auto v = rd();
    for (int j = 0; j < 8; ++j, v >>= 4) s += digits[v & 15];
  }
  return s;
}

// Sums the received chunks and reports them in steps; called from the download's thread and the task.
struct ProgressGate {
  ProgressFn report;
  std::mutex mutex;
  std::uint64_t pending = 0;

  void started(std::optional<std::uint64_t> length) {
    std::lock_guard lock(mutex);
    pending = 0;
    if (report) report({ProgressEvent::Kind::Started, length});
  }
  void received(std::uint64_t n) {
    std::lock_guard lock(mutex);
    pending += n;
    if (pending >= kProgressStep) flush_locked();
  }
  void flush() {
    std::lock_guard lock(mutex);
    flush_locked();
  }
  void flush_locked() {
    if (pending > 0 && report) report({ProgressEvent::Kind::Progress, pending});
    pending = 0;
  }
};

}  // namespace

struct Updater::State {
  Services services;
  UpdaterSettings settings;
  std::mutex mutex;
  // The latest check's offer and its handle; each check replaces it.
  std::optional<std::pair<std::string, Offer>> offer;
  std::atomic<bool> installing{false};
  std::atomic<bool> installed{false};
};

qv::expected<minisign::PublicKey, std::string> trusted_key(const UpdaterSettings& s) {
  if (s.pubkey.empty()) return qv::unexpected(std::string("업데이트 서명 키가 설정되지 않았어요"));
  auto key = minisign::parse_public_key_file_base64(s.pubkey);
  if (!key) return qv::unexpected("업데이트 서명 키가 잘못되었어요: " + key.error());
  if (!s.test_key_allowed) {
    auto test = minisign::parse_public_key_file_base64(s.test_pubkey);
    if (s.pubkey == s.test_pubkey || (test && test->key_id == key->key_id)) {
      return qv::unexpected(std::string("시험용 서명 키로는 업데이트하지 않아요"));
    }
  }
  return key;
}

Updater::Updater(Services services, UpdaterSettings settings) : state_(std::make_shared<State>()) {
  state_->services = std::move(services);
  state_->settings = std::move(settings);
}

bool Updater::installed() const { return state_->installed; }

namespace {

std::optional<fs::path> app_dir_of(const Updater::State& st) {
  auto data = st.services.app_data();
  if (!data) return std::nullopt;
  return *data / "app";
}

// What an offer is measured against: the version it must be above, the running one or the last good
// installed version when that is newer (a program started from an older version folder, or from outside
// `app/`, never installs an older version over it); and an unconfirmed `current`, which it must not be below.
// Such a `current` is a trial that the same version may replace (installed again), but no older one.
struct Bounds {
  std::string above;
  std::optional<std::string> not_below;

  // The version the offer does not pass, or none when it may be installed.
  std::optional<std::string> refuses(const std::string& offered) const {
    auto v = parse_semver(offered), floor = parse_semver(above);
    if (!v || !floor || compare_semver(*v, *floor) <= 0) return above;
    auto trial = not_below ? parse_semver(*not_below) : std::nullopt;
    if (trial && compare_semver(*v, *trial) < 0) return not_below;
    return std::nullopt;
  }
};

Bounds version_bounds(const std::optional<fs::path>& app_dir, const std::string& running) {
  auto floor = parse_semver(running);
  if (!floor || !app_dir) return {running, std::nullopt};
  auto good = good_version(*app_dir);
  auto parsed = good ? parse_semver(*good) : std::nullopt;
  Bounds b{parsed && compare_semver(*parsed, *floor) > 0 ? *good : running, std::nullopt};
  if (auto current = current_version(*app_dir); current && current != good) b.not_below = current;
  return b;
}

async::Task<Result<nlohmann::ordered_json>> run_check(std::shared_ptr<Updater::State> st) {
  // An updater that is off (no key, or a key this build does not trust) has nothing to offer; it never
  // asks the feed. Why it is off was said once at start.
  if (!trusted_key(st->settings)) co_return nlohmann::ordered_json(nullptr);
  if (!is_https(st->settings.feed_url)) co_return Unexpected(check_failed("업데이트 주소가 https가 아닙니다"));
  http::Request req = http::Request::get(st->settings.feed_url);
  req.timeout = kFeedTimeout;
  req.max_body = kMaxFeedBytes;
  auto sent = st->services.http->send(std::move(req));
  http::Outcome out = co_await std::move(sent);
  if (!out) co_return Unexpected(check_failed(out.error().text));
  if (http::is_error_status(out->status)) co_return Unexpected(check_failed(http::status_error(*out)));
  if (!is_https(out->url)) co_return Unexpected(check_failed("업데이트 정보가 https로 오지 않았습니다"));
  auto find_bounds = [app_dir = app_dir_of(*st), running = st->settings.running_version] {
    return version_bounds(app_dir, running);
  };
  auto finding = async::run_blocking(std::move(find_bounds));
  const Bounds bounds = co_await std::move(finding);
  auto offer = read_offer(out->body, bounds.above);
  if (!offer) co_return Unexpected(check_failed(offer.error()));
  std::lock_guard lock(st->mutex);
  st->offer.reset();
  if (!*offer || bounds.refuses((*offer)->version)) co_return nlohmann::ordered_json(nullptr);

  nlohmann::ordered_json answer;
  std::string handle = new_handle();
  answer["handle"] = handle;
  answer["version"] = (*offer)->version;
  answer["notes"] = (*offer)->notes;
  answer["date"] = (*offer)->date ? nlohmann::ordered_json(*(*offer)->date) : nlohmann::ordered_json(nullptr);
  st->offer.emplace(std::move(handle), std::move(**offer));
  co_return answer;
}

// Everything after the download, on the pool for blocking work: size, signature, unpacking, the swap.
qv::expected<void, std::string> verify_and_place(const fs::path& app_dir, const fs::path& package, const Offer& offer,
                                                 const minisign::PublicKey& key, const minisign::Signature& sig) {
  struct RemovePackage {
    const fs::path& path;
    ~RemovePackage() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } remove_package{package};
  std::error_code ec;
  const auto size = fs::file_size(package, ec);
  if (ec) return qv::unexpected("패키지를 읽을 수 없습니다: " + ec.message());
  if (size != offer.package.size) {
    return qv::unexpected("패키지 크기가 다릅니다(기대 " + std::to_string(offer.package.size) + ", 실제 " +
                          std::to_string(size) + ")");
  }
  if (auto v = minisign::verify_file(key, sig, package); !v) return qv::unexpected("서명 검증 실패: " + v.error());
  const fs::path staging = work_path(app_dir, "staging", offer.version);
  fs::remove_all(staging, ec);
  auto unpacked = unpack_package(package, staging, kMaxUnpackedBytes, offer.version);
  if (unpacked) unpacked = install_version(app_dir, staging, offer.version);
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  if (!unpacked) return qv::unexpected("설치할 수 없습니다: " + unpacked.error());
  return {};
}

async::Task<Result<void>> run_install(std::shared_ptr<Updater::State> st, std::string handle, ProgressFn progress) {
  std::optional<Offer> found;
  {
    std::lock_guard lock(st->mutex);
    if (st->offer && st->offer->first == handle) found = st->offer->second;
  }
  if (!found) co_return Unexpected(install_failed("알 수 없는 업데이트입니다"));
  const Offer offer = std::move(*found);
  auto key = trusted_key(st->settings);
  if (!key) co_return Unexpected(install_failed(key.error()));
  auto sig = minisign::parse_signature(offer.package.signature);
  if (!sig) co_return Unexpected(install_failed("서명을 읽을 수 없습니다: " + sig.error()));
  if (sig->key_id != key->key_id) {
    co_return Unexpected(install_failed("다른 키로 서명된 패키지입니다(" + minisign::key_id_text(sig->key_id) + ")"));
  }
  if (!is_https(offer.package.url)) co_return Unexpected(install_failed("패키지 주소가 https가 아닙니다"));
  if (offer.package.size == 0 || offer.package.size > kMaxPackageBytes) {
    co_return Unexpected(install_failed("패키지 크기가 허용 범위를 벗어났습니다"));
  }
  if (st->installing.exchange(true)) co_return Unexpected(install_failed("이미 업데이트를 설치하고 있어요"));
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = false; }
  } release{st->installing};

  auto data = st->services.app_data();
  if (!data) co_return Unexpected(install_failed(data.error()));
  const fs::path app_dir = *data / "app";
  // Already current and started well: only the restart is left. Otherwise the offer must still be newer
  // than what is installed (the folder may have changed since the check).
  struct Standing {
    bool current = false;              // the offer is `current` and has started well
    std::optional<std::string> newer;  // an installed (or the running) version the offer does not pass
  };
  auto look = [app_dir, version = offer.version, running = st->settings.running_version]() -> Standing {
    if (current_version(app_dir) == version && current_confirmed(app_dir)) return {true, std::nullopt};
    return {false, version_bounds(app_dir, running).refuses(version)};
  };
  auto looking = async::run_blocking(std::move(look));
  const Standing standing = co_await std::move(looking);
  if (standing.current) {
    st->installed = true;
    if (progress) progress({ProgressEvent::Kind::Finished, std::nullopt});
    co_return Result<void>{};
  }
  if (standing.newer) co_return Unexpected(install_failed("이미 " + *standing.newer + " 버전이 설치되어 있어요"));
  auto prepare = [app_dir]() -> std::string {
    std::error_code ec;
    fs::create_directories(app_dir, ec);
    if (ec) return ec.message();
    prune(app_dir);
    return {};
  };
  auto prepared = async::run_blocking(std::move(prepare));
  if (std::string e = co_await std::move(prepared); !e.empty()) co_return Unexpected(install_failed(e));

  auto gate = std::make_shared<ProgressGate>();
  gate->report = progress;
  StreamOptions options;
  options.max_bytes = offer.package.size;
  options.attempt_timeout = kDownloadTimeout;
  options.min_rate = st->settings.download_min_rate;
  options.started = [gate](std::optional<std::uint64_t> length) { gate->started(length); };
  options.received = [gate](std::uint64_t n) { gate->received(n); };
  const fs::path package = work_path(app_dir, "package", offer.version);
  auto download = download_to_file(st->services, offer.package.url, "업데이트 패키지", std::nullopt,
                                   std::move(options), package);
  Result<void> downloaded = co_await std::move(download);
  if (!downloaded) co_return Unexpected(install_failed(downloaded.error().message()));
  gate->flush();

  auto place = [app_dir, package, offer, key = *key, sig = *sig] {
    return verify_and_place(app_dir, package, offer, key, sig);
  };
  auto placing = async::run_blocking(std::move(place));
  auto placed = co_await std::move(placing);
  if (!placed) co_return Unexpected(install_failed(placed.error()));
  st->installed = true;
  if (progress) progress({ProgressEvent::Kind::Finished, std::nullopt});
  co_return Result<void>{};
}

}  // namespace

std::optional<fs::path> Updater::app_dir() const { return app_dir_of(*state_); }

async::Task<Result<nlohmann::ordered_json>> Updater::check() const { return run_check(state_); }

async::Task<Result<void>> Updater::install(std::string handle, ProgressFn progress) const {
  return run_install(state_, std::move(handle), std::move(progress));
}

}  // namespace qv::update
