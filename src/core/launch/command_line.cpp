/*
 * Builds the Java command line for a game. launch_variables fills Mojang's placeholder names from
 * the input, and substitute_placeholders replaces them in each template. build_command_line joins
 * the memory and encoding options, the version's JVM arguments or a fixed library path and
 * classpath, the main class, the game arguments (a rule-based list or one space-separated string)
 * and Quick Play. java_release_major and use_argument_file decide whether the arguments go through
 * a Java argument file, whose text argument_file_text writes.
 */
#include "core/launch/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "core/endpoints.hpp"
#include "core/program_version.hpp"

namespace qv::launch {

LaunchVariables launch_variables(const CommandLineInput& in) {
  const std::string assets = in.assets_dir.string();
  return LaunchVariables{
      {"assets_index_name", in.asset_index_id},
      {"assets_root", assets},
      {"auth_access_token", in.identity.access_token},
      {"auth_player_name", in.identity.name},
      {"auth_uuid", in.identity.uuid},
      {"auth_xuid", in.identity.xuid},
      {"classpath", in.classpath},
      {"clientid", ""},
      {"game_assets", assets},
      {"game_directory", in.game_dir.string()},
      {"launcher_name", "quorvane-launcher"},
      {"launcher_version", launcher_version()},
      {"natives_directory", in.natives_dir.string()},
      {"user_type", "msa"},
      {"version_name", in.version_name},
      {"version_type", "release"},
  };
}

std::string substitute_placeholders(std::string_view text, const LaunchVariables& vars) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find("${", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    // An unclosed "${" ends the loop, and the rest is copied unchanged.
    if (close == std::string_view::npos) break;
    // A "${" that another "${" follows before the "}" does not close: the last one before the "}" does.
    open = text.rfind("${", close);
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 2, close - open - 2);
    if (auto it = vars.find(name); it != vars.end()) {
      out += it->second;
    } else {
      // An unknown name is copied with its braces, e.g. "${foo}" stays "${foo}".
      out.append(text.substr(open, close + 1 - open));
    }
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

std::vector<std::string> expand_arguments(std::span<const mojang::ArgItem> items, const LaunchVariables& vars,
                                          const mojang::Platform& platform) {
  std::vector<std::string> out;
  for (const std::string& t : mojang::select_arguments(items, platform))
    out.push_back(substitute_placeholders(t, vars));
  return out;
}

std::uint32_t initial_heap_mb(std::uint32_t ram_mb) {
  // Examples: 4096 gives 2048, 800 gives 512, and 300 gives 300, since the maximum caps the floor
  // of 512.
  return std::min(std::max<std::uint32_t>(512, ram_mb / 2), ram_mb);
}

CommandLine build_command_line(const CommandLineInput& in) {
  const LaunchVariables vars = launch_variables(in);
  CommandLine cl;
  auto& a = cl.args;
  a.push_back("-Xmx" + std::to_string(in.ram_mb) + "M");
  a.push_back("-Xms" + std::to_string(initial_heap_mb(in.ram_mb)) + "M");
  a.insert(a.end(),
           {"-Dfile.encoding=UTF-8", "-Dsun.jnu.encoding=UTF-8", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8"});
  // Without a rule-based argument list, the launcher supplies the library path and classpath
  // itself.
  if (in.arguments) {
    auto jvm = expand_arguments(in.arguments->jvm, vars, in.platform);
    a.insert(a.end(), jvm.begin(), jvm.end());
  } else {
    a.push_back("-Djava.library.path=" + in.natives_dir.string());
    a.push_back("-cp");
    a.push_back(in.classpath);
  }
  a.push_back(in.main_class);
  if (in.arguments) {
    auto game = expand_arguments(in.arguments->game, vars, in.platform);
    a.insert(a.end(), game.begin(), game.end());
  } else if (in.minecraft_arguments) {
    // Split at every single space: a run of spaces gives empty items, which are kept.
    std::string_view rest = *in.minecraft_arguments;
    for (;;) {
      const std::size_t sp = rest.find(' ');
      // Example: "a  b" gives "a", "" and "b"; the last item is the text after the final space,
      // even when it is empty.
      a.push_back(substitute_placeholders(rest.substr(0, sp), vars));
      if (sp == std::string_view::npos) break;
      rest.remove_prefix(sp + 1);
    }
  }
  // Only the exact value "1" disables Quick Play; "true" or "0" do not.
  const bool disabled = in.quick_play_disable_env && *in.quick_play_disable_env == "1";
  if (!disabled && in.auto_join_server) {
    a.push_back("--quickPlayMultiplayer");
    a.push_back(in.game_server);
    cl.quick_play_line = "Quick Play 직행: --quickPlayMultiplayer " + in.game_server;
  }
  return cl;
}

std::optional<std::uint32_t> java_release_major(const std::filesystem::path& java_executable) {
  // The release file sits two levels above the executable: the runtime's home above bin/.
  std::ifstream f(java_executable.parent_path().parent_path() / "release");
  if (!f) return std::nullopt;
  std::string line;
  while (std::getline(f, line)) {
    static constexpr std::string_view kKey = "JAVA_VERSION=";
    if (!line.starts_with(kKey)) continue;
    std::string_view v = std::string_view(line).substr(kKey.size());
    // The value is usually quoted, so the opening quote is dropped; from_chars stops at the first
    // non-digit.
    if (!v.empty() && v.front() == '"') v.remove_prefix(1);
    std::uint32_t first = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), first);
    // A JAVA_VERSION value not starting with a digit gives no version; later lines are not
    // examined.
    if (ec != std::errc()) return std::nullopt;
    // Old scheme: "1.8.0_51" reads 1, sees '.', and returns the second number, 8; a bare "1"
    // returns 1.
    if (first == 1 && p < v.data() + v.size() && *p == '.') {
      std::uint32_t second = 0;
      auto [p2, ec2] = std::from_chars(p + 1, v.data() + v.size(), second);
      if (ec2 != std::errc()) return std::nullopt;
      return second;
    }
    return first;
  }
  return std::nullopt;
}

bool use_argument_file(const std::filesystem::path& java_executable, std::uint32_t required_major) {
  // A readable release file decides; only without one does the version's required major decide.
  if (auto major = java_release_major(java_executable)) return *major >= 9;
  return required_major >= 9;
}

std::string argument_file_text(std::span<const std::string> args) {
  std::string out;
  // Each argument is written on its own line in quotes; backslash, quote and control characters
  // are escaped so that spaces and line breaks inside a value survive.
  for (const std::string& arg : args) {
    out.push_back('"');
    for (char c : arg) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '"':
          out += "\\\"";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          out.push_back(c);
      }
    }
    out += "\"\n";
  }
  return out;
}

}  // namespace qv::launch
