// What a start does about the installed versions: the way back from a new version that died, with the last
// good program run in this process's place, and the confirmation of a start before the page's answers.
#include "core/update/start.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/launch/proc_stat.hpp"
#include "core/update/install.hpp"
#include "update/test_signing.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct StartPolicyTest : ::testing::Test {
  fs::path root = fs::temp_directory_path() / ("qv-start-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path app = root / "app";
  const std::vector<std::string> args{"quorvane-launcher", "--minimized"};
  const std::vector<std::string> environment{"HOME=/home/p", "LANG=ko_KR.UTF-8"};
  struct Exec {
    std::string program;
    std::vector<std::string> args, environment;
  };
  std::mutex mutex;
  std::vector<Exec> execs;
  std::vector<std::string> lines;

  void SetUp() override {
    fs::remove_all(root);
    // 0.1.35 was installed over 0.1.34 and the restart into it began in a process that is gone.
    for (const char* v : {"0.1.34", "0.1.35"}) {
      fs::create_directories(app / v / "bin");
      write_text(app / v / "bin/quorvane-launcher", v);
    }
    fs::create_directory_symlink("0.1.34", app / "last-good");
    fs::create_directory_symlink("0.1.35", app / "current");
    write_text(app / "trial", "0.1.35 " + std::to_string(ended_process()) + "\n");
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path program_of(const std::string& version) {
    return fs::weakly_canonical(app / version / "bin/quorvane-launcher");
  }

  update::StartPolicy policy(const fs::path& exe) {
    update::RunningProgram p{exe, args, [this] { return environment; },
                             [this](const char* path, char* const argv[], char* const envp[]) {
                               Exec e{path, {}, {}};
                               for (auto a = argv; *a; ++a) e.args.emplace_back(*a);
                               for (auto v = envp; *v; ++v) e.environment.emplace_back(*v);
                               execs.push_back(std::move(e));
                               return -1;
                             },
                             [this](const std::string& line) {
                               std::lock_guard lock(mutex);
                               lines.push_back(line);
                             }};
    return update::StartPolicy(app, std::move(p));
  }

  // The trial record of the process `pid` for `version`, with its start identity.
  static std::string trial_of(pid_t pid, const std::string& version = "0.1.35") {
    return version + " " + std::to_string(pid) + " " + std::to_string(launch::read_proc_stat(pid)->start_time) + "\n";
  }

  bool logged(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Where the start after a failed one comes from decides what runs: a program in another version folder
// hands over to the last good version's program with its own arguments and the environment a next program
// gets (not this process's own additions); the last good program itself and one outside the install folder
// go on as they are; with no last good version the failed one is only no longer current.
TEST_F(StartPolicyTest, AStartAfterANewVersionDiedGoesBack) {
  struct Case {
    const char* name;
    std::string exe;  // under the test's folder
    bool has_good;
    bool hands_over;
  };
  const Case cases[] = {
      {"the failed version's own program", "app/0.1.35/bin/quorvane-launcher", true, true},
      {"the last good version's program", "app/0.1.34/bin/quorvane-launcher", true, false},
      {"a program outside the install folder", "build/quorvane-launcher", true, false},
      {"no last good version", "build/quorvane-launcher", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    execs.clear();
    lines.clear();
    if (!c.has_good) fs::remove(app / "last-good");
    policy(fs::weakly_canonical(root / c.exe)).at_start();
    EXPECT_FALSE(fs::exists(app / "trial"));
    if (c.has_good) {
      EXPECT_EQ(update::current_version(app), "0.1.34");
      EXPECT_TRUE(logged("0.1.34(으)로 돌아갑니다"));
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(app / "current")));
      EXPECT_TRUE(logged("0.1.35"));
    }
    ASSERT_EQ(execs.size(), c.hands_over ? 1u : 0u);
    if (c.hands_over) {
      EXPECT_EQ(execs[0].program, program_of("0.1.34"));
      EXPECT_EQ(execs[0].args, args);
      EXPECT_EQ(execs[0].environment, environment);
      EXPECT_TRUE(logged("이전 버전을 시작할 수 없습니다")) << "an exec that returns failed";
    }
  }
}

// A start of an unconfirmed `current`'s own program whose restart never recorded a trial (the program was
// cut between the install's end and the restart, and the version is started directly) is its own trial: on
// disk before the start goes on, so that its death is seen by the next start, which goes back. Only a
// start of that program, of a version not confirmed yet, with no live process on its trial, records one.
TEST_F(StartPolicyTest, AStartOfAnUnconfirmedCurrentIsItsOwnTrial) {
  // Another start of 0.1.35 that runs now.
  const pid_t other = ::fork();
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{other};
  const std::string own = trial_of(::getpid());
  struct Case {
    const char* name;
    std::string exe;  // under the test's folder
    std::optional<std::string> trial;
    bool confirmed;
    std::optional<std::string> after;  // the trial record after the start
  };
  const Case cases[] = {
      {"no trial (the restart was cut)", "app/0.1.35/bin/quorvane-launcher", std::nullopt, false, own},
      {"a trial of another version", "app/0.1.35/bin/quorvane-launcher", "0.1.33 " + std::to_string(other) + "\n",
       false, own},
      {"another start's live trial", "app/0.1.35/bin/quorvane-launcher", trial_of(other), false, trial_of(other)},
      {"a confirmed current", "app/0.1.35/bin/quorvane-launcher", std::nullopt, true, std::nullopt},
      {"the last good version's program", "app/0.1.34/bin/quorvane-launcher", std::nullopt, false, std::nullopt},
      {"a program outside the install folder", "build/quorvane-launcher", std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    execs.clear();
    fs::create_directories(root / "build");
    write_text(root / "build/quorvane-launcher", "outside");
    fs::remove(app / "trial");
    if (c.trial) write_text(app / "trial", *c.trial);
    if (c.confirmed) {
      fs::remove(app / "last-good");
      fs::create_directory_symlink("0.1.35", app / "last-good");
    }
    policy(fs::weakly_canonical(root / c.exe)).at_start();
    EXPECT_EQ(update::current_version(app), "0.1.35");
    EXPECT_TRUE(execs.empty());
    if (c.after) {
      ASSERT_TRUE(fs::exists(app / "trial")) << "no trial recorded";
      EXPECT_EQ(read_text(app / "trial"), *c.after);
    } else {
      EXPECT_FALSE(fs::exists(app / "trial"));
    }
  }

  // The version started directly dies before its page got an answer: the next start goes back.
  SetUp();
  execs.clear();
  fs::remove(app / "trial");
  const pid_t direct = ::fork();
  if (direct == 0) {
    policy(program_of("0.1.35")).at_start();
    ::_exit(fs::exists(app / "trial") ? 3 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(direct, &status, 0), direct);
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the trial was on disk while the start went on";
  policy(program_of("0.1.35")).at_start();
  EXPECT_EQ(update::current_version(app), "0.1.34");
  ASSERT_EQ(execs.size(), 1u);
  EXPECT_EQ(execs[0].program, program_of("0.1.34"));
  EXPECT_FALSE(fs::exists(app / "trial"));
}

// A start that hands its command line over to the running instance never gets a page of its own: the
// trial it recorded is withdrawn as it ends, so it is not taken for a failed start. The instance that owned
// the window keeps its trial, and nobody withdraws another process's.
TEST_F(StartPolicyTest, AStartThatHandsOverWithdrawsItsTrial) {
  const std::string other = "0.1.35 " + std::to_string(ended_process()) + " 7\n";
  for (const bool owns_window : {false, true}) {
    SCOPED_TRACE(owns_window ? "owned the window" : "handed over");
    SetUp();
    fs::remove(app / "trial");
    auto p = policy(program_of("0.1.35"));
    p.at_start();
    ASSERT_EQ(read_text(app / "trial"), trial_of(::getpid()));
    if (owns_window) p.at_setup();
    p.at_end();
    EXPECT_EQ(fs::exists(app / "trial"), owns_window);
    write_text(app / "trial", other);
    p.at_end();
    EXPECT_EQ(read_text(app / "trial"), other);
  }
}

// The page's answers wait for the start's confirmation: by the time any of them is delivered, `last-good`
// names this version on disk. A confirmation that cannot be written is logged and the answers still go.
TEST_F(StartPolicyTest, AnswersGoOutOnceTheStartIsConfirmed) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "the link cannot be written" : "confirmed");
    SetUp();
    lines.clear();
    // A folder with content where the new link is made: its creation fails.
    if (blocked) fs::create_directories(update::work_path(app, "last-good", "0.1.35") / "x");
    write_text(app / "trial", "0.1.35 " + std::to_string(::getpid()) + "\n");
    auto p = policy(program_of("0.1.35"));
    // What each answer found on disk as it went out; shared with the pool thread that delivers them.
    struct Seen {
      std::mutex m;
      std::vector<std::optional<std::string>> good;
      std::promise<void> all;
    };
    auto seen = std::make_shared<Seen>();
    auto all = seen->all.get_future();
    for (int i = 0; i < 3; ++i) {
      p.answered([seen, app = app] {
        std::lock_guard lock(seen->m);
        seen->good.push_back(update::good_version(app));
        if (seen->good.size() == 3) seen->all.set_value();
      });
    }
    ASSERT_EQ(all.wait_for(10s), std::future_status::ready);
    const std::string good = blocked ? "0.1.34" : "0.1.35";
    std::lock_guard lock(seen->m);
    EXPECT_EQ(seen->good, std::vector<std::optional<std::string>>(3, good));
    EXPECT_EQ(logged("기록을 남기지 못했습니다"), blocked);
    EXPECT_EQ(fs::exists(app / "trial"), blocked);
    bool later = false;
    p.answered([&] { later = true; });
    EXPECT_TRUE(later) << "once confirmed, an answer goes at once";
  }
}

}  // namespace
}  // namespace qv::test
