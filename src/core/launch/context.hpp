// What every part of the launch and game session works with: the shared services, the application handle,
// the process-wide game state, the keeper program and the few settings tests turn down.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/error.hpp"
#include "core/services.hpp"

namespace qv::launch {

// The full paths of the HUD session files that exist, each at most once.
class HudRegistry {
 public:
  void add(const std::filesystem::path& file);
  void remove(const std::filesystem::path& file);
  // Takes the whole list out, leaving it empty.
  std::vector<std::filesystem::path> take_all();
  std::vector<std::filesystem::path> list() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::filesystem::path> files_;
};

// The game this launcher follows, the launch being prepared, and the HUD registry. One per process
// (game_state()); tests make their own.
class GameState {
 public:
  // Records the game as followed; false when this very game (pid and start identity) already is.
  bool announce(std::uint32_t pid, std::uint64_t created);
  bool announced() const;
  // Forgets the game only when it is the followed one.
  void clear_announcement(std::uint32_t pid, std::uint64_t created);

  // The launch-in-progress guard: false when a game is announced or another launch is being prepared;
  // otherwise marks a launch as prepared until end_launch().
  bool begin_launch();
  void end_launch();

  HudRegistry hud;

 private:
  mutable std::mutex mu_;
  bool set_ = false;
  std::uint32_t pid_ = 0;
  std::uint64_t created_ = 0;
  bool preparing_ = false;
};

GameState& game_state();

struct LaunchEnv {
  Services services;
  AppHandle app;
  GameState* state = &game_state();
  // The game keeper program (next to the launcher's executable in an installed program).
  std::filesystem::path keeper;
  // Reads an environment variable; none when it is not set.
  std::function<std::optional<std::string>(const char*)> env;
  std::chrono::milliseconds tail_period{500};
  std::chrono::milliseconds hud_timeout{15000};
  // How long the game's output is still read after the game has ended. A process the game started may
  // hold the output pipes open for much longer (a browser opened from the game); the launch then ends
  // without waiting for it.
  std::chrono::milliseconds output_grace{2000};
  // How long an adopted game's keeper may take to record the exit after the game has ended.
  std::chrono::milliseconds keeper_grace{5000};
};

// The process-wide environment: services(), the keeper next to this executable and the real environment.
// The application handle is the caller's.
LaunchEnv default_launch_env(AppHandle app);

// The whole file, or the system's error text ("<description> (os error <n>)").
qv::expected<std::string, std::string> read_file_text(const std::filesystem::path& path);

// Wall-clock Unix milliseconds of the context's clock; 0 before 1970.
std::uint64_t now_unix_ms(const LaunchEnv& env);

// {app data}/game-session.json; Launch "app data 디렉토리 조회 실패: {}".
Result<std::filesystem::path> game_session_path(const LaunchEnv& env);
// {app data}/game-exit.json, the keeper's record of the last game's exit.
Result<std::filesystem::path> game_exit_path(const LaunchEnv& env);

}  // namespace qv::launch
