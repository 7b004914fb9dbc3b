// Bodies of the launch commands, and the steps the launch run takes from the other modules.
#pragma once

#include <string>

#include "commands.hpp"
#include "core/error.hpp"
#include "core/launch/launch_run.hpp"
#include "util/async.hpp"

namespace qv::commands {

// The steps of a launch from the sign-in, content and game-file modules.
launch::LaunchSteps launch_steps(AppHandle app);

async::Task<Result<std::string>> body_launch(Context ctx, std::string profile);
async::Task<Result<std::string>> body_game_session(Context ctx);

}  // namespace qv::commands
