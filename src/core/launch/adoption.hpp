// The adoption of a game that outlived the launcher that started it: announce it, tell the interface,
// point the in-game mod at this launcher, forward the game's log file, and handle its end.
#pragma once

#include <filesystem>
#include <memory>

#include "core/launch/context.hpp"
#include "util/async.hpp"

namespace qv::launch {

// The adoption task, started once at start-up. Ends at once when no live game is recorded or the game is
// already followed; otherwise after the game's exit handling. When `shutdown` is raised first, the task
// ends and leaves the game running (to be adopted by the next start).
async::Task<void> adopt_running_game(LaunchEnv env, async::StopSignal* shutdown = nullptr);

// Forwards each new complete line of the log file as an info log event every period until `stop`; then
// the unfinished last line, if any. Starts at the file's current end. A file that becomes shorter, or is
// replaced by another file, is read again from its start; at most 1 MiB is read per period.
async::Task<void> tail_game_log(LaunchEnv env, std::filesystem::path path, std::shared_ptr<async::StopSignal> stop);

}  // namespace qv::launch
