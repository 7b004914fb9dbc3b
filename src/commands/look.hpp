// Bodies of the game look's commands: game_assets_status, fetch_skin, list_screenshots.
#pragma once

#include <optional>
#include <string>

#include "commands.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv::commands {

async::Task<Result<std::string>> body_game_assets_status(Context ctx);
async::Task<Result<std::string>> body_fetch_skin(Context ctx, std::optional<std::string> uuid);
async::Task<Result<std::string>> body_list_screenshots(Context ctx, std::string profile);

}  // namespace qv::commands
