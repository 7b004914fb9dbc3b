#include "core/launch/game_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <future>
#include <thread>

#include "core/launch/command_line.hpp"
#include "core/launch/handoff.hpp"
#include "core/launch/process.hpp"
#include "launch_fixture.hpp"

namespace qv::launch {
namespace {

using namespace std::chrono_literals;
using test::slurp;
using test::spit;

class GameRun : public test::LaunchTest {
 protected:
  // The GameStart is for profile "p" in the fixture's game folder, with the test JVM. Its
  // arguments are the class path and TestGame followed by extra, which the test game receives and
  // writes to game-args.txt. argument_file chooses whether they reach Java through an argument
  // file.
  GameStart start(std::vector<std::string> extra = {}, bool argument_file = false) {
    auto args = game_args();
    args.insert(args.end(), extra.begin(), extra.end());
    return GameStart{"p", game_dir_, test::test_java(), std::move(args), argument_file};
  }
  // Overwrites QV_TEST_GAME for this run, since TearDown only unsets it at the end. It then blocks
  // until run_game answers, which is after the game has ended.
  Result<void> run(const std::string& script, GameStart s) {
    ::setenv("QV_TEST_GAME", script.c_str(), 1);
    return async::block_on(run_game(env_, std::move(s)));
  }
  // Calls value(), so it assumes the session record path resolves in this environment.
  std::filesystem::path record() { return game_session_path(env_).value(); }
};

// The script prints a line with non-ASCII text, a CRLF-ended line, a line with invalid UTF-8, a
// stderr line, a normal line, and a final line with no newline. Each arrives as one log line: the
// CR is dropped, invalid bytes are replaced rather than the line being lost, and the partial last
// line is still delivered.
TEST_F(GameRun, OutputReachesTheLogLineByLineAndACleanExitAnswersNull) {
  QV_NEEDS_JVM();
  // Registering a HUD session file lets the test check that a clean exit deletes it and empties
  // the registry.
  spit(game_dir_ / kHudSessionFile, "{}");
  register_hud_session_file(state_, game_dir_);
  auto r = run("out:hello 한글;crlf;badutf8;err:oops;out:after;partial:last words", start({"--x", "y"}));
  ASSERT_TRUE(r) << r.error().message();
  auto lines = log_lines();
  std::vector<std::string> out;
  for (auto& l : lines)
    if (l.starts_with("info ")) out.push_back(l);
  EXPECT_EQ(out, (std::vector<std::string>{"info hello 한글", "info crlf line", "info bad \xEF\xBF\xBD\xEF\xBF\xBD end",
                                           "info after", "info last words"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "warn oops"), lines.end());
  EXPECT_EQ(states().back(), R"({"detail":"게임 종료","state":"idle"})");
  // The state event is the very last event, after every output line of both streams.
  EXPECT_EQ(events().back().rfind("launcher://state-changed", 0), 0u) << "the final state comes after every line";
  EXPECT_EQ(slurp(game_dir_ / "game-args.txt"), "--x\ny\n");
  EXPECT_FALSE(std::filesystem::exists(record()));
  EXPECT_FALSE(std::filesystem::exists(game_dir_ / kHudSessionFile));
  EXPECT_TRUE(state_.hud.list().empty());
  EXPECT_FALSE(state_.announced());
}

// A nonzero exit status is reported as its code. Death by SIGKILL is reported as the negative
// signal number, -9. On SIGTERM the JVM exits by itself with 128 + 15 = 143. Each case ends in the
// error state and leaves no announcement.
TEST_F(GameRun, AbnormalEnds) {
  QV_NEEDS_JVM();
  const std::pair<const char*, const char*> cases[] = {
      {"exit:1", "실행 실패: 게임이 비정상 종료(코드 1)"},
      {"exit:255", "실행 실패: 게임이 비정상 종료(코드 255)"},
      {"kill:KILL", "실행 실패: 게임이 비정상 종료(코드 -9)"},
      {"kill:TERM", "실행 실패: 게임이 비정상 종료(코드 143)"},  // the JVM ends itself on SIGTERM
  };
  for (const auto& [script, answer] : cases) {
    auto r = run(script, start());
    ASSERT_FALSE(r) << script;
    EXPECT_EQ(r.error().message(), answer);
    EXPECT_EQ(states().back(), R"({"detail":"비정상 종료","state":"error"})") << script;
    EXPECT_FALSE(state_.announced());
  }
}

// Needs no JVM, because the start itself fails. A directory and a non-executable file both give
// EACCES (13), and a missing path gives ENOENT (2). The message carries the OS error text with its
// number. The HUD session file is removed on this failure even though this test never registered
// it.
TEST_F(GameRun, AJavaThatCannotStart) {
  spit(game_dir_ / kHudSessionFile, "{}");
  const auto not_a_program = game_dir_ / "plain.txt";
  spit(not_a_program, "text");
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {game_dir_, "Permission denied (os error 13)"},
      {not_a_program, "Permission denied (os error 13)"},
      {game_dir_ / "missing", "No such file or directory (os error 2)"},
  };
  for (const auto& [java, why] : cases) {
    auto s = start();
    s.java = java;
    auto r = async::block_on(run_game(env_, s));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), std::string("실행 실패: 게임 프로세스 실행 실패: ") + why);
    EXPECT_EQ(states().back(), R"({"detail":"프로세스 실행 실패","state":"error"})");
    EXPECT_FALSE(std::filesystem::exists(game_dir_ / kHudSessionFile));
    EXPECT_FALSE(state_.announced());
  }
}

