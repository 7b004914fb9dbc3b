// The game's command line: Mojang's placeholder variables, the expansion of a version's argument
// templates, the launcher's own memory and encoding options and the Quick Play options; and the
// argument file through which a Java 9+ runtime receives the arguments, so that no secret shows in the
// process table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/mojang/platform.hpp"
#include "core/mojang/rules.hpp"

namespace qv::launch {

// The signed-in player as the game sees it.
struct McIdentity {
  std::string uuid;          // player id
  std::string name;          // player name
  std::string access_token;  // Minecraft access token: a secret
  std::string xuid;          // Xbox user id
};

// Variable name -> value, iterated in ascending byte order of the names.
using LaunchVariables = std::map<std::string, std::string, std::less<>>;

// Everything the command line is built from; a plain value so tests state it in one place.
struct CommandLineInput {
  std::uint32_t ram_mb = 4096;
  bool auto_join_server = true;
  // MC_LAUNCHER_QUICKPLAY_DISABLE as read from the environment (absent: none).
  std::optional<std::string> quick_play_disable_env;
  // The community game server: a host name without a port.
  std::string game_server;
  McIdentity identity;
  std::filesystem::path assets_dir;
  std::filesystem::path game_dir;
  std::filesystem::path natives_dir;
  std::string classpath;
  std::string main_class;
  std::string asset_index_id;
  // The manifest's Minecraft version id (also when a mod loader is used).
  std::string version_name;
  std::optional<mojang::Arguments> arguments;
  std::optional<std::string> minecraft_arguments;
  mojang::Platform platform = mojang::Platform::host();
};

struct CommandLine {
  // The arguments after the program, in order.
  std::vector<std::string> args;
  // The log line of Quick Play, when it was added.
  std::optional<std::string> quick_play_line;
};

LaunchVariables launch_variables(const CommandLineInput& in);

// Replaces each "${name}" of a known variable by its value in one pass over the template: text that a
// value brings in is never scanned again, so a player name or folder holding "${...}" stays as it is.
// Unknown placeholders stay as they are.
std::string substitute_placeholders(std::string_view text, const LaunchVariables& vars);

// The texts of an argument list on this platform (rules decide conditional items), each substituted.
std::vector<std::string> expand_arguments(std::span<const mojang::ArgItem> items, const LaunchVariables& vars,
                                          const mojang::Platform& platform);

// The initial heap in MiB: half the maximum, at least 512, never above the maximum.
std::uint32_t initial_heap_mb(std::uint32_t ram_mb);

CommandLine build_command_line(const CommandLineInput& in);

// The major version of a Java runtime from the "release" file of its home (the folder above bin/), e.g. 8
// for JAVA_VERSION="1.8.0_51" and 17 for "17.0.15"; none when the file is missing or unreadable.
std::optional<std::uint32_t> java_release_major(const std::filesystem::path& java_executable);

// Whether the runtime takes an argument file: its release file says 9 or later, or, without one, the
// version needs Java 9 or later (such a game cannot run on Java 8 anyway).
bool use_argument_file(const std::filesystem::path& java_executable, std::uint32_t required_major);

// The content of a Java argument file holding exactly these arguments: each in double quotes, with "\",
// """ and line breaks escaped as the Java launcher reads them.
std::string argument_file_text(std::span<const std::string> args);

// The argument file of a game folder.
inline constexpr const char* kArgumentFileName = ".quorvane-launch-args";

}  // namespace qv::launch
