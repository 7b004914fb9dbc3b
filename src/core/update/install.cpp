#include "core/update/install.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "core/files.hpp"
#include "core/launch/proc_stat.hpp"
#include "util/zip/zip.hpp"

namespace qv::update {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name[0] != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Writes one member to a new file (never through an existing one).
qv::expected<void, std::string> write_member(const zip::Archive& archive, const zip::Entry& entry, const fs::path& target,
                                             mode_t mode) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return qv::unexpected("cannot create " + target.string() + ": " + errno_text(errno));
  int write_errno = 0;
  auto sink = [&](std::span<const std::uint8_t> chunk) -> zip::Result<void> {
    const std::uint8_t* p = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0) {
      ssize_t w = ::write(fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        write_errno = errno;
        return qv::unexpected(zip::Error{zip::Errc::sink, "zip: write failed"});
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
    return {};
  };
  auto read = archive.read_to(entry, sink);
  if (::fchmod(fd, mode) != 0 && !write_errno) write_errno = errno;  // the umask does not decide
  if (::close(fd) != 0 && !write_errno) write_errno = errno;
  if (write_errno) return qv::unexpected("cannot write " + target.string() + ": " + errno_text(write_errno));
  if (!read) return qv::unexpected("member \"" + entry.name + "\": " + read.error().message);
  return {};
}

// The version record is a few bytes; anything larger is not one.
constexpr std::uint64_t kMaxVersionRecordBytes = 4096;

qv::expected<std::string, std::string> read_version_record(const zip::Archive& archive, const zip::Entry& entry) {
  if (entry.uncompressed_size > kMaxVersionRecordBytes) {
    return qv::unexpected("the package's " + std::string(kVersionRecord) + " is too large");
  }
  std::string text;
  auto sink = [&](std::span<const std::uint8_t> chunk) -> zip::Result<void> {
    if (text.size() + chunk.size() > kMaxVersionRecordBytes) {
      return qv::unexpected(zip::Error{zip::Errc::sink, "zip: the version record is too large"});
    }
    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  };
  if (auto read = archive.read_to(entry, sink); !read) {
    return qv::unexpected("the package's " + std::string(kVersionRecord) + " cannot be read: " + read.error().message);
  }
  auto record = nlohmann::json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object() || record.size() != 1 || !record.contains("version") ||
      !record["version"].is_string()) {
    return qv::unexpected("the package's " + std::string(kVersionRecord) + " is not {\"version\": \"…\"}");
  }
  return record["version"].get<std::string>();
}

// The process id at the end of a work entry's name (".<kind>-<version>-<pid>", and the download's
// temporary ".<kind>-<version>-<pid>.<n>.part"); none when the name carries none.
std::optional<pid_t> work_owner(std::string_view name) {
  auto dash = name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view digits = name.substr(dash + 1);
  digits = digits.substr(0, digits.find('.'));
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Whether the process runs. One that has ended but that its parent has not collected yet runs no more and
// owns nothing; when its state cannot be read it counts as running.
bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  auto stat = launch::read_proc_stat(pid);
  return !stat || (stat->state != 'Z' && stat->state != 'X');
}

// Whether a work entry belongs to a process that still runs (this one included).
bool owned_by_live_process(std::string_view name) {
  auto pid = work_owner(name);
  return pid && process_alive(*pid);
}

// Makes the folder's entries (names created, renamed or removed in it) durable.
std::error_code sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::generic_category());
  std::error_code ec;
  if (::fsync(fd) != 0) ec = std::error_code(errno, std::generic_category());
  ::close(fd);
  return ec;
}

std::optional<std::string> link_version(const fs::path& app_dir, std::string_view link) {
  std::error_code ec;
  auto target = fs::read_symlink(app_dir / std::string(link), ec);
  if (ec) return std::nullopt;
  const std::string name = target.string();
  if (!plain_name(name)) return std::nullopt;
  return name;
}

// Points the link `name` of `app_dir` at `version` by renaming a new link over it.
qv::expected<void, std::string> point_link(const fs::path& app_dir, std::string_view name, const std::string& version) {
  const fs::path link = work_path(app_dir, name, version);
  std::error_code ec;
  fs::remove(link, ec);
  fs::create_directory_symlink(version, link, ec);
  if (ec) return qv::unexpected("cannot create the new link: " + ec.message());
  fs::rename(link, app_dir / std::string(name), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(link, ignored);
    return qv::unexpected("cannot replace the link `" + std::string(name) + "`: " + ec.message());
  }
  if (auto synced = sync_folder(app_dir)) {
    return qv::unexpected("the link `" + std::string(name) + "` may not be on disk: " + synced.message());
  }
  return {};
}

