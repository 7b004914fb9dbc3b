/*
 * Tests run_launch, which drives a launch through injected LaunchSteps in a fixed order before
 * running the game. The order is manifest, content sync, taking the cached precondition,
 * credentials, the sign-in chain, pair verification when needed, game files and Java. FakeSteps
 * records each call under a mutex and answers with results the test sets. By default it stops at
 * the game files with a marker error, so most tests need no JVM. The tests cover event order, the
 * one-launch guard in GameState, the state left by each failure, options.txt problems and the
 * credential fast paths.
 */
#include "core/launch/launch_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/events.hpp"
#include "core/launch/handoff.hpp"
#include "core/launch/session.hpp"
#include "launch_fixture.hpp"

extern char** environ;

namespace qv::launch {
namespace {

using namespace std::chrono_literals;
using test::slurp;
using test::spit;

// Completes at once with r, giving a fixed result the Task shape the steps need.
template <class T>
async::Task<Result<T>> ready(Result<T> r) {
  co_return r;
}

// Holds the result until gate is raised, which keeps a launch parked in its manifest step.
template <class T>
async::Task<Result<T>> gated(async::StopSignal* gate, Result<T> r) {
  co_await gate->wait();
  co_return r;
}

// An error whose message is the text itself, so the answer shows which fake step ended the launch.
LauncherError marker(std::string text) { return other_error(std::move(text)); }

// Steps that record their calls and answer what the test sets.
struct FakeSteps {
  AppHandle app;
  std::vector<std::string> calls;
  std::mutex mu;
  // Pack.zip is flagged true and Opt.zip false. The full launch test shows only the true one
  // reaching options.txt.
  Result<LaunchManifest> manifest =
      LaunchManifest{false, "v7", "1.20.1", 17, {{"Pack.zip", true}, {"Opt.zip", false}}, {}};
  Result<void> sync = {};
  std::optional<StoredPrecondition> precondition;
  Result<std::string> ms_token = std::string("ms-token");
  Result<McIdentity> identity = McIdentity{"uuid-1", "Steve", "SECRET-TOKEN", "xuid-1"};
  std::optional<SnapshotFreshness> snapshot;
  Result<void> pair = {};
  // Failing here by default ends launches after the game files, before anything needs a JVM.
  Result<PreparedGame> prepared = Unexpected(marker("stop after the game files"));
  Result<std::filesystem::path> java = Unexpected(marker("no java"));
  // When set, fetch_manifest waits on this gate; the guard test uses it to hold one launch in
  // preparation.
  async::StopSignal* manifest_gate = nullptr;

  // Guarded because a launch may run on another thread while the test counts calls.
  void called(std::string what) {
    std::lock_guard lk(mu);
    calls.push_back(std::move(what));
  }
  // The lambdas capture this, so FakeSteps must outlive the launch. identity_snapshot is not
  // recorded in calls. sync, game files and Java also report progress, as the full launch test
  // expects.
  LaunchSteps steps() {
    LaunchSteps s;
    s.fetch_manifest = [this](std::string profile) {
      called("manifest " + profile);
      if (manifest_gate) return gated(manifest_gate, manifest);
      return ready(manifest);
    };
    s.sync_content = [this](LaunchManifest, std::string profile) {
      called("sync");
      report_progress(app, profile, ProgressStep::Content, ProgressCount::counted(1, 1), "sync");
      return ready(sync);
    };
    s.take_last_precondition = [this] {
      called("take precondition");
      // Each take empties the cell, whatever the precondition's age.
      return std::exchange(precondition, std::nullopt);
    };
    s.load_launch_credentials = [this] {
      called("credentials");
      return ready(ms_token);
    };
    s.run_xbox_chain = [this](std::string token) {
      called("chain " + token);
      return ready(identity);
    };
    s.identity_snapshot = [this] { return snapshot; };
    s.verify_pair = [this](std::string uuid) {
      called("pair " + uuid);
      return ready(pair);
    };
    s.prepare_game_files = [this](GameDirs dirs, LaunchManifest, std::string profile) {
      called("game files " + dirs.game.filename().string());
      report_progress(app, profile, ProgressStep::Game, ProgressCount::finished(), "game");
      return ready(prepared);
    };
    s.ensure_java = [this](JavaRequest r) {
      called("java " + r.profile);
      report_progress(app, r.profile, ProgressStep::Java, ProgressCount::finished(), "Java 준비 완료");
      return ready(java);
    };
    return s;
  }
};

class LaunchRun : public test::LaunchTest {
 protected:
  void SetUp() override {
    test::LaunchTest::SetUp();
    fake_.app = app_;
    // The server that Quick Play joins.
    env_.services.endpoints.game_server = "play.test";
  }
  Result<void> launch(LauncherSettings settings = {}) {
    return async::block_on(run_launch(env_, fake_.steps(), "p", settings));
  }
  // "null" on success, otherwise the error message, so answers compare as text.
  std::string answer(const Result<void>& r) { return r ? "null" : r.error().message(); }

