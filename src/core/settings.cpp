/*
 * Locates, reads and writes settings.json. Loading falls back to the defaults on any read or parse
 * failure, so it fails only when the application data folder is unknown. Saving creates the
 * folder, serialises the record and replaces the file in one step.
 */
#include "core/settings.hpp"

#include "core/files.hpp"

namespace qv {

json::Expected<LauncherSettings> parse_settings(std::string_view text) { return json::read<LauncherSettings>(text); }

Result<std::string> settings_file_text(const LauncherSettings& settings) {
  auto text = json::write(settings, json::Style::pretty);
  if (!text) return Unexpected(other_error("설정 직렬화 실패: " + text.error().message()));
  return std::move(*text);
}

Result<std::filesystem::path> settings_path(const Services& services) {
  auto dir = services.app_data();
  if (!dir) return Unexpected(other_error("config 디렉토리 조회 실패: " + dir.error()));
  return *dir / "settings.json";
}

Result<LauncherSettings> load_settings(const Services& services) {
  auto path = settings_path(services);
  if (!path) return Unexpected(std::move(path.error()));
  auto text = read_file_bytes(*path);
  // A missing or unreadable file is not an error: the caller gets the defaults (4096 MB, language
  // "ko", server auto-join on).
  if (!text) return LauncherSettings{};
  auto parsed = parse_settings(*text);
  // An invalid file is treated the same way and is left on disk until the next save.
  if (!parsed) return LauncherSettings{};
  return std::move(*parsed);
}

Result<void> save_settings(const LauncherSettings& settings, const Services& services) {
  auto path = settings_path(services);
  if (!path) return Unexpected(std::move(path.error()));
  std::error_code ec;
  // No error is reported when the folder already exists.
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return Unexpected(other_error("config 디렉토리 생성 실패: " + ec.message()));
  auto text = settings_file_text(settings);
  if (!text) return Unexpected(std::move(text.error()));
  // A reader never sees half a file: a half file would read as the defaults and lose the settings.
  auto f = replace_file(*path, *text, true);
  // Any step other than None is a failure, whatever stage of the replacement it happened in.
  if (f.step != ReplaceStep::None) return Unexpected(other_error("설정 저장 실패: " + f.error.message()));
  return {};
}

}  // namespace qv
