// Where the launcher is installed and how a new version takes its place.
//
// Layout, under the application data folder:
//   app/<version>/             one folder per installed version: the program tree of its package
//   app/<version>/bin/quorvane-launcher, app/<version>/bin/quorvane-game-keeper
//   app/current -> <version>   the version that starts (a relative symbolic link)
//   app/last-good -> <version> the last version known to start: it answered a command of its page
//   app/trial                  "<version> <pid> <start>": a start of an unconfirmed `current` runs in that
//                              process (its id and start identity; a record of an earlier version has no
//                              start identity): the restart into it, or its own program started directly
//
// A new version is unpacked into a hidden staging folder beside the others, flushed to disk and renamed to
// its own name only once it is complete; then `current` is replaced by a new link in one rename. A crash at
// any point leaves `current` on a complete version; a staging folder is never taken for an installed
// version and is removed once no live process owns it.
//
// The way back: a new version is unconfirmed until its first answered command moves `last-good` to it. A
// start that finds `current` unconfirmed, with a trial whose process is gone (the new program died before
// it answered anything), points `current` back at `last-good`, or removes `current` when there is no
// last good version yet (the version was installed by a program outside `app/`, which then runs as itself).
// Only a version that answered becomes `last-good`: an install never makes an unconfirmed `current` the
// way back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv::update {

inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kGoodLink = "last-good";
inline constexpr std::string_view kTrialFile = "trial";
// The programs inside a version folder: the launcher and the keeper that starts every game.
inline constexpr std::string_view kProgramPath = "bin/quorvane-launcher";
inline constexpr std::string_view kKeeperPath = "bin/quorvane-game-keeper";
// The package's own version, at its root: {"version": "<version>"}. The signature covers it, so the
// version a package installs as is the one it was packaged with, whatever the feed calls it.
inline constexpr std::string_view kVersionRecord = "version.json";

// Unpacks the zip archive at `package` into `dest` (which must not exist yet), streaming each member to
// disk. Refuses before anything is written: a member whose name would land outside `dest`, a symbolic
// link, device or other special member, two members of one name, a member above `max_total` bytes in all,
// a package without both programs, and one whose version record is missing or names another version than
// `version`. A failure while writing leaves `dest` partly written for the caller to remove. Both programs
// and members marked executable get mode 0755, the rest 0644.
qv::expected<void, std::string> unpack_package(const std::filesystem::path& package, const std::filesystem::path& dest,
                                               std::uint64_t max_total, const std::string& version);

// The version `app/current` points to, when it is a link to a plain version folder name.
std::optional<std::string> current_version(const std::filesystem::path& app_dir);
// The version `app/last-good` points to, in the same way.
std::optional<std::string> good_version(const std::filesystem::path& app_dir);
// Whether `current` is a version that has started well (it is the last good one).
bool current_confirmed(const std::filesystem::path& app_dir);

// Removes every entry of `app_dir` except the links, the trial and the folders the links point to, and
// hidden work entries a live process owns. An install starts with this, so the version that runs now
// stays beside the new one until the next install.
void prune(const std::filesystem::path& app_dir);
// Removes what an interrupted install or trial record left in `app_dir`: its hidden download, staging, link
// and record entries, but only those whose owning process (named in the entry) no longer runs, and the
// temporary `trial.<n>.part` of an earlier version's restart.
void remove_leftovers(const std::filesystem::path& app_dir);
// A hidden entry of `app_dir` for an install's work files, named after this process.
std::filesystem::path work_path(const std::filesystem::path& app_dir, std::string_view kind, std::string_view version);

// Makes the unpacked `staged` folder version `version` (a plain folder name) and then points `current` at
// it by renaming a new link over the old one. `last-good` stays as it is: a `current` that no start
// confirmed is not the way back. The trial record, of another version or of an earlier copy of this one, is
// removed before. The staged files are flushed to disk before the renames. Fails (English text) without
// touching `current` when anything before that last rename fails.
qv::expected<void, std::string> install_version(const std::filesystem::path& app_dir, const std::filesystem::path& staged,
                                                const std::string& version);

// Called by the program at `exe` once its page got its first answer: when `exe` is `current`'s program,
// `last-good` points at that version from now on, on disk before this returns, and the trial is over.
// Fails (English text) when the link cannot be written or flushed.
qv::expected<void, std::string> confirm_start(const std::filesystem::path& app_dir, const std::filesystem::path& exe);
// Called just before this process starts `current`'s program in its place: when `current` is unconfirmed,
// records the trial with this process's id and start identity (both stay through the exec). The record is
// replaced whole and flushed to disk; a failed write leaves the previous record (or none) and nothing
// beside it for long (a hidden entry this process owns).
qv::expected<void, std::string> record_trial(const std::filesystem::path& app_dir);
// Called at a start, after recover_failed_start, by the program at `exe`: when `current` is unconfirmed,
// `exe` is its program and no live process holds its trial (the restart into it was cut before it recorded
// one, or it was started directly), records the trial for this process as record_trial does. True when it
// recorded one.
qv::expected<bool, std::string> record_own_trial(const std::filesystem::path& app_dir,
                                                 const std::filesystem::path& exe);
// Removes the trial when it names this process: called by a start that handed over to the running
// instance, whose page was never tried.
void withdraw_trial(const std::filesystem::path& app_dir);
// A start of a new version that failed, and what took its place.
struct WayBack {
  std::string failed;               // the version that died before its first answer
  std::optional<std::string> good;  // the last good version `current` points at again; none: `current` is gone
};
// Called at every start: when `current` is unconfirmed and its trial's process is gone (for a record without
// a start identity: no longer runs `current`'s program), points `current` back at the last good version, or removes it when there is none (the first
// install made by a program outside `app_dir`: that program is the way back).
std::optional<WayBack> recover_failed_start(const std::filesystem::path& app_dir);

// The program to start again: `app/current/<the same path inside the version folder>` when `exe` lies in a
// version folder of `app_dir`; `app/current/bin/quorvane-launcher` when `installed` (an update was
// installed by this process, which may run from elsewhere); otherwise `exe` itself.
std::filesystem::path restart_program(const std::filesystem::path& exe, const std::filesystem::path& app_dir,
                                      bool installed);

}  // namespace qv::update
