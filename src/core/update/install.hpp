// Where the launcher is installed and how a new version takes its place.
//
// Layout, under the application data folder:
//   app/<version>/           one folder per installed version: the program tree of its package
//   app/<version>/bin/quorvane-launcher
//   app/current -> <version> the version that starts (a relative symbolic link)
//
// A new version is unpacked into a hidden staging folder beside the others and renamed to its own name
// only once it is complete; then `current` is replaced by a new link in one rename. A crash at any point
// leaves `current` on a complete version; a staging folder is never taken for an installed version and is
// removed by the next install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv::update {

inline constexpr std::string_view kCurrentLink = "current";
// The program inside a version folder.
inline constexpr std::string_view kProgramPath = "bin/quorvane-launcher";

// Unpacks the zip archive at `package` into `dest` (which must not exist yet), streaming each member to
// disk. Refuses, leaving `dest` partly written for the caller to remove: a member whose name would land
// outside `dest`, a symbolic link, device or other special member, two members of one name, a member
// above `max_total` bytes in all, and a package without the program. The program and members marked
// executable get mode 0755, the rest 0644.
qv::expected<void, std::string> unpack_package(const std::filesystem::path& package, const std::filesystem::path& dest,
                                               std::uint64_t max_total);

// The version `app/current` points to, when it is a link to a plain version folder name.
std::optional<std::string> current_version(const std::filesystem::path& app_dir);

// Removes every entry of `app_dir` except `current` and the folder it points to. An install starts with
// this, so the version that runs now stays beside the new one until the next install.
void prune(const std::filesystem::path& app_dir);
// Removes what an interrupted install left in `app_dir`: its hidden download and staging entries.
void remove_leftovers(const std::filesystem::path& app_dir);
// A hidden entry of `app_dir` for an install's work files; `remove_leftovers` takes it away.
std::filesystem::path work_path(const std::filesystem::path& app_dir, std::string_view kind, std::string_view version);

// Makes the unpacked `staged` folder version `version` (a plain folder name) and then points `current` at
// it by renaming a new link over the old one. Fails (English text) without touching `current` when
// anything before that last rename fails.
qv::expected<void, std::string> install_version(const std::filesystem::path& app_dir, const std::filesystem::path& staged,
                                                const std::string& version);

// The program to start again: `app/current/<the same path inside the version folder>` when `exe` lies in a
// version folder of `app_dir`; `app/current/bin/quorvane-launcher` when `installed` (an update was
// installed by this process, which may run from elsewhere); otherwise `exe` itself.
std::filesystem::path restart_program(const std::filesystem::path& exe, const std::filesystem::path& app_dir,
                                      bool installed);

}  // namespace qv::update