// Removes the link `name` of `app_dir` (a missing one is no failure).
qv::expected<void, std::string> drop_link(const fs::path& app_dir, std::string_view name) {
  std::error_code ec;
  fs::remove(app_dir / std::string(name), ec);
  if (ec) return qv::unexpected("cannot remove the link `" + std::string(name) + "`: " + ec.message());
  if (auto synced = sync_folder(app_dir)) {
    return qv::unexpected("the removal of `" + std::string(name) + "` may not be on disk: " + synced.message());
  }
  return {};
}

// A folder of `app_dir`'s versions holds the program at `exe` (canonical).
bool in_version(const fs::path& exe, const fs::path& app_dir, const std::string& version) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(app_dir / version, ec);
  auto rel = exe.lexically_normal().lexically_relative(folder);
  return !ec && !rel.empty() && rel.begin()->string() != "..";
}

// Who runs a trial: a process id and its start identity (field 22 of its stat; none in a record written by
// an earlier version, which named the id alone).
struct Trial {
  std::string version;
  pid_t pid = 0;
  std::optional<std::uint64_t> start;
};

std::optional<Trial> read_trial(const fs::path& app_dir) {
  std::ifstream in(app_dir / std::string(kTrialFile));
  Trial t;
  if (!(in >> t.version >> t.pid) || !plain_name(t.version) || t.pid <= 0) return std::nullopt;
  std::string rest;
  if (in >> rest) {
    std::uint64_t start = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), start);
    if (ec != std::errc() || end != rest.data() + rest.size() || (in >> rest)) return std::nullopt;
    t.start = start;
  }
  return t;
}

// This process, as a trial names it.
Trial own_trial(const std::string& version) {
  Trial t{version, ::getpid(), std::nullopt};
  if (auto stat = launch::read_proc_stat(t.pid)) t.start = stat->start_time;
  return t;
}

bool names_this_process(const Trial& t) {
  const Trial own = own_trial(t.version);
  return t.pid == own.pid && (!t.start || t.start == own.start);
}

// Whether the trial's process still runs: the same process (an id reused by a later one has another start
// identity), whatever program it runs now (another start may look while the restart that recorded it has
// not reached its exec yet). This process itself runs the trial only while it runs the version's launcher:
// one that runs another program failed to start it. A record without a start identity is judged as this
// process is.
bool trial_alive(const Trial& t, const fs::path& app_dir) {
  if (t.start && !names_this_process(t)) {
    auto stat = launch::read_proc_stat(t.pid);
    return stat && stat->state != 'Z' && stat->state != 'X' && stat->start_time == *t.start;
  }
  if (!process_alive(t.pid)) return false;
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/" + std::to_string(t.pid) + "/exe", ec);
  return !ec && in_version(exe, app_dir, t.version);
}

// Writes the trial of this process for `version`: whole, through a hidden entry this process owns (so that
// a cut write is a leftover by the rules of the other work entries), flushed to disk with its name.
qv::expected<void, std::string> write_trial(const fs::path& app_dir, const std::string& version) {
  const Trial t = own_trial(version);
  std::string record = version + ' ' + std::to_string(t.pid);
  if (t.start) record += ' ' + std::to_string(*t.start);
  record += '\n';
  const fs::path staged = work_path(app_dir, kTrialFile, version);
  if (auto failed = replace_file(staged, record, true); failed.step != ReplaceStep::None) {
    return qv::unexpected("cannot write the trial record: " + failed.error.message());
  }
  std::error_code ec;
  fs::rename(staged, app_dir / std::string(kTrialFile), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    return qv::unexpected("cannot write the trial record: " + ec.message());
  }
  if (auto synced = sync_folder(app_dir)) {
    return qv::unexpected("the trial record may not be on disk: " + synced.message());
  }
  return {};
}