  FakeSteps fake_;
};

// A matching snapshot 1 s old applies the fast path, so no pair call is made. The "17 arguments"
// log counts 2 heap, 4 encoding, -cp and its path, the main class, 6 game and 2 Quick Play
// arguments: 2 + 4 + 2 + 1 + 6 + 2 = 17. The 13 events are ten fixed ones, two output lines and
// the final idle state.
TEST_F(LaunchRun, AFullLaunchSendsItsEventsInOrderAndAnswersAtTheGamesEnd) {
  QV_NEEDS_JVM();
  fake_.snapshot = SnapshotFreshness{"match", now_unix_ms(env_) - 1000};
  PreparedGame prepared;
  prepared.arguments = json::read<mojang::Arguments>(
                           R"({"jvm":["-cp","${classpath}"],"game":["--accessToken","${auth_access_token}",
                               "--username","${auth_player_name}","--version","${version_name}"]})")
                           .value();
  prepared.classpath = QV_TEST_GAME_DIR;
  prepared.main_class = "TestGame";
  fake_.prepared = prepared;
  fake_.java = test::test_java();
  ::setenv("QV_TEST_GAME", "out:hello;err:warned", 1);
  auto r = launch();
  ASSERT_TRUE(r) << r.error().message();

  const auto game = t_->app_data / "instances" / "p";
  const std::string java = test::test_java().string();
  auto ev = events();
  ASSERT_EQ(ev.size(), 13u);
  const std::vector<std::string> head{
      R"(launcher://state-changed {"detail":"매니페스트 조회","state":"checking"})",
      R"(launcher://progress {"profile":"p","step":"content","fraction":0.0,"done":0,"total":null,"label":"매니페스트 조회"})",
      R"(launcher://progress {"profile":"p","step":"content","fraction":1.0,"done":1,"total":1,"label":"sync"})",
      R"(launcher://fastpath {"applied":true})",
      R"(launcher://state-changed {"detail":"게임 메타/파일 확인","state":"downloading"})",
      R"(launcher://progress {"profile":"p","step":"game","fraction":1.0,"done":null,"total":null,"label":"game"})",
      R"(launcher://progress {"profile":"p","step":"java","fraction":1.0,"done":null,"total":null,"label":"Java 준비 완료"})",
      R"(launcher://log {"level":"info","line":"Quick Play 직행: --quickPlayMultiplayer play.test"})",
      R"(launcher://log {"level":"info","line":"실행: )" + java + R"x( (17 인자)"})x",
      R"(launcher://state-changed {"detail":null,"state":"running"})",
  };
  EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + 10), head);
  // stdout and stderr are read separately, so their lines are sorted before comparing.
  std::vector<std::string> output(ev.begin() + 10, ev.begin() + 12);  // two streams: their lines interleave freely
  std::sort(output.begin(), output.end());
  EXPECT_EQ(output, (std::vector<std::string>{R"(launcher://log {"level":"info","line":"hello"})",
                                              R"(launcher://log {"level":"warn","line":"warned"})"}));
  EXPECT_EQ(ev.back(), R"(launcher://state-changed {"detail":"게임 종료","state":"idle"})");
  for (const auto& e : ev) EXPECT_EQ(e.find("SECRET-TOKEN"), std::string::npos) << e;

  // options.txt lists vanilla and the enabled pack and skips the tutorial.
  EXPECT_EQ(slurp(game / "options.txt"), "resourcePacks:[\"vanilla\",\"file/Pack.zip\"]\ntutorialStep:none\n");
  EXPECT_NE(slurp(game / kHandoffFile).find(R"("profile":"p","contentVersion":"v7")"), std::string::npos);
  EXPECT_EQ(slurp(game / "game-args.txt"),
            "--accessToken\nSECRET-TOKEN\n--username\nSteve\n--version\n1.20.1\n--quickPlayMultiplayer\nplay.test\n");
  EXPECT_FALSE(std::filesystem::exists(game / kArgumentFileName));
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"manifest p", "sync", "take precondition", "credentials",
                                                   "chain ms-token", "game files p", "java p"}));
  // begin_launch succeeding shows the finished launch released the guard.
  EXPECT_TRUE(state_.begin_launch()) << "the guard is released with the answer";
}

