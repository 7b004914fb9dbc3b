// The application data folder and the folders of the game files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "core/settings.hpp"
#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv {

// $XDG_DATA_HOME/com.quorvane.launcher, or ~/.local/share/com.quorvane.launcher; the error text when
// neither XDG_DATA_HOME nor HOME gives an absolute folder. Neither created nor checked.
qv::expected<std::filesystem::path, std::string> app_data_dir();

// Not empty, no "/", "\", ":" or NUL, and not "." or "..".
bool valid_profile_name(std::string_view name);

// <app data>/shared; Launch "app data 디렉토리 조회 실패: {}" when the folder is unknown.
Result<std::filesystem::path> shared_dir(const Services& services = qv::services());
// <app data>/instances/<profile>; Sync/Other "잘못된 프로필 이름: {}" or "app data 디렉토리 조회 실패: {}".
Result<std::filesystem::path> instance_dir(std::string_view profile, const Services& services = qv::services());
// The settings' gameDir when set and not empty (a relative one made absolute against the working folder),
// else instance_dir(profile).
Result<std::filesystem::path> game_dir(const LauncherSettings& settings, std::string_view profile,
                                       const Services& services = qv::services());

// Creates the profile's game folder ("game") or its logs folder ("logs") and opens it in the file manager.
async::Task<Result<void>> open_launcher_folder(Services services, AppHandle app, std::string profile, std::string kind);

}  // namespace qv