// The temporary file of a trial record written by an earlier version ("trial.<n>.part", see
// temporary_path). It names no owner; its only writer was a restart, in a process that had given up the
// window, and at worst that restart's record is lost: its new program then hands over to the running one.
bool earlier_trial_part(std::string_view name) {
  const std::string prefix = std::string(kTrialFile) + ".";
  if (!name.starts_with(prefix) || !name.ends_with(".part")) return false;
  const std::string_view n = name.substr(prefix.size(), name.size() - prefix.size() - 5);
  return !n.empty() && n.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

qv::expected<void, std::string> unpack_package(const fs::path& package, const fs::path& dest, std::uint64_t max_total,
                                               const std::string& version) {
  auto archive = zip::Archive::open(package);
  if (!archive) return qv::unexpected("the package is not a readable zip archive: " + archive.error().message);
  std::uint64_t total = 0;
  std::set<fs::path> seen;
  const fs::path program = (dest / std::string(kProgramPath)).lexically_normal();
  const fs::path keeper = (dest / std::string(kKeeperPath)).lexically_normal();
  const fs::path record = (dest / std::string(kVersionRecord)).lexically_normal();
  bool has_program = false, has_keeper = false;
  const zip::Entry* record_entry = nullptr;
  // Every member is checked before anything is written.
  for (const auto& e : archive->entries()) {
    auto target = safe_join(dest, e.name);
    if (!target) return qv::unexpected("member \"" + e.name + "\" would land outside the install folder");
    if (e.is_encrypted()) return qv::unexpected("member \"" + e.name + "\" is encrypted");
    if (auto mode = e.unix_mode()) {
      const auto type = *mode & S_IFMT;
      if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        return qv::unexpected("member \"" + e.name + "\" is a link or a special file");
      }
      if (type == S_IFDIR && !e.is_directory()) {
        return qv::unexpected("member \"" + e.name + "\" is a folder without a trailing slash");
      }
    }
    if (!e.is_directory()) {
      has_program = has_program || target->lexically_normal() == program;
      has_keeper = has_keeper || target->lexically_normal() == keeper;
      if (target->lexically_normal() == record) record_entry = &e;
    }
    if (!seen.insert(target->lexically_normal()).second) {
      return qv::unexpected("member \"" + e.name + "\" occurs twice");
    }
    total += e.uncompressed_size;
    if (e.uncompressed_size > max_total || total > max_total) {
      return qv::unexpected("the package unpacks to more than " + std::to_string(max_total) + " bytes");
    }
  }
  if (!has_program) return qv::unexpected("the package holds no " + std::string(kProgramPath));
  if (!has_keeper) return qv::unexpected("the package holds no " + std::string(kKeeperPath));
  if (!record_entry) return qv::unexpected("the package holds no " + std::string(kVersionRecord));
  auto packaged = read_version_record(*archive, *record_entry);
  if (!packaged) return qv::unexpected(packaged.error());
  if (*packaged != version) {
    return qv::unexpected("the package is version " + *packaged + ", not the offered " + version);
  }
  std::error_code ec;
  if (!fs::create_directory(dest, ec)) {
    return qv::unexpected("cannot create " + dest.string() + ": " + (ec ? ec.message() : "it exists"));
  }
  for (const auto& e : archive->entries()) {
    auto target = safe_join(dest, e.name);
    if (e.is_directory()) {
      fs::create_directories(*target, ec);
      if (ec) return qv::unexpected("cannot create " + target->string() + ": " + ec.message());
      continue;
    }
    fs::create_directories(target->parent_path(), ec);
    if (ec) return qv::unexpected("cannot create " + target->parent_path().string() + ": " + ec.message());
    const auto mode = e.unix_mode();
    const auto normal = target->lexically_normal();
    const bool executable = normal == program || normal == keeper || (mode && (*mode & 0111) != 0);
    if (auto w = write_member(*archive, e, *target, executable ? 0755 : 0644); !w) return w;
  }
  return {};
}

std::optional<std::string> current_version(const fs::path& app_dir) { return link_version(app_dir, kCurrentLink); }

std::optional<std::string> good_version(const fs::path& app_dir) { return link_version(app_dir, kGoodLink); }

bool current_confirmed(const fs::path& app_dir) {
  auto current = current_version(app_dir);
  return current && current == good_version(app_dir);
}

