// Shared set-up of the launch tests: services with a temporary data folder and a manual clock, a recording
// application, a private game state, the real keeper, and the test game.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/launch/context.hpp"
#include "support/recording_app.hpp"
#include "support/test_services.hpp"

extern char** environ;

namespace qv::launch::test {

// A real child process that sleeps until killed.
struct Sleeper {
  pid_t pid = 0;
  Sleeper() {
    char arg0[] = "sleep", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  // Kills the child and returns once it has ended, without reaping it (its pidfd stays valid).
  void kill_and_await() const {
    ::kill(pid, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  }
  // Kills and reaps the child.
  void end() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
  }
  ~Sleeper() { end(); }
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void spit(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The JVM of the machine with its real path (its release file sits next to bin/), or empty.
inline std::filesystem::path test_java() {
  std::error_code ec;
  auto p = std::filesystem::canonical(QV_TEST_JAVA, ec);
  return ec ? std::filesystem::path() : p;
}

inline bool test_game_built() {
  return std::filesystem::exists(std::filesystem::path(QV_TEST_GAME_DIR) / "TestGame.class");
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = qv::test::make_test_services("https://api.localhost:1", "https://localhost:1");
    app_ = std::make_shared<qv::test::RecordingApp>();
    env_.services = t_->services;
    env_.app = app_;
    env_.state = &state_;
    env_.keeper = QV_TEST_KEEPER;
    env_.env = [this](const char* name) -> std::optional<std::string> {
      auto it = vars_.find(name);
      if (it == vars_.end()) return std::nullopt;
      return it->second;
    };
    env_.tail_period = std::chrono::milliseconds(20);
    game_dir_ = t_->app_data / "instances" / "p";
    std::filesystem::create_directories(game_dir_);
  }
  void TearDown() override { ::unsetenv("QV_TEST_GAME"); }

  // The events sent so far as "event payload" texts, optionally only those of one event.
  std::vector<std::string> events(std::string_view only = {}) {
    std::vector<std::string> out;
    for (auto& [name, payload] : app_->events())
      if (only.empty() || name == only) out.push_back(only.empty() ? name + " " + payload : payload);
    return out;
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    for (auto& p : events("launcher://log")) {
      auto j = nlohmann::json::parse(p);
      out.push_back(j["level"].get<std::string>() + " " + j["line"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> states() { return events("launcher://state-changed"); }

  // The test game's class path and the arguments that start it.
  std::vector<std::string> game_args() { return {"-cp", QV_TEST_GAME_DIR, "TestGame"}; }

  std::unique_ptr<qv::test::TestServices> t_;
  std::shared_ptr<qv::test::RecordingApp> app_;
  GameState state_;
  LaunchEnv env_;
  std::map<std::string, std::string, std::less<>> vars_;
  std::filesystem::path game_dir_;
};

#define QV_NEEDS_JVM()                                                                     \
  do {                                                                                     \
    if (::qv::launch::test::test_java().empty() || !::qv::launch::test::test_game_built()) \
      GTEST_SKIP() << "no JVM or test game";                                               \
  } while (0)

}  // namespace qv::launch::test