// An announced game refuses a launch before any step runs or any event is sent. A session record
// naming a live process, by pid and start identity, refuses too. Once that process is dead the
// record is stale: it is removed and the launch goes on.
TEST_F(LaunchRun, ARunningGameOrALaunchInPreparationRefusesAnother) {
  state_.announce(1, 1);
  EXPECT_EQ(answer(launch()), "실행 실패: 이미 게임이 실행 중이에요");
  state_.clear_announcement(1, 1);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(fake_.calls.empty());

  // A live game recorded by an earlier run.
  char arg0[] = "sleep", arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  const auto upid = static_cast<std::uint32_t>(pid);
  spit(game_session_path(env_).value(),
       json::write(GameSession{upid, process_start_identity(upid).value(), "p", game_dir_.string(), 1}).value());
  EXPECT_EQ(answer(launch()), "실행 실패: 이미 게임이 실행 중이에요");
  EXPECT_TRUE(events().empty());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Now stale: removed, and the launch goes on.
  EXPECT_EQ(answer(launch()), "stop after the game files");
  EXPECT_FALSE(std::filesystem::exists(game_session_path(env_).value()));

  // A second launch while the first is still preparing.
  async::StopSignal gate;
  fake_.manifest_gate = &gate;
  auto first = std::async(std::launch::async, [this] { return launch(); });
  auto calls = [this] {
    std::lock_guard lk(fake_.mu);
    return fake_.calls.size();
  };
  while (calls() < 8) std::this_thread::sleep_for(5ms);
  // Cleared before the second attempt, so if it wrongly passed the guard it would not block.
  fake_.manifest_gate = nullptr;
  EXPECT_EQ(answer(async::block_on(run_launch(env_, fake_.steps(), "p", {}))), "실행 실패: 이미 게임이 실행 중이에요");
  gate.raise();
  EXPECT_EQ(answer(first.get()), "stop after the game files");
}

// Each case makes one step fail. It checks the message, the last state event and the last step
// called. The content-sync failure leaves the checking state as last, with no error state after
// it. The pair case has no fixed message, so only its state is checked. Setting prepared to an
// empty PreparedGame lets the game files succeed so that Java fails.
TEST_F(LaunchRun, Failures) {
  struct Case {
    const char* name;
    std::function<void(FakeSteps&)> arrange;
    std::string answer;
    std::optional<std::string> last_state;
    std::string last_call;
  };
  const Case cases[] = {
      {"manifest", [](FakeSteps& f) { f.manifest = Unexpected(sync_error({ManifestError::Http{503}})); },
       "동기화 실패: 매니페스트 요청 실패: HTTP 503", R"({"detail":"매니페스트 조회 실패","state":"error"})",
       "manifest p"},
      {"maintenance", [](FakeSteps& f) { f.manifest->maintenance = true; },
       "실행 실패: 서버 점검 중 — 잠시 후 다시 시도해 주세요", R"({"detail":"서버 점검 중","state":"error"})",
       "manifest p"},
      {"content", [](FakeSteps& f) { f.sync = Unexpected(marker("sync broke")); }, "sync broke",
       R"({"detail":"매니페스트 조회","state":"checking"})", "sync"},
      {"credentials", [](FakeSteps& f) { f.ms_token = Unexpected(auth_message("로그인 필요")); },
       "인증 실패: 로그인 필요", R"({"detail":"정품 인증 필요","state":"error"})", "credentials"},
      {"sign-in chain", [](FakeSteps& f) { f.identity = Unexpected(auth_message("XSTS")); }, "인증 실패: XSTS",
       R"({"detail":"정품 인증 필요","state":"error"})", "chain ms-token"},
      {"pair", [](FakeSteps& f) { f.pair = Unexpected(LauncherError::Auth{PairError{PairError::NoLinkedMc{}}}); }, "",
       R"({"detail":"계정 페어 검증 실패","state":"error"})", "pair uuid-1"},
      {"game files", [](FakeSteps&) {}, "stop after the game files",
       R"({"detail":"게임 메타/파일 확인","state":"downloading"})", "game files p"},
      {"java", [](FakeSteps& f) { f.prepared = PreparedGame{}; }, "no java",
       R"({"detail":"게임 메타/파일 확인","state":"downloading"})", "java p"},
  };
  for (const auto& c : cases) {
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.app = app_;
    FakeSteps fake;
    fake.app = app_;
    c.arrange(fake);
    auto r = async::block_on(run_launch(env_, fake.steps(), "p", {}));
    ASSERT_FALSE(r) << c.name;
    if (!c.answer.empty()) {
      EXPECT_EQ(r.error().message(), c.answer) << c.name;
    }
    EXPECT_EQ(states().back(), *c.last_state) << c.name;
    EXPECT_EQ(fake.calls.back(), c.last_call) << c.name;
  }
  EXPECT_TRUE(state_.begin_launch()) << "every failure releases the guard";
}

