/*
 * Tests following a game's log file and taking over a game an earlier launcher started. The Tail
 * fixture runs tail_game_log on an io_context, first up to its first wait on the test thread and
 * then on a worker thread, and stops it with a StopSignal before collecting the lines it logged.
 * The Adoption fixture writes a game session record (pid and process start identity), runs
 * adopt_running_game on its own thread, and checks the state events, log lines, HUD registration,
 * hand-off file and leftover files. A record whose pid has a different start identity is stale and
 * is cleaned up without any event.
 */
#include "core/launch/adoption.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <future>
#include <thread>

#include "core/launch/handoff.hpp"
#include "core/launch/process.hpp"
#include "core/launch/session.hpp"
#include "launch_fixture.hpp"

namespace qv::launch {
namespace {

using test::Sleeper;

using namespace std::chrono_literals;
using test::slurp;
using test::spit;

// Creates the directories first and opens in append mode, so each call adds its bytes after
// whatever the file already holds.
void append(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::app);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Tail : public test::LaunchTest {
 protected:
  // Runs the tail up to its first wait here, so it has taken its starting position when start() returns,
  // and the rest of it on a thread of its own.
  void start() {
    // A fresh signal per start; the completion handler stores any exception the coroutine ends
    // with, and finish rethrows it.
    stop_ = std::make_shared<async::StopSignal>();
    boost::asio::co_spawn(ctx_, tail_game_log(env_, log_, stop_), [this](std::exception_ptr e) { error_ = e; });
    ctx_.poll();
    done_ = std::async(std::launch::async, [this] { ctx_.run(); });
  }
  // Sleeps n tail periods plus a 30 ms margin, so that at least n rounds have had time to run.
  void periods(int n) { std::this_thread::sleep_for(env_.tail_period * n + 30ms); }
  // Waits (up to 10 s) until n lines have arrived.
  std::size_t wait_lines(std::size_t n) {
    // At most 1000 waits of 10 ms; returns the count even when short, and callers that depend on
    // it assert on the result.
    for (int i = 0; i < 1000 && log_lines().size() < n; ++i) std::this_thread::sleep_for(10ms);
    return log_lines().size();
  }
  std::vector<std::string> finish() {
    // Raising stop and joining the run thread comes before reading the lines, so lines the tail
    // sends while ending are included.
    stop_->raise();
    done_.get();
    if (error_) std::rethrow_exception(error_);
    return log_lines();
  }
  std::filesystem::path log_ = game_dir_ / "logs" / "latest.log";
  std::shared_ptr<async::StopSignal> stop_;
  boost::asio::io_context ctx_;
  std::exception_ptr error_;
  std::future<void> done_;
};

TEST_F(Tail, StartsAtTheEndAndSendsTheUnfinishedLineLast) {
  log_ = game_dir_ / "logs" / "latest.log";
  // Written before start, so it must not appear: the tail starts at the current end.
  append(log_, "written before\n");
  start();
  // Both CRLF and LF end a line, and the lone 0xFF byte arrives as U+FFFD.
  append(log_, "one\r\ntwo\n\xff\n");
  wait_lines(3);
  append(log_, "half");
  periods(2);
  append(log_, " line");  // written after the last round: still read before the end
  EXPECT_EQ(finish(), (std::vector<std::string>{"info one", "info two", "info \xEF\xBF\xBD", "info half line"}));
}

TEST_F(Tail, TruncationAndReplacementStartOver) {
  log_ = game_dir_ / "logs" / "latest.log";
  append(log_, "old content that is long\n");
  start();
  append(log_, "unfinished old");
  periods(3);
  // The new content is shorter than the old read position, which the tail treats as truncation.
  spit(log_, "new\n");  // shorter: read from the start, the old unfinished line dropped
  ASSERT_EQ(wait_lines(1), 1u);
  // Replaced by a longer file (rotation): a new file is read from its start as well.
  const auto rotated = game_dir_ / "logs" / "next.log";
  // At 207 bytes the replacement is longer than the old position, so only the change of file, not
  // its size, tells it apart from appended bytes.
  spit(rotated, std::string(200, 'x') + "\nfresh\n");
  std::filesystem::rename(rotated, log_);
  wait_lines(3);
  EXPECT_EQ(finish(), (std::vector<std::string>{"info new", "info " + std::string(200, 'x'), "info fresh"}));
}

TEST_F(Tail, AMissingFileIsReadFromItsStartInSlicesOfOneMebibyte) {
  log_ = game_dir_ / "logs" / "latest.log";
  // A longer period, so that samples taken 20 ms apart mostly fall inside a single round.
  env_.tail_period = 400ms;
  std::string big;
  const std::string line(1023, 'y');
  // 3072 lines of 1024 bytes with their newlines is 3 MiB; with "tail" that makes 3073 lines.
  for (int i = 0; i < 3 * 1024; ++i) big += line + "\n";  // 3 MiB
  spit(game_dir_ / "logs" / "whole.log", big + "tail\n");
  start();
  std::filesystem::rename(game_dir_ / "logs" / "whole.log", log_);  // appears at once, whole
  const auto began = std::chrono::steady_clock::now();
  std::size_t seen = 0, largest_step = 0;
  auto sampled = began;
  // At most 500 samples of 20 ms, about 10 s, to see all 3073 lines.
  for (int i = 0; i < 500 && seen < 3073; ++i) {
    std::this_thread::sleep_for(20ms);
    const std::size_t now = log_lines().size();
    const auto at = std::chrono::steady_clock::now();
    // Rounds are at least one period apart: samples closer than that see at most one round between them.
    if (at - sampled < env_.tail_period) largest_step = std::max(largest_step, now - seen);
    seen = now;
    sampled = at;
  }
  EXPECT_EQ(seen, 3073u);
  // 1024 lines of 1024 bytes are exactly one mebibyte.
  EXPECT_LE(largest_step, 1024u) << "at most one mebibyte per round";
  // 3 MiB at one mebibyte a round needs at least three rounds, so at least two periods between the
  // first and the last.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 2 * env_.tail_period) << "caught up over several rounds";
  EXPECT_EQ(finish().back(), "info tail");
}

class Adoption : public test::LaunchTest {
 protected:
  // Writes the session record the way a launcher that started the game would: the given pid and
  // start identity, profile "p", this game directory, and 5.
  void record(std::uint32_t pid, std::uint64_t created) {
    spit(game_session_path(env_).value(), json::write(GameSession{pid, created, "p", game_dir_.string(), 5}).value());
  }
  std::future<void> adopt() {
    // Adoption blocks until the game ends, so it runs on its own thread while the test watches
    // states and ends the game.
    return std::async(std::launch::async, [this] { async::block_on(adopt_running_game(env_)); });
  }
  bool wait_for_running() {
    for (int i = 0; i < 500; ++i) {
      // The first state event is the running state, which adoption sends once it follows the game.
      if (!states().empty()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::filesystem::path handoff() { return game_dir_ / kHandoffFile; }
};

TEST_F(Adoption, NothingToAdoptSendsNothing) {
  async::block_on(adopt_running_game(env_));
  // This test's own pid with start identity 1 does not match, so the record is stale; adoption
  // removes it and the HUD session file and sends nothing.
  record(static_cast<std::uint32_t>(::getpid()), 1);  // stale: another process has the pid
  spit(game_dir_ / kHudSessionFile, "{}");
  async::block_on(adopt_running_game(env_));
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(std::filesystem::exists(game_session_path(env_).value()));
  EXPECT_FALSE(std::filesystem::exists(game_dir_ / kHudSessionFile));

  Sleeper game;
  const auto pid = static_cast<std::uint32_t>(game.pid);
  const auto created = process_start_identity(pid).value();
  record(pid, created);
  // Marks the game as one this launcher already follows, which makes adoption do nothing.
  state_.announce(pid, created);
  async::block_on(adopt_running_game(env_));
  EXPECT_TRUE(events().empty()) << "a game this launcher already follows";
}

TEST_F(Adoption, HandOffFileCases) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::optional<std::string> warning;
  };
  // The hand-off file is expected to name this test binary as launcherExe after an update.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"an array", "[1,2]", "quorvane-launch.json 형식이 아님"},
      {"extra keys",
       R"({"schemaVersion":1,"profile":"p","contentVersion":null,"launcherPid":1,"launcherExe":"/old","zz":[1]})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh recording app per case, so events and log lines from one case do not carry over into
    // the next.
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.app = app_;
    std::filesystem::remove(handoff());
    if (c.file) spit(handoff(), *c.file);
    Sleeper game;
    const auto pid = static_cast<std::uint32_t>(game.pid);
    record(pid, process_start_identity(pid).value());
    auto done = adopt();
    ASSERT_TRUE(wait_for_running()) << c.name;
    EXPECT_EQ(state_.hud.list(), std::vector<std::filesystem::path>{game_dir_ / kHudSessionFile})
        << "registered without looking";
    // The sleeper ends on its own, with no keeper to record an exit code, so the final state is
    // the error one.
    game.end();
    done.get();
    auto lines = log_lines();
    if (c.warning) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0], "warn quorvane-launch.json 런처 칸 갱신 실패(모드가 이 런처를 못 찾을 수 있음): 실행 실패: " +
                              *c.warning);
      // A hand-off file that is not an object only raises the warning and is left as it was.
      EXPECT_EQ(slurp(handoff()), *c.file) << "left unchanged";
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
    if (!c.file) {
      EXPECT_FALSE(std::filesystem::exists(handoff()));
    } else if (!c.warning) {
      // An updated file has its keys in byte order, launcherExe and launcherPid set to this
      // process, and the unknown key "zz" kept.
      EXPECT_EQ(slurp(handoff()), R"({"contentVersion":null,"launcherExe":")" + self + R"(","launcherPid":)" +
                                      std::to_string(::getpid()) + R"(,"profile":"p","schemaVersion":1,"zz":[1]})");
    }
    EXPECT_EQ(states().back(), R"({"detail":"비정상 종료","state":"error"})") << "no keeper, no exit code";
    EXPECT_FALSE(state_.announced());
    EXPECT_TRUE(state_.hud.list().empty());
  }
}

TEST_F(Adoption, AGameStartedByAnEarlierLauncherIsFollowedToItsTrueExitCode) {
  QV_NEEDS_JVM();
  const std::pair<int, const char*> cases[] = {{0, R"({"detail":"게임 종료","state":"idle"})"},
                                               {3, R"({"detail":"비정상 종료","state":"error"})"}};
  for (const auto& [code, final_state] : cases) {
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.app = app_;
    // The test game logs one line, waits until this file exists, then exits with the given code;
    // both the file and the old log are removed first.
    const auto go = game_dir_ / "go";
    std::filesystem::remove(go);
    std::filesystem::remove(game_dir_ / "logs" / "latest.log");
    ::setenv("QV_TEST_GAME", ("log:before adoption;waitfile:" + go.string() + ";exit:" + std::to_string(code)).c_str(),
             1);
    auto args = game_args();
    GameSpawn spawn{QV_TEST_KEEPER, test::test_java(), args, std::nullopt, game_dir_, game_exit_path(env_).value()};
    auto started = start_game(spawn);
    ASSERT_TRUE(started) << started.error();
    const pid_t keeper = started->keeper_pid;
    record(started->pid, started->created);
    // The launcher that started it goes away: its pipes close.
    started->out = UniqueFd();
    started->err = UniqueFd();
    started->report = UniqueFd();
    while (slurp(game_dir_ / "logs" / "latest.log").empty()) std::this_thread::sleep_for(10ms);

    // Adoption starts only after the game's first line is in the log, so the tail starts past it
    // and "before adoption" is never sent.
    auto done = adopt();
    ASSERT_TRUE(wait_for_running());
    // Two periods give the tail time to take its position before the new lines are appended.
    std::this_thread::sleep_for(env_.tail_period * 2);
    append(game_dir_ / "logs" / "latest.log", "new line\nlast without end");
    std::this_thread::sleep_for(env_.tail_period * 3);
    // Creating the file lets the game exit with the case's code: 0 ends in idle, 3 in error.
    spit(go, "");
    done.get();
    ::waitpid(keeper, nullptr, 0);

    auto ev = events();
    ASSERT_GE(ev.size(), 4u);
    EXPECT_EQ(ev.front(), R"(launcher://state-changed {"detail":null,"state":"running"})");
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"info new line", "info last without end"}));
    EXPECT_EQ(ev.back(), std::string("launcher://state-changed ") + final_state) << code;
    // After following ends, the session record and the exit file are both gone.
    EXPECT_FALSE(std::filesystem::exists(game_session_path(env_).value()));
    EXPECT_FALSE(std::filesystem::exists(game_exit_path(env_).value()));
    EXPECT_FALSE(state_.announced());
  }
}

TEST_F(Adoption, ShutdownLeavesTheGameRunning) {
  Sleeper game;
  const auto pid = static_cast<std::uint32_t>(game.pid);
  record(pid, process_start_identity(pid).value());
  async::StopSignal shutdown;
  // The shutdown signal is passed in; raising it must end adoption within 5 s without sending a
  // final state and leave the session record in place.
  auto done = std::async(std::launch::async, [&] { async::block_on(adopt_running_game(env_, &shutdown)); });
  ASSERT_TRUE(wait_for_running());
  shutdown.raise();
  EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(states().size(), 1u) << "no final state";
  EXPECT_TRUE(std::filesystem::exists(game_session_path(env_).value())) << "the next start adopts it again";
}

}  // namespace
}  // namespace qv::launch
