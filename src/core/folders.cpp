/*
 * Works out where the launcher keeps its data, shared files and per-profile game folders, and
 * opens one of them for the user. Profile names are checked before they become folder names. A
 * game folder set in the settings takes precedence over the per-profile instance folder, and
 * open_launcher_folder creates the chosen folder on the blocking pool before asking the app to
 * show it.
 */
#include "core/folders.hpp"

#include <cstdlib>

#include "core/endpoints.hpp"
#include "core/files.hpp"

namespace qv {

// Uses XDG_DATA_HOME only when it is set, non-empty and absolute; otherwise HOME/.local/share,
// which also needs an absolute HOME. The application identifier is then appended as the folder
// name.
qv::expected<std::filesystem::path, std::string> app_data_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !std::filesystem::path(home).is_absolute()) {
      return qv::unexpected(std::string("XDG_DATA_HOME 과 HOME 이 모두 설정되지 않았습니다"));
    }
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / kAppIdentifier;
}

bool valid_profile_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The four-character view includes a NUL, so "/", "\", ":" and NUL are all rejected.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

Result<std::filesystem::path> shared_dir(const Services& services) {
  auto dir = services.app_data();
  // Failure here is a launch error, whereas instance_dir reports the same lookup failure as a sync
  // error.
  if (!dir) return Unexpected(launch_error("app data 디렉토리 조회 실패: " + dir.error()));
  return *dir / "shared";
}

Result<std::filesystem::path> instance_dir(std::string_view profile, const Services& services) {
  if (!valid_profile_name(profile)) return Unexpected(sync_other("잘못된 프로필 이름: " + std::string(profile)));
  auto dir = services.app_data();
  if (!dir) return Unexpected(sync_other("app data 디렉토리 조회 실패: " + dir.error()));
  return *dir / "instances" / std::string(profile);
}

Result<std::filesystem::path> game_dir(const LauncherSettings& settings, std::string_view profile,
                                       const Services& services) {
  if (settings.game_dir && !settings.game_dir->empty()) {
    // Relative to the working folder, made absolute once: the steps after the game has ended (and a later
    // start that adopts it) must find the same folder.
    std::error_code ec;
    auto absolute = std::filesystem::absolute(*settings.game_dir, ec);
    // When the path cannot be made absolute, the configured path is used as written.
    if (ec) return std::filesystem::path(*settings.game_dir);
    return absolute;
  }
  return instance_dir(profile, services);
}

async::Task<Result<void>> open_launcher_folder(Services services, AppHandle app, std::string profile,
                                               std::string kind) {
  auto settings = load_settings(services);
  if (!settings) co_return Unexpected(std::move(settings.error()));
  auto game = game_dir(*settings, profile, services);
  if (!game) co_return Unexpected(std::move(game.error()));
  std::filesystem::path folder = *game;
  // "logs" selects the logs subfolder; any other kind opens the game folder itself.
  if (kind == "logs") {
    auto logs = safe_join(*game, "logs");
    if (!logs) co_return Unexpected(std::move(logs.error()));
    folder = std::move(*logs);
  }
  // Returns the error text, or an empty string on success, so the pool result is a plain string.
  auto make = [folder]() -> std::string {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? ec.message() : std::string();
  };
  auto run = async::run_blocking(std::move(make));
  std::string made = co_await std::move(run);
  if (!made.empty()) co_return Unexpected(other_error("폴더 만들기 실패: " + made));
  // open_folder returns an error text on failure and none on success.
  if (auto err = app->open_folder(folder)) co_return Unexpected(other_error("폴더 열기 실패: " + *err));
  co_return Result<void>{};
}

}  // namespace qv
