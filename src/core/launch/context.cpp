/*
 * Implements the process-wide launch state and helpers. HudRegistry and GameState guard their
 * fields with their own mutexes, so any thread may call them. GameState's announcement and launch
 * flags keep a single followed game: begin_launch refuses while a game is announced or another
 * launch is prepared, and announce refuses the same pid and creation pair twice. Also provides the
 * default environment, whole-file reads and app-data paths.
 */
#include "core/launch/context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/launch/process.hpp"

namespace qv::launch {

void HudRegistry::add(const std::filesystem::path& file) {
  std::lock_guard lk(mu_);
  // Adding a path already present does nothing.
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
}

void HudRegistry::remove(const std::filesystem::path& file) {
  std::lock_guard lk(mu_);
  std::erase(files_, file);
}

std::vector<std::filesystem::path> HudRegistry::take_all() {
  std::lock_guard lk(mu_);
  // The list is swapped for an empty one under the lock, so a path added afterwards lands in the
  // fresh list.
  return std::exchange(files_, {});
}

std::vector<std::filesystem::path> HudRegistry::list() const {
  std::lock_guard lk(mu_);
  return files_;
}

bool GameState::announce(std::uint32_t pid, std::uint64_t created) {
  std::lock_guard lk(mu_);
  // A different pid or creation time replaces the followed game: a reused pid with a new start
  // time counts as another game.
  if (set_ && pid_ == pid && created_ == created) return false;
  set_ = true;
  pid_ = pid;
  created_ = created;
  return true;
}

bool GameState::announced() const {
  std::lock_guard lk(mu_);
  return set_;
}

void GameState::clear_announcement(std::uint32_t pid, std::uint64_t created) {
  std::lock_guard lk(mu_);
  // A clear for a game since replaced is ignored, so a late exit of an old game does not forget
  // the new one.
  if (set_ && pid_ == pid && created_ == created) set_ = false;
}

bool GameState::begin_launch() {
  std::lock_guard lk(mu_);
  if (set_ || preparing_) return false;
  preparing_ = true;
  return true;
}

void GameState::end_launch() {
  std::lock_guard lk(mu_);
  preparing_ = false;
}

GameState& game_state() {
  // A function-local static is created on first use, and its initialisation is thread-safe.
  static GameState state;
  return state;
}

LaunchEnv default_launch_env(AppHandle app) {
  LaunchEnv env{services(), std::move(app)};
  // Without the executable's own path, keeper stays empty.
  if (auto self = current_process_info())
    env.keeper = std::filesystem::path(self->first).parent_path() / kKeeperProgram;
  env.env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  return env;
}

qv::expected<std::string, std::string> read_file_text(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return qv::unexpected(system_error_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close, which may change it.
      const int err = errno;
      ::close(fd);
      return qv::unexpected(system_error_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::uint64_t now_unix_ms(const LaunchEnv& env) {
  const auto since = env.services.clock->system_now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock before 1970 gives a negative count, clamped to 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

namespace {
Result<std::filesystem::path> in_app_data(const LaunchEnv& env, const char* name) {
  auto dir = env.services.app_data();
  if (!dir) return Unexpected(launch_error("app data 디렉토리 조회 실패: " + dir.error()));
  return *dir / name;
}
}  // namespace

Result<std::filesystem::path> game_session_path(const LaunchEnv& env) { return in_app_data(env, "game-session.json"); }
Result<std::filesystem::path> game_exit_path(const LaunchEnv& env) { return in_app_data(env, "game-exit.json"); }

}  // namespace qv::launch