// The game waits for a "go" file, so the test can inspect it while it runs. The JVM's /proc
// cmdline must contain the '@' argument-file reference and not the token. The argument file must
// also disappear once Java has read it. The arguments still reach the game intact, and no event
// carries the token.
TEST_F(GameRun, ArgumentFileKeepsTheTokenOutOfTheProcessTable) {
  QV_NEEDS_JVM();
  const std::vector<std::string> extra{"--accessToken", "SECRET-TOKEN", "",    "with space",
                                       "quo\"te",       "back\\slash",  "한글"};
  ::setenv("QV_TEST_GAME", ("waitfile:" + (game_dir_ / "go").string()).c_str(), 1);
  auto done = std::async(std::launch::async, [&] { return async::block_on(run_game(env_, start(extra, true))); });
  // The record names the running JVM.
  std::string bytes;
  // The record becomes non-empty once the game runs; this polls for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && (bytes = slurp(record())).empty(); ++i) std::this_thread::sleep_for(10ms);
  auto session = json::read<GameSession>(bytes);
  ASSERT_TRUE(session) << bytes;
  // /proc/<pid>/cmdline lists the JVM's arguments as the operating system sees them.
  const auto cmdline = slurp("/proc/" + std::to_string(session->pid) + "/cmdline");
  EXPECT_NE(cmdline.find('@'), std::string::npos) << "Java got the argument file";
  EXPECT_EQ(cmdline.find("SECRET-TOKEN"), std::string::npos);
  for (int i = 0; i < 500 && std::filesystem::exists(game_dir_ / kArgumentFileName); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists(game_dir_ / kArgumentFileName)) << "removed once Java has read it";
  spit(game_dir_ / "go", "");
  auto r = done.get();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(slurp(game_dir_ / "game-args.txt"),
            "--accessToken\nSECRET-TOKEN\n\nwith space\nquo\"te\nback\\\\slash\n한글\n");
  for (const auto& e : events()) EXPECT_EQ(e.find("SECRET-TOKEN"), std::string::npos) << e;
}

// A keeper killed while the game runs: the game is followed itself, and its record stays until it ends.
TEST_F(GameRun, AKilledKeeperLeavesTheGameFollowed) {
  QV_NEEDS_JVM();
  ::setenv("QV_TEST_GAME", ("waitfile:" + (game_dir_ / "go").string()).c_str(), 1);
  auto done = std::async(std::launch::async, [&] { return async::block_on(run_game(env_, start())); });
  std::string bytes;
  for (int i = 0; i < 500 && (bytes = slurp(record())).empty(); ++i) std::this_thread::sleep_for(10ms);
  auto session = json::read<GameSession>(bytes);
  ASSERT_TRUE(session) << bytes;
  // open_keeper_of finds the keeper process watching this game's pid. SIGKILL ends the keeper
  // without touching the game.
  auto keeper = open_keeper_of(session->pid);
  ASSERT_TRUE(keeper);
  ASSERT_EQ(::kill(static_cast<pid_t>(keeper->pid), SIGKILL), 0);
  // Losing the keeper must not end run_game: it keeps following the game, and the record and the
  // announcement stay.
  EXPECT_EQ(done.wait_for(500ms), std::future_status::timeout) << "the game still runs";
  EXPECT_TRUE(std::filesystem::exists(record()));
  EXPECT_TRUE(state_.announced());
  spit(game_dir_ / "go", "");
  auto r = done.get();
  ASSERT_FALSE(r);  // its exit code went with the keeper
  EXPECT_FALSE(std::filesystem::exists(record()));
  EXPECT_FALSE(state_.announced());
}

// The script spawns a child that inherits the output pipes and lives for 30 s. run_game must
// answer within output_grace (300 ms) of the game's exit instead of waiting for the pipes to
// close; the 15 s bound is well under the child's 30 s.
TEST_F(GameRun, AProcessLeftBehindWithTheOutputDoesNotHoldTheAnswer) {
  QV_NEEDS_JVM();
  env_.output_grace = 300ms;
  const auto began = std::chrono::steady_clock::now();
  auto r = run("out:before;child:30;out:after", start());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "info before");
  EXPECT_EQ(lines[2], "info after");
  ASSERT_TRUE(lines[1].starts_with("info child "));
  ::kill(std::stoi(lines[1].substr(11)), SIGKILL);
  EXPECT_EQ(states().back(), R"({"detail":"게임 종료","state":"idle"})");
}

