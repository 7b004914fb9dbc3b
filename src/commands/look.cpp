/*
 * Answers the commands about how the game looks. game_assets_status looks up the current asset
 * version of the shared folder on the blocking pool and reports whether one exists. fetch_skin
 * gathers its dependencies from the process-wide skin sources, and its game_available check
 * repeats the same version lookup. list_screenshots forwards to the screenshot module.
 */
#include "commands/look.hpp"

#include <nlohmann/json.hpp>

#include "core/folders.hpp"
#include "core/look/game_assets.hpp"
#include "core/look/screenshots.hpp"
#include "core/look/skins.hpp"
#include "core/services.hpp"
#include "util/diag.hpp"
#include "util/json/text.hpp"

namespace qv::commands {
namespace fs = std::filesystem;

namespace {

// No value means no asset version can be seen for this shared folder.
std::optional<std::string> current_version(fs::path shared) {
  return look::game_assets_state().snapshot(shared, look::asset_version_source());
}

}  // namespace

async::Task<Result<std::string>> body_game_assets_status(Context) {
  auto shared = shared_dir();
  // Only a failure to find the shared folder is an error answer. A failed lookup counts as
  // unavailable.
  if (!shared) co_return Unexpected(shared.error());
  std::optional<std::string> version;
  try {
    auto job = [dir = *shared] { return current_version(dir); };  // a named local for GCC 12
    auto run = async::run_blocking(std::move(job));
    version = co_await std::move(run);
  } catch (...) {
    version.reset();
  }
  nlohmann::ordered_json j;
  j["available"] = version.has_value();
  // With no version the answer is {"available":false,"version":null}, with keys in this order.
  j["version"] = version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
  co_return json::text(j);  // the version comes from a file on disk
}

async::Task<Result<std::string>> body_fetch_skin(Context, std::optional<std::string> uuid) {
  look::SkinDeps deps;
  deps.services = services();
  deps.memory = &look::process_skin_memory();
  deps.skins_dir = look::skin_sources().skins_dir;
  deps.own_skin = look::skin_sources().own_skin;
  deps.diag = [](std::string_view line) { diag(line); };
  // Runs the version lookup on the caller's thread each time it is called, without the blocking
  // pool.
  deps.game_available = [] {
    auto shared = shared_dir();
    return shared && current_version(*shared).has_value();
  };
  auto fetch = look::fetch_skin(std::move(deps), std::move(uuid));
  co_return co_await std::move(fetch);
}

async::Task<Result<std::string>> body_list_screenshots(Context, std::string profile) {
  auto list = look::list_screenshots(services(), std::move(profile));
  co_return co_await std::move(list);
}

}  // namespace qv::commands
