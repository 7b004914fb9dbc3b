// The record of the player's launcher settings: field order, defaults and the accepted forms.
// Header-only, so the parsers' fuzz build and tests use the very record the launcher reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/json/record.hpp"

namespace qv {

struct LauncherSettings {
  std::uint32_t ram_mb = 4096;
  std::optional<std::string> java_path;
  std::optional<std::string> game_dir;
  std::string language = "ko";
  bool auto_join_server = true;

  static auto json_record() {
    using json::field;
    return json::record(field("ramMb", &LauncherSettings::ram_mb), field("javaPath", &LauncherSettings::java_path),
                        field("gameDir", &LauncherSettings::game_dir), field("language", &LauncherSettings::language),
                        field("autoJoinServer", &LauncherSettings::auto_join_server).defaulted())
        .with_array_form();
  }
  bool operator==(const LauncherSettings&) const = default;
};

}  // namespace qv
