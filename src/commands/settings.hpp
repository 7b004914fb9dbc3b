// Bodies of the settings and folder commands (and the gate check), called by the command table after it
// has read the arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "commands.hpp"
#include "core/error.hpp"
#include "core/settings.hpp"
#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv::commands {

// Answers are JSON text.
Result<std::string> body_get_settings(const Context& ctx);
// Reads the `settings` argument by the same rules as settings.json; the reason when it is refused.
qv::expected<LauncherSettings, std::string> read_settings_arg(const nlohmann::json& value);
Result<std::string> body_set_settings(const Context& ctx, const LauncherSettings& settings);
async::Task<Result<std::string>> body_open_launcher_folder(Context ctx, std::string profile, std::string kind);
async::Task<Result<std::string>> body_check_gate(Context ctx);

}  // namespace qv::commands
