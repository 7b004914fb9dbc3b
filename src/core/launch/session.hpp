// The record of the running game in the application data folder, the check whether the recorded game
// still runs, and the answer of the game_session command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/launch/context.hpp"
#include "core/launch/process.hpp"
#include "util/json/record.hpp"

namespace qv::launch {

// game-session.json. `created` is the process's start identity on this system (an opaque number, see
// proc_stat.hpp); 0 means unknown.
struct GameSession {
  std::uint32_t pid = 0;
  std::uint64_t created = 0;
  std::string profile;
  std::string game_dir;
  std::uint64_t started_at_ms = 0;

  static auto json_record() {
    using json::field;
    return json::record(field("pid", &GameSession::pid), field("created", &GameSession::created),
                        field("profile", &GameSession::profile), field("gameDir", &GameSession::game_dir),
                        field("startedAtMs", &GameSession::started_at_ms))
        .with_array_form();
  }
  bool operator==(const GameSession&) const = default;
};

struct LiveSession {
  GameSession record;
  ProcessHandle process;
  // The game keeper that started the game and records its exit, when the game's parent is one.
  std::optional<ProcessHandle> keeper;
};

// The recorded game when it still runs, with the process and its keeper opened. A record that cannot be read as a
// session is deleted; one whose process has ended (or whose pid now belongs to another process) is
// deleted together with the HUD session file of its game folder.
std::optional<LiveSession> find_live_session(const LaunchEnv& env);

// The game_session command: {"profile","startedAtMs"} of the live game as compact JSON, or "null".
std::string game_session_answer(const LaunchEnv& env);

}  // namespace qv::launch
