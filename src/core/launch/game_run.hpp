// The game process of a launch: start through the keeper, announce and record the game, forward its
// output line by line, wait for its end; and the exit handling shared with an adopted game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/launch/context.hpp"
#include "core/launch/session.hpp"
#include "util/async.hpp"

namespace qv::launch {

inline constexpr const char* kEventRelaunchRequested = "launcher://relaunch-requested";

struct GameStart {
  std::string profile;
  std::filesystem::path game_dir;
  std::filesystem::path java;
  std::vector<std::string> args;
  // Hand the arguments over in a 0600 argument file instead of the command line (Java 9 and later).
  bool argument_file = false;
};

// Starts the game and follows it to its end. Null answer (ok) for exit code 0; otherwise the Launch error
// of the start, the wait, or "게임이 비정상 종료(코드 {})" (a game ended by a signal has minus the signal
// number as its code).
async::Task<Result<void>> run_game(LaunchEnv env, GameStart start);

// Forwards a stream line by line to the log event at `level` until its end, or until `cut` is raised;
// lines are decoded lossily. Takes ownership of fd.
async::Task<bool> pump_output(AppHandle app, int fd, std::string level,
                              std::shared_ptr<async::StopSignal> cut = nullptr);

// Clean-up and the final state after a game's end: the record (when it names this game), the HUD
// session file, the announcement, the state event, and a fresh relaunch request of the in-game mod.
void on_game_exit(const LaunchEnv& env, std::optional<int> exit_code, const GameSession& session);

}  // namespace qv::launch