// All 10000 lines must arrive with none lost. Sampling every 997th index (0, 997, … 9970) checks
// their order without comparing them all.
TEST_F(GameRun, AFloodOfLinesArrivesWholeAndInOrder) {
  QV_NEEDS_JVM();
  ASSERT_TRUE(run("flood:10000", start()));
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 10000u);
  for (int i = 0; i < 10000; i += 997)
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], "info flood line " + std::to_string(i));
}

class GameExit : public test::LaunchTest {
 protected:
  // pid 4242 with start identity 99, starting at the manual clock's current time. Called again
  // each round, so the start moves with the clock.
  GameSession session() { return GameSession{4242, 99, "p", game_dir_.string(), now_unix_ms(env_)}; }
  void relaunch_at(std::int64_t offset_ms) {
    spit(game_dir_ / kRelaunchFile,
         "{\"requestedAtMs\":" + std::to_string(static_cast<std::int64_t>(now_unix_ms(env_)) + offset_ms) + "}");
  }
};

// A relaunch-requested event follows the idle state only when the request was written no earlier
// than the session's start and at most 120000 ms before the exit. A request written at +0 ms with
// the exit at +120000 ms is sent, and one with the exit at +121000 ms is not. Extra keys are
// ignored, an array whose first element is the time is accepted, and broken JSON is not. The
// request file is deleted in every case.
TEST_F(GameExit, RelaunchRequestWindow) {
  struct Case {
    const char* name;
    std::int64_t written_ms;  // when the request was written, from the session's start
    std::chrono::milliseconds exit_after;
    const char* file;  // null: the request written at written_ms
    bool sent;
  };
  const Case cases[] = {
      {"10 s before the exit", 5000, 15000ms, nullptr, true},
      {"exactly 120 s before the exit", 0, 120000ms, nullptr, true},
      {"121 s before the exit", 0, 121000ms, nullptr, false},
      {"before the game started", -1, 1000ms, nullptr, false},
      {"not JSON", 0, 1000ms, "{", false},
      {"array form", 0, 1000ms, "ARRAY", true},
  };
  for (const auto& c : cases) {
    // A fresh RecordingApp per case, so events() holds only this case's events.
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.app = app_;
    const auto s = session();
    const auto at = static_cast<std::int64_t>(s.started_at_ms) + c.written_ms;
    if (!c.file)
      spit(game_dir_ / kRelaunchFile, "{\"requestedAtMs\":" + std::to_string(at) + ",\"x\":1}");
    else if (std::string_view(c.file) == "ARRAY")
      spit(game_dir_ / kRelaunchFile, "[" + std::to_string(at) + "]");
    else
      spit(game_dir_ / kRelaunchFile, c.file);
    // Advancing the manual clock sets the exit time, exit_after past the session start taken just
    // before.
    t_->clock->advance(c.exit_after);
    on_game_exit(env_, 0, s);
    auto ev = events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0], R"(launcher://state-changed {"detail":"게임 종료","state":"idle"})") << c.name;
    if (c.sent) {
      ASSERT_EQ(ev.size(), 2u) << c.name;
      EXPECT_EQ(ev[1], R"(launcher://relaunch-requested {"profile":"p"})");
    } else {
      EXPECT_EQ(ev.size(), 1u) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(game_dir_ / kRelaunchFile)) << c.name;
  }
}

// A record is cleared only when its pid and start identity both match the session. A record with
// created + 1 names a different process that got the same pid, so it and its announcement are
// kept. No exit code counts as an abnormal end.
TEST_F(GameExit, OnlyThisGamesRecordAndAnnouncementAreCleared) {
  const auto s = session();
  const auto path = game_session_path(env_).value();
  const auto other = json::write(GameSession{s.pid, s.created + 1, "q", "/elsewhere", 1}).value();
  spit(path, other);
  state_.announce(s.pid, s.created + 1);
  on_game_exit(env_, std::nullopt, s);
  EXPECT_EQ(slurp(path), other);
  EXPECT_TRUE(state_.announced());
  EXPECT_EQ(states().back(), R"({"detail":"비정상 종료","state":"error"})") << "no exit code is an abnormal end";

  // With a matching record and announcement, both are cleared.
  spit(path, json::write(s).value());
  state_.announce(s.pid, s.created);
  on_game_exit(env_, 0, s);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(state_.announced());
  // A record that cannot be parsed is removed as well.
  spit(path, "garbage");
  on_game_exit(env_, 0, s);
  EXPECT_FALSE(std::filesystem::exists(path)) << "an unreadable record goes too";
}

}  // namespace
}  // namespace qv::launch
