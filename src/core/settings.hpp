// The player's launcher settings, kept in settings.json directly in the application data folder. There is
// no copy in memory: every user reads the file again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/services.hpp"
#include "core/settings_record.hpp"

namespace qv {

// Reads one settings record strictly (repeated keys, wrong types, trailing text and a BOM are refused).
json::Expected<LauncherSettings> parse_settings(std::string_view text);
// The file's text: the five keys in order, two-space indentation, no final line break.
Result<std::string> settings_file_text(const LauncherSettings& settings);

// settings.json in the application data folder; Other "config 디렉토리 조회 실패: {}" when it is unknown.
Result<std::filesystem::path> settings_path(const Services& services = qv::services());
// The stored settings; the defaults whenever the file is missing, unreadable or invalid.
Result<LauncherSettings> load_settings(const Services& services = qv::services());
// Replaces settings.json with the record (through a temporary sibling renamed over it).
Result<void> save_settings(const LauncherSettings& settings, const Services& services = qv::services());

}  // namespace qv
