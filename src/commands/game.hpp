// Bodies of the game-files commands: install, and the community's profile, news and surface lists.
#pragma once

#include <string>

#include "commands.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv::commands {

async::Task<Result<std::string>> body_install(Context ctx, std::string profile);
async::Task<Result<std::string>> body_list_profiles(Context ctx);
async::Task<Result<std::string>> body_fetch_news(Context ctx);
async::Task<Result<std::string>> body_fetch_launcher_surfaces(Context ctx);

}  // namespace qv::commands
