/*
 * Runs the game process through the keeper and follows it to its end, then does the clean-up
 * shared with an adopted game. run_game optionally writes the 0600 argument file, starts the game
 * off the event loop, announces and records the session, and then awaits three tasks together: two
 * output pumps and the exit wait. The pumps and the exit wait share an OutputEnd. The pumps count
 * themselves down and raise closed, and after the exit wait's grace it raises cut so a pump still
 * reading stops. on_game_exit runs before run_game turns the results into an answer, so clean-up
 * happens on every outcome once the game started.
 */
#include "core/launch/game_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <cerrno>
#include <system_error>
#include <tuple>

#include "core/events.hpp"
#include "core/files.hpp"
#include "core/launch/command_line.hpp"
#include "core/launch/handoff.hpp"
#include "core/launch/process.hpp"
#include "core/launch/text.hpp"
#include "util/json/json.hpp"
#include "util/text.hpp"

namespace qv::launch {

namespace asio = boost::asio;

namespace {

// Parsed from the relaunch file that on_game_exit reads, with requestedAtMs as its one field.
struct RelaunchRequest {
  std::uint64_t requested_at_ms = 0;
  static auto json_record() {
    return json::record(json::field("requestedAtMs", &RelaunchRequest::requested_at_ms)).with_array_form();
  }
};

void remove_quietly(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Writes the argument file afresh with mode 0600; a file or link left at the name is removed first and a
// new one that appears meanwhile refuses the creation.
qv::expected<std::filesystem::path, std::string> write_argument_file(const std::filesystem::path& game_dir,
                                                                     const std::vector<std::string>& args) {
  const auto file = game_dir / kArgumentFileName;
  remove_quietly(file);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Creation fails if something appeared at the name after the removal above, thanks to O_EXCL and
  // O_NOFOLLOW.
  if (fd < 0) return qv::unexpected(system_error_text(errno));
  const std::string text = argument_file_text(args);
  int err = 0;
  std::size_t done = 0;
  while (!err && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried; any other error stops the loop with errno kept in err.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      err = errno;
    else
      done += static_cast<std::size_t>(n);
  }
  // A close error counts only when no write error came first, so the first cause is the one
  // reported.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    // A partly written file is removed so no truncated argument list is left for the game.
    remove_quietly(file);
    return qv::unexpected(system_error_text(err));
  }
  return file;
}

// The end of the game's output: both pumps finished, or cut short after the grace.
struct OutputEnd {
  // The number of pumps still running; it starts at 2 for stdout and stderr.
  std::atomic<int> open{2};
  async::StopSignal closed;                                                        // both pumps have finished
  std::shared_ptr<async::StopSignal> cut = std::make_shared<async::StopSignal>();  // stop reading now
};

async::Task<bool> pump_counted(AppHandle app, int fd, std::string level, std::shared_ptr<OutputEnd> end) {
  // The pump gets the shared cut signal, so wait_exit can stop it after the grace.
  auto pump = pump_output(std::move(app), fd, std::move(level), end->cut);
  const bool ok = co_await std::move(pump);
  // Only the pump that takes the count to zero raises closed, whichever of the two ends last.
  if (--end->open == 0) end->closed.raise();
  co_return ok;
}

// Waits for the game's end; then the pumps may read for `grace` more before they are cut short.
async::Task<qv::expected<int, std::string>> wait_exit(StartedGame* game, std::chrono::milliseconds grace,
                                                      std::shared_ptr<OutputEnd> end) {
  auto wait = wait_game_exit(*game);
  auto code = co_await std::move(wait);
  // If both pumps already finished, no grace is spent and cut is never raised.
  if (!end->closed.raised()) {
    // The sleep is handed closed as its signal, so it can end early when the last pump finishes
    // within the grace.
    auto grace_over = async::SystemClock::instance()->sleep_for(grace, &end->closed);
    co_await std::move(grace_over);
    // Raised once the grace is over even if the pumps ended meanwhile; pumps that have already
    // finished no longer read it.
    end->cut->raise();
  }
  co_return code;
}

using Descriptor = asio::posix::stream_descriptor;

async::Task<std::pair<std::size_t, boost::system::error_code>> read_some(Descriptor* d, char* buf, std::size_t size) {
  boost::system::error_code ec;
  // redirect_error turns end of stream and read failures into ec instead of an exception, so the
  // pump decides when to stop.
  const std::size_t n =
      co_await d->async_read_some(asio::buffer(buf, size), asio::redirect_error(asio::use_awaitable, ec));
  co_return std::pair{n, ec};
}

async::Task<std::pair<std::size_t, boost::system::error_code>> cut_raised(async::StopSignal* cut) {
  co_await cut->wait();
  // Reported as operation_aborted with no bytes, so the pump loop breaks through its usual ec
  // check.
  co_return std::pair{std::size_t{0}, boost::system::error_code(asio::error::operation_aborted)};
}

void record_session(const LaunchEnv& env, const GameSession& session) {
  // A created value of 0 means the start identity was not read; a record without it could not
  // match the game later, so none is written.
  if (session.created == 0) {
    emit_log(env.app, "warn",
             "게임 프로세스 생성 시각을 읽지 못해 세션을 기록하지 않음 — 런처를 다시 켜면 이 게임을 이어받지 못한다");
    return;
  }
  // Every recording failure only logs a warning; the game keeps running and run_game carries on.
  auto fail = [&](const LauncherError& e) {
    emit_log(env.app, "warn", "게임 세션 기록 실패(게임은 계속): " + e.message());
  };
  auto path = game_session_path(env);
  if (!path) return fail(path.error());
  auto text = json::write(session);
  if (!text) return fail(launch_error("게임 세션 직렬화 실패: " + text.error().message()));
  if (auto w = write_atomic_blocking(*path, *text, true); !w) fail(w.error());
}

}  // namespace

async::Task<bool> pump_output(AppHandle app, int fd, std::string level, std::shared_ptr<async::StopSignal> cut) {
  // The descriptor takes ownership of fd and closes it when the pump ends.
  Descriptor d(co_await asio::this_coro::executor, fd);
  LineSplitter splitter;
  std::vector<std::string> lines;
  char buf[8192];
  for (;;) {
    std::size_t n = 0;
    boost::system::error_code ec;
    if (!cut) {
      std::tie(n, ec) = co_await read_some(&d, buf, sizeof buf);
    } else {
      // Checked before each read so a pump that sees cut already raised does not start another
      // read.
      if (cut->raised()) break;
      // Whichever finishes first, the read or the cut, gives the (bytes, error) pair.
      auto either = async::select(read_some(&d, buf, sizeof buf), cut_raised(cut.get()));
      auto r = co_await std::move(either);
      std::tie(n, ec) = r.index() == 0 ? std::get<0>(r) : std::get<1>(r);
    }
    // The bytes are fed before ec is checked, so data that came with the final read is still
    // logged.
    splitter.feed(std::string_view(buf, n), lines);
    for (const auto& line : lines) emit_log(app, level, text::utf8_lossy(line));
    lines.clear();
    if (ec) break;  // the end of the stream, or a read failure that ends this pump only
  }
  // A last line without a trailing newline is logged here rather than lost.
  if (splitter.has_pending()) emit_log(app, level, text::utf8_lossy(splitter.take_pending()));
  // Every path shown reports true, including a read failure.
  co_return true;
}

async::Task<Result<void>> run_game(LaunchEnv env, GameStart start) {
  // On a failed start the HUD session file written earlier is removed and the Error state is
  // emitted before the Launch error is returned.
  auto fail_start = [&](const std::string& why) -> Result<void> {
    remove_hud_session_file(*env.state, start.game_dir);
    emit_state(env.app, LauncherState::Error, "프로세스 실행 실패");
    return Unexpected(launch_error("게임 프로세스 실행 실패: " + why));
  };
  auto exit_file = game_exit_path(env);
  if (!exit_file) co_return fail_start(exit_file.error().message());
  GameSpawn spawn{env.keeper, start.java, start.args, std::nullopt, start.game_dir, *exit_file};
  if (start.argument_file) {
    auto file = write_argument_file(start.game_dir, start.args);
    if (!file) co_return fail_start(file.error());
    spawn.argument_file = *file;
    // With an argument file the command-line arguments are dropped, so they travel only in the
    // file.
    spawn.args.clear();
  }
  // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
  auto start_job = [spawn] { return start_game(spawn); };
  auto started = co_await async::run_blocking(std::move(start_job));
  if (!started) {
    // The keeper never ran, so the argument file would otherwise stay.
    if (spawn.argument_file) remove_quietly(*spawn.argument_file);
    co_return fail_start(started.error());
  }
  StartedGame game = std::move(*started);

  // started_at_ms is taken here and later lets on_game_exit ignore relaunch requests made before
  // this game began.
  const GameSession session{game.pid, game.created, start.profile, start.game_dir.string(), now_unix_ms(env)};
  env.state->announce(session.pid, session.created);
  record_session(env, session);

  using namespace asio::experimental::awaitable_operators;
  auto end = std::make_shared<OutputEnd>();
  // The && operators run the three tasks concurrently and finish when all three have finished;
  // release hands each pipe's fd to its pump.
  auto followed = (pump_counted(env.app, game.out.release(), "info", end) &&
                   pump_counted(env.app, game.err.release(), "warn", end) && wait_exit(&game, env.output_grace, end));
  auto [out_ok, err_ok, code] = co_await std::move(followed);

  std::optional<int> exit_code;
  if (code) exit_code = *code;
  on_game_exit(env, exit_code, session);

  // The checks run in this order: a failed wait first, then each pump, then a nonzero exit code.
  if (!code) co_return Unexpected(launch_error("프로세스 종료 대기 실패: " + code.error()));
  if (!out_ok) co_return Unexpected(launch_error("stdout capture 태스크 실패: pump ended abnormally"));
  if (!err_ok) co_return Unexpected(launch_error("stderr capture 태스크 실패: pump ended abnormally"));
  if (*code != 0) co_return Unexpected(launch_error("게임이 비정상 종료(코드 " + std::to_string(*code) + ")"));
  co_return Result<void>{};
}

void on_game_exit(const LaunchEnv& env, std::optional<int> exit_code, const GameSession& session) {
  // 1. The record, when it names this game (or cannot be read as a record at all).
  if (auto path = game_session_path(env)) {
    if (auto bytes = read_file_bytes(*path)) {
      auto record = json::read<GameSession>(*bytes);
      // The record is removed when it is not a readable GameSession or names this game by pid and
      // created; a record of another game is left.
      if (!record || (record->pid == session.pid && record->created == session.created)) remove_quietly(*path);
    }
  }
  // 2. The HUD session file.
  remove_hud_session_file(*env.state, session.game_dir);
  // 3. The announcement, only of this game.
  env.state->clear_announcement(session.pid, session.created);
  // The argument file (the keeper normally removed it long ago) and the keeper's record of this game.
  const std::filesystem::path game_dir(session.game_dir);
  // A relative folder from a record would point into the working folder, so nothing is removed
  // then.
  if (game_dir.is_absolute()) remove_quietly(game_dir / kArgumentFileName);
  // The exit file is removed only when read_game_exit accepts it for this pid and created.
  if (auto exit_file = game_exit_path(env); exit_file && read_game_exit(*exit_file, session.pid, session.created))
    remove_quietly(*exit_file);
  // 4. The final state.
  if (exit_code && *exit_code == 0) {
    emit_state(env.app, LauncherState::Idle, "게임 종료");
  } else {
    emit_state(env.app, LauncherState::Error, "비정상 종료");
  }
  // 5. A relaunch asked for during this game, within two minutes of its end.
  if (!game_dir.is_absolute()) return;
  auto file = safe_join(game_dir, kRelaunchFile);
  if (!file) return;
  auto bytes = read_file_bytes(*file);
  if (!bytes) return;
  // The request file is consumed once read, even when it then fails to parse or is too old.
  remove_quietly(*file);
  auto request = json::read<RelaunchRequest>(*bytes);
  if (!request) return;
  const std::uint64_t at = request->requested_at_ms;
  // Saturating add: at 1000 gives 120000 + 1000 = 121000, and a value within 120000 of UINT64_MAX
  // clamps to UINT64_MAX instead of wrapping.
  const std::uint64_t limit = at > UINT64_MAX - 120000 ? UINT64_MAX : at + 120000;
  // Example: started 5000, request at 10000, so the limit is 130000; now 100000 emits the event,
  // now 140000 does not, and a request at 4000 never does.
  if (session.started_at_ms <= at && now_unix_ms(env) <= limit) {
    nlohmann::ordered_json j;
    j["profile"] = session.profile;
    // The event carries only the profile and is sent only when an app handle exists.
    if (auto payload = json::dump(j); payload && env.app) env.app->emit(kEventRelaunchRequested, *payload);
  }
}

}  // namespace qv::launch
