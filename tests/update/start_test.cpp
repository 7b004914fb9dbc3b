// What a start does about the installed versions: the way back from a new version that died, with the last
// good program run in this process's place, and the confirmation of a start before the page's answers.
#include "core/update/start.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