// An options.txt that is not valid UTF-8, or a folder at that name, ends the launch. A game folder
// set under a regular file fails with ENOTDIR (20).
TEST_F(LaunchRun, OptionsFileProblemsEndTheLaunch) {
  const auto game = t_->app_data / "instances" / "p";
  spit(game / "options.txt", "bad \xff utf-8\n");
  EXPECT_EQ(answer(launch()), "실행 실패: options.txt 읽기 실패: stream did not contain valid UTF-8");
  std::filesystem::remove(game / "options.txt");
  std::filesystem::create_directories(game / "options.txt");
  EXPECT_TRUE(answer(launch()).starts_with("실행 실패: options.txt 읽기 실패: ")) << answer(launch());
  std::filesystem::remove(game / "options.txt");
  LauncherSettings custom;
  const auto blocked = t_->app_data / "a-file";
  spit(blocked, "");
  custom.game_dir = (blocked / "game").string();
  EXPECT_EQ(answer(launch(custom)), "실행 실패: 게임 디렉토리 생성 실패: Not a directory (os error 20)");
}

// A precondition up to 5 s old, inclusive, is used; it skips both the chain and the pair check and
// reports precondition_cache_hit. An older one is ignored and the chain runs. Pair verification is
// skipped only for a snapshot of kind "match" at most 30000 ms old; a time in the future is
// accepted. Otherwise the fast-path event gives the reason.
TEST_F(LaunchRun, CredentialFastPaths) {
  using Steady = std::chrono::steady_clock;
  const auto now_ms = static_cast<std::int64_t>(now_unix_ms(env_));
  struct Case {
    const char* name;
    std::optional<Steady::duration> precondition_age;
    std::optional<SnapshotFreshness> snapshot;
    std::string fastpath;
    bool chain, pair;
  };
  auto fresh = [&](std::int64_t age_ms) {
    return SnapshotFreshness{"match", static_cast<std::uint64_t>(now_ms - age_ms)};
  };
  const Case cases[] = {
      {"precondition 4.9 s old", 4900ms, std::nullopt, R"({"applied":true,"reason":"precondition_cache_hit"})", false,
       false},
      {"precondition exactly 5 s old", 5s, std::nullopt, R"({"applied":true,"reason":"precondition_cache_hit"})", false,
       false},
      {"precondition 5.1 s old", 5100ms, fresh(0), R"({"applied":true})", true, false},
      {"no snapshot", std::nullopt, std::nullopt, R"({"applied":false,"reason":"fail_open_fallback"})", true, true},
      {"pair mismatch", std::nullopt, SnapshotFreshness{"pair_mismatch", 1},
       R"({"applied":false,"reason":"mismatch_kind_not_match"})", true, true},
      {"kind unknown", std::nullopt, SnapshotFreshness{std::nullopt, 1},
       R"({"applied":false,"reason":"mismatch_kind_not_match"})", true, true},
      {"no freshness", std::nullopt, SnapshotFreshness{"match", std::nullopt},
       R"({"applied":false,"reason":"freshness_missing"})", true, true},
      {"30000 ms old", std::nullopt, fresh(30000), R"({"applied":true})", true, false},
      {"30001 ms old", std::nullopt, fresh(30001), R"({"applied":false,"reason":"freshness_stale"})", true, true},
      {"from the future", std::nullopt, fresh(-60000), R"({"applied":true})", true, false},
  };
  for (const auto& c : cases) {
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.app = app_;
    FakeSteps fake;
    fake.app = app_;
    fake.snapshot = c.snapshot;
    // The precondition's time is the manual steady clock minus the case's age.
    if (c.precondition_age)
      fake.precondition =
          StoredPrecondition{{"cached-uuid", "Alex", "t", "x"}, t_->clock->steady_now() - *c.precondition_age};
    (void)async::block_on(run_launch(env_, fake.steps(), "p", {}));
    EXPECT_EQ(events("launcher://fastpath"), std::vector<std::string>{c.fastpath}) << c.name;
    const auto called = [&](std::string_view prefix) {
      return std::any_of(fake.calls.begin(), fake.calls.end(),
                         [&](const std::string& s) { return s.starts_with(prefix); });
    };
    EXPECT_EQ(called("chain"), c.chain) << c.name;
    EXPECT_EQ(called("pair"), c.pair) << c.name;
    EXPECT_FALSE(fake.precondition) << "the cell is emptied whatever the age: " << c.name;
  }

  // A wall clock before 1970 never trusts the snapshot.
  auto early = std::make_shared<async::ManualClock>(std::chrono::system_clock::time_point{} - 1s);
  env_.services.clock = early;
  app_ = std::make_shared<qv::test::RecordingApp>();
  env_.app = app_;
  FakeSteps fake;
  fake.app = app_;
  fake.snapshot = SnapshotFreshness{"match", 0};
  (void)async::block_on(run_launch(env_, fake.steps(), "p", {}));
  EXPECT_EQ(events("launcher://fastpath"),
            std::vector<std::string>{R"({"applied":false,"reason":"fail_open_fallback"})"});
}

}  // namespace
}  // namespace qv::launch
