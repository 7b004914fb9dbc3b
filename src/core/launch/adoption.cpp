/*
 * Takes over a game found still running from an earlier launcher. adopt_running_game announces it
 * in the shared GameState, rewrites the hand-off file with this launcher's process info, then runs
 * the log tail and the exit wait side by side. Both share one StopSignal: await_game_end raises it
 * when the game or the shutdown ends, and tail_game_log then does a last read and flushes its
 * unfinished line. The exit code comes from the keeper's exit record, read after the keeper has
 * had up to keeper_grace to write it.
 */
#include "core/launch/adoption.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cerrno>

#include "core/events.hpp"
#include "core/files.hpp"
#include "core/launch/game_run.hpp"
#include "core/launch/handoff.hpp"
#include "core/launch/process.hpp"
#include "core/launch/session.hpp"
#include "core/launch/text.hpp"
#include "util/text.hpp"

namespace qv::launch {

namespace {

// One read per round is capped at 1 MiB; a larger backlog is read over later rounds, since pos_
// only advances by what was read.
constexpr std::uint64_t kTailReadLimit = 1048576;

Result<void> patch_handoff(const std::filesystem::path& game_dir) {
  auto path = safe_join(game_dir, kHandoffFile);
  if (!path) return Unexpected(std::move(path.error()));
  std::error_code ec;
  // A failed existence check (ec set) falls through to the read, which then reports the error.
  if (!std::filesystem::exists(*path, ec) && !ec) return {};  // no hand-off file: nothing to point
  std::string bytes;
  if (auto read = read_file_text(*path); !read) {
    return Unexpected(launch_error("quorvane-launch.json 읽기 실패: " + read.error()));
  } else {
    bytes = std::move(*read);
  }
  auto info = launcher_process_info();
  if (!info) return Unexpected(std::move(info.error()));
  auto patched = patch_handoff_file(bytes, info->second, info->first);
  // Text that cannot be patched is reported as a format error and the file is left unwritten.
  if (!patched) return Unexpected(launch_error("quorvane-launch.json 형식이 아님"));
  return write_atomic_blocking(*path, *patched);
}

// Device and inode together identify the file itself, so a log replaced at the same path is
// noticed even when it is not shorter.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

// Waits for the game's end (or the shutdown), then raises `stop` for the tail. The exit code when the
// keeper recorded it.
async::Task<std::optional<int>> await_game_end(LaunchEnv env, LiveSession* live, async::StopSignal* shutdown,
                                               std::shared_ptr<async::StopSignal> stop, bool* shut_down) {
  const std::optional<ProcessHandle>& keeper = live->keeper;
  // False means the shutdown fired before the game exited; the game is then left running and no
  // code is read.
  const bool ended = co_await wait_process_exit(live->process, shutdown);
  std::optional<int> code;
  if (!ended) {
    *shut_down = true;
  } else {
    // The keeper records the exit right after the game has ended and then ends itself.
    if (keeper && process_running(*keeper)) {
      // A signal that is never raised is watched when shutdown is null, so the keeper wait always
      // has one; the sleep bounds the wait to keeper_grace.
      async::StopSignal never;
      auto keeper_end = async::select(wait_process_exit(*keeper, shutdown ? shutdown : &never),
                                      async::SystemClock::instance()->sleep_for(env.keeper_grace, shutdown));
      co_await std::move(keeper_end);
    }
    // The exit record is read with the game's pid and creation identity; without a matching record
    // the code stays empty.
    if (auto exit_file = game_exit_path(env))
      if (auto rec = read_game_exit(*exit_file, live->record.pid, live->record.created)) code = rec->exit_code;
  }
  // Raised on both paths, so the tail never outlives this wait.
  stop->raise();
  co_return code;
}

}  // namespace

namespace {

// The tail's position in the log file and its unfinished line.
class LogTail {
 public:
  // Starting at the current size skips what the game wrote before adoption; a missing file starts
  // at 0 with no id.
  LogTail(AppHandle app, std::filesystem::path path) : app_(std::move(app)), path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
      pos_ = static_cast<std::uint64_t>(st.st_size);
      id_ = FileId{st.st_dev, st.st_ino};
    }
  }