void prune(const fs::path& app_dir) {
  const auto current = current_version(app_dir);
  const auto good = good_version(app_dir);
  std::error_code ec;
  for (fs::directory_iterator it(app_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kCurrentLink || name == kGoodLink || name == kTrialFile || name == current || name == good) continue;
    if (name.starts_with(".") && owned_by_live_process(name)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

void remove_leftovers(const fs::path& app_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(app_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if ((name.starts_with(".") && !owned_by_live_process(name)) || earlier_trial_part(name)) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

fs::path work_path(const fs::path& app_dir, std::string_view kind, std::string_view version) {
  return app_dir / ("." + std::string(kind) + "-" + std::string(version) + "-" + std::to_string(::getpid()));
}

qv::expected<void, std::string> install_version(const fs::path& app_dir, const fs::path& staged,
                                                const std::string& version) {
  if (!plain_name(version) || version == kCurrentLink) {
    return qv::unexpected("`" + version + "` is not a version folder name");
  }
  const fs::path folder = app_dir / version;
  std::error_code ec;
  auto current = current_version(app_dir);
  const auto good = good_version(app_dir);
  if (good == version) return qv::unexpected("version " + version + " is the last good one");
  if (current == version) {
    // An unconfirmed version installed again: while its folder is replaced, `current` goes back to the last
    // good one, or is removed when there is none (the program that installs it, outside this folder, is
    // then the way back). A confirmed one is the last good one and is never replaced.
    auto back = good ? point_link(app_dir, kCurrentLink, *good) : drop_link(app_dir, kCurrentLink);
    if (!back) return back;
    current = good;
  }
  // The unpacked files reach the disk before any name points at them: after a power cut `current` never
  // names empty or cut files. One sync of the file system that holds them writes them all.
  if (auto synced = qv::sync_file_system(staged)) {
    return qv::unexpected("cannot flush the new version to disk: " + synced.message());
  }
  fs::remove_all(folder, ec);
  if (ec) return qv::unexpected("cannot remove " + folder.string() + ": " + ec.message());
  fs::rename(staged, folder, ec);
  if (ec) return qv::unexpected("cannot move the new version into place: " + ec.message());
  // Make the folder's entry durable before a link names it.
  if (auto synced = sync_folder(app_dir)) {
    return qv::unexpected("cannot flush the new version's name: " + synced.message());
  }
  // A trial names a start of what was current before: it says nothing of this version, and a start of the
  // new `current` must find none but its own. Gone (on disk) before `current` moves.
  fs::remove(app_dir / std::string(kTrialFile), ec);
  if (ec) return qv::unexpected("cannot remove the trial record: " + ec.message());
  if (auto synced = sync_folder(app_dir)) {
    return qv::unexpected("the trial record's removal may not be on disk: " + synced.message());
  }
  // `last-good` stays: a `current` that no start confirmed is no way back, and a confirmed one is
  // `last-good` already.
  return point_link(app_dir, kCurrentLink, version);
}

qv::expected<void, std::string> confirm_start(const fs::path& app_dir, const fs::path& exe) {
  auto current = current_version(app_dir);
  if (!current || !in_version(exe, app_dir, *current)) return {};
  std::error_code ec;
  if (good_version(app_dir) != current) {
    if (auto kept = point_link(app_dir, kGoodLink, *current); !kept) return kept;
  }
  // With `last-good` on `current` the trial no longer counts; its removal is only tidying.
  fs::remove(app_dir / std::string(kTrialFile), ec);
  return {};
}

qv::expected<void, std::string> record_trial(const fs::path& app_dir) {
  auto current = current_version(app_dir);
  if (!current || current_confirmed(app_dir)) return {};
  return write_trial(app_dir, *current);
}

qv::expected<bool, std::string> record_own_trial(const fs::path& app_dir, const fs::path& exe) {
  auto current = current_version(app_dir);
  if (!current || current_confirmed(app_dir) || !in_version(exe, app_dir, *current)) return false;
  // A live trial of it is another start under way (this start then hands over to it) or this process's
  // own, recorded by the restart that became this program.
  if (auto trial = read_trial(app_dir); trial && trial->version == *current && trial_alive(*trial, app_dir)) {
    return false;
  }
  if (auto written = write_trial(app_dir, *current); !written) return qv::unexpected(written.error());
  return true;
}

void withdraw_trial(const fs::path& app_dir) {
  auto trial = read_trial(app_dir);
  if (!trial || !names_this_process(*trial)) return;
  std::error_code ec;
  fs::remove(app_dir / std::string(kTrialFile), ec);
}

std::optional<WayBack> recover_failed_start(const fs::path& app_dir) {
  auto current = current_version(app_dir);
  auto good = good_version(app_dir);
  if (!current || current == good) return std::nullopt;
  auto trial = read_trial(app_dir);
  if (!trial || trial->version != *current || trial_alive(*trial, app_dir)) return std::nullopt;
  // Without a last good version the failed one is only no longer current: the program outside this folder
  // that installed it runs as itself.
  auto back = good ? point_link(app_dir, kCurrentLink, *good) : drop_link(app_dir, kCurrentLink);
  if (!back) return std::nullopt;
  std::error_code ec;
  fs::remove(app_dir / std::string(kTrialFile), ec);
  return WayBack{*current, good};
}

fs::path restart_program(const fs::path& exe, const fs::path& app_dir, bool installed) {
  const fs::path current = app_dir / std::string(kCurrentLink);
  auto rel = exe.lexically_normal().lexically_relative(app_dir.lexically_normal());
  auto it = rel.begin();
  if (!rel.empty() && it != rel.end() && plain_name(it->string())) {
    fs::path inside;
    for (++it; it != rel.end(); ++it) inside /= *it;
    if (!inside.empty() && inside.begin()->string() != "..") return current / inside;
  }
  if (installed) return current / std::string(kProgramPath);
  return exe;
}

}  // namespace qv::update
