#include "core/launch/session.hpp"

#include <system_error>

#include "core/files.hpp"
#include "core/launch/handoff.hpp"
#include "util/json/json.hpp"

namespace qv::launch {

std::optional<LiveSession> find_live_session(const LaunchEnv& env) {
  auto path = game_session_path(env);
  if (!path) return std::nullopt;
  auto bytes = read_file_bytes(*path);
  if (!bytes) return std::nullopt;
  std::error_code ec;
  auto record = json::read<GameSession>(*bytes);
  if (!record) {
    std::filesystem::remove(*path, ec);
    return std::nullopt;
  }
  // Open first, then read the start identity, then the zero wait: the pidfd pins the process, so an
  // identity read while it still runs is that process's own.
  if (auto process = open_process(record->pid)) {
    auto created = process_start_identity(record->pid);
    if (record->created != 0 && created && *created == record->created) {
      // The keeper is looked up before the zero wait: a game that still runs after it was this game all
      // along, so the parent found is its own. Looked up later, a game that has ended and been reaped
      // meanwhile would have no parent left to find, and its exit record could not be waited for.
      auto keeper = open_keeper_of(record->pid);
      if (process_running(*process)) return LiveSession{std::move(*record), std::move(*process), std::move(keeper)};
    }
  }
  std::filesystem::remove(*path, ec);
  remove_hud_session_file(*env.state, record->game_dir);
  return std::nullopt;
}

std::string game_session_answer(const LaunchEnv& env) {
  auto live = find_live_session(env);
  if (!live) return "null";
  nlohmann::ordered_json j;
  j["profile"] = live->record.profile;
  j["startedAtMs"] = live->record.started_at_ms;
  auto text = json::dump(j);
  return text ? *text : "null";
}

}  // namespace qv::launch