  // One round: the new bytes (at most 1 MiB) read and every complete line sent. Failures wait for the next round.
  void read_round() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;
    const auto len = static_cast<std::uint64_t>(st.st_size);
    const FileId now{st.st_dev, st.st_ino};
    // Example: pos_ is 5000 and the file now has 300 bytes, or the same size but a new inode;
    // reading restarts at 0 and the held partial line is dropped.
    if (len < pos_ || (id_ && *id_ != now)) {
      pos_ = 0;
      splitter_.clear();
    }
    id_ = now;
    if (len <= pos_) return;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Example: 3 MiB of new bytes are read as 1 MiB now and the rest over the next two rounds.
    buf_.resize(static_cast<std::size_t>(std::min(len - pos_, kTailReadLimit)));
    std::size_t got = 0;
    while (got < buf_.size()) {
      // pread at an explicit offset needs no seek; EINTR retries, while end of file or an error
      // stops with what was already read.
      const ssize_t n = ::pread(fd, buf_.data() + got, buf_.size() - got, static_cast<off_t>(pos_ + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got == 0) return;
    // pos_ advances only by the bytes actually read, so a short read continues from there next
    // round.
    pos_ += got;
    // The splitter keeps a trailing partial line across rounds; only complete lines land in
    // lines_.
    splitter_.feed(std::string_view(buf_.data(), got), lines_);
    for (const auto& line : lines_) emit_log(app_, "info", text::utf8_lossy(line));
    lines_.clear();
  }

  void flush() {
    // Called only at the end, so an unterminated last line is still sent once.
    if (splitter_.has_pending()) emit_log(app_, "info", text::utf8_lossy(splitter_.take_pending()));
  }

 private:
  AppHandle app_;
  std::filesystem::path path_;
  std::uint64_t pos_ = 0;
  std::optional<FileId> id_;
  LineSplitter splitter_;
  std::vector<std::string> lines_;
  std::string buf_;
};

}  // namespace

async::Task<void> tail_game_log(LaunchEnv env, std::filesystem::path path, std::shared_ptr<async::StopSignal> stop) {
  LogTail tail(env.app, path);
  auto clock = async::SystemClock::instance();
  while (co_await clock->sleep_for(env.tail_period, stop.get())) tail.read_round();
  // What the game wrote since the last round (its last words, often) still goes out before the end.
  tail.read_round();
  // Sends the line the game left without a final newline.
  tail.flush();
}

async::Task<void> adopt_running_game(LaunchEnv env, async::StopSignal* shutdown) {
  auto found = find_live_session(env);
  if (!found) co_return;
  LiveSession live = std::move(*found);
  // False when this same game is already followed, so it is not adopted twice.
  if (!env.state->announce(live.record.pid, live.record.created)) co_return;
  emit_state(env.app, LauncherState::Running);
  const std::filesystem::path game_dir(live.record.game_dir);
  register_hud_session_file(*env.state, game_dir);
  if (auto patched = patch_handoff(game_dir); !patched)
    emit_log(env.app, "warn",
             "quorvane-launch.json 런처 칸 갱신 실패(모드가 이 런처를 못 찾을 수 있음): " + patched.error().message());

  // One signal for both tasks: the wait raises it, and the tail stops on it.
  auto stop = std::make_shared<async::StopSignal>();
  bool shut_down = false;
  std::optional<int> code;
  auto log = safe_join(game_dir, "logs/latest.log");
  // The log is tailed only when the join succeeded and the game folder is absolute; otherwise only
  // the exit is awaited.
  if (log && game_dir.is_absolute()) {
    using namespace boost::asio::experimental::awaitable_operators;
    // The && operator runs both tasks concurrently and completes when both have; its value is
    // await_game_end's code, since the tail yields nothing.
    auto both = (tail_game_log(env, *log, stop) && await_game_end(env, &live, shutdown, stop, &shut_down));
    code = co_await std::move(both);
  } else {
    auto end = await_game_end(env, &live, shutdown, stop, &shut_down);
    code = co_await std::move(end);
  }
  if (shut_down) co_return;  // the launcher is ending; the next start adopts the game again
  // Reached only on a real end; the code may be empty when the keeper left no record.
  on_game_exit(env, code, live.record);
}

}  // namespace qv::launch
