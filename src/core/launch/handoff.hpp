// The two files the community's in-game mod reads from the game folder: the hand-off file (which launcher
// started the game) and the short-lived HUD session file; and the registry of HUD session files that the
// logouts empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/launch/context.hpp"
#include "util/async.hpp"

namespace qv::launch {

inline constexpr const char* kHandoffFile = "quorvane-launch.json";
inline constexpr const char* kHudSessionFile = "quorvane-hud-session.json";
inline constexpr const char* kRelaunchFile = "quorvane-relaunch.json";

// (executable path, process id) of the running launcher; Launch "런처 실행 파일 경로 조회 실패: {}".
Result<std::pair<std::string, std::uint32_t>> launcher_process_info();

// The hand-off file's bytes: {schemaVersion, profile, contentVersion, launcherPid, launcherExe}, compact.
Result<std::string> handoff_text(std::string_view profile, const std::optional<std::string>& content_version,
                                 std::uint32_t launcher_pid, std::string_view launcher_exe);
// Removes {game}/quorvane-relaunch.json (failures ignored), then writes {game}/quorvane-launch.json.
async::Task<Result<void>> write_handoff_file(std::filesystem::path game_dir, std::string profile,
                                             std::optional<std::string> content_version);
// The file with launcherPid and launcherExe replaced and every other key kept, keys ascending, compact;
// none when the bytes are not a JSON object.
std::optional<std::string> patch_handoff_file(std::string_view bytes, std::uint32_t pid, std::string_view exe);

// {token, expiresInSec} of the hud/session answer.
struct HudTokenResponse {
  std::string token;
  std::uint64_t expires_in_sec = 0;
};
// The HUD session file's bytes: {backendBase, hudUrl, token}, compact.
Result<std::string> hud_session_text(std::string_view api_base, std::string_view site_base, std::string_view token);

// Writes {game}/quorvane-hud-session.json for a player with a launcher token: asks the community for a
// short-lived token and creates the file with mode 0600 (never loosened). Never fails: without a launcher
// token nothing happens; any other failure removes the file and logs the warning line.
async::Task<void> write_hud_session_file(LaunchEnv env, std::filesystem::path game_dir);

void register_hud_session_file(GameState& state, const std::filesystem::path& game_dir);
// Deletes the folder's HUD session file (failures ignored) and forgets it.
void remove_hud_session_file(GameState& state, const std::filesystem::path& game_dir);
// Deletes every registered HUD session file (failures ignored) and empties the registry.
void remove_all_hud_session_files(GameState& state);
// The same for the process-wide state: what the logouts call.
void remove_all_hud_session_files();

}  // namespace qv::launch
