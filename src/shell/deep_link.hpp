// Deep links: finding them on a command line and registering the launcher as their handler for the
// current user (a desktop entry under $XDG_DATA_HOME/applications, made the default for the scheme).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.hpp"

namespace qv::shell {

// The arguments (program name excluded) that are links of one of `schemes` (compared without regard to
// letter case, followed by ':'), in command-line order.
std::vector<std::string> extract_deep_links(std::span<const std::string> args, std::span<const std::string> schemes);

// The payload of the deep-link event: the JSON text of the array of links. A link is outside text (a web
// page can open one): each ill-formed UTF-8 sequence in it is written as U+FFFD.
std::string deep_link_payload(std::span<const std::string> links);

// The file name of the launcher's desktop entry.
inline constexpr std::string_view kDesktopFileName = "com.quorvane.launcher.desktop";

// The desktop entry that starts `exe` with an opened link of each scheme as its one argument. The program
// path is quoted and escaped for the Exec key; a relative path or one holding a line break is refused.
qv::expected<std::string, std::string> desktop_file_text(const std::filesystem::path& exe,
                                                         std::span<const std::string> schemes);

// Writes the desktop entry into `applications_dir` (created when missing) and makes it the default
// handler of each scheme, one after the other, stopping at the first failure; the failure's text.
std::optional<std::string> register_deep_link_schemes(const std::filesystem::path& exe,
                                                      const std::filesystem::path& applications_dir,
                                                      std::span<const std::string> schemes);

}  // namespace qv::shell
