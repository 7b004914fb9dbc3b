#include "core/update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <system_error>

#include "core/files.hpp"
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

}  // namespace

qv::expected<void, std::string> unpack_package(const fs::path& package, const fs::path& dest, std::uint64_t max_total) {
  auto archive = zip::Archive::open(package);
  if (!archive) return qv::unexpected("the package is not a readable zip archive: " + archive.error().message);
  std::uint64_t total = 0;
  std::set<fs::path> seen;
  const fs::path program = (dest / std::string(kProgramPath)).lexically_normal();
  bool has_program = false;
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
    has_program = has_program || (!e.is_directory() && target->lexically_normal() == program);
    if (!seen.insert(target->lexically_normal()).second) {
      return qv::unexpected("member \"" + e.name + "\" occurs twice");
    }
    total += e.uncompressed_size;
    if (e.uncompressed_size > max_total || total > max_total) {
      return qv::unexpected("the package unpacks to more than " + std::to_string(max_total) + " bytes");
    }
  }
  if (!has_program) {
    return qv::unexpected("the package holds no " + std::string(kProgramPath));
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
    const bool executable = target->lexically_normal() == program || (mode && (*mode & 0111) != 0);
    if (auto w = write_member(*archive, e, *target, executable ? 0755 : 0644); !w) return w;
  }
  return {};
}

std::optional<std::string> current_version(const fs::path& app_dir) {
  std::error_code ec;
  auto target = fs::read_symlink(app_dir / std::string(kCurrentLink), ec);
  if (ec) return std::nullopt;
  const std::string name = target.string();
  if (!plain_name(name)) return std::nullopt;
  return name;
}

void prune(const fs::path& app_dir) {
  const auto keep = current_version(app_dir);
  std::error_code ec;
  for (fs::directory_iterator it(app_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kCurrentLink || (keep && name == *keep)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

void remove_leftovers(const fs::path& app_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(app_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) {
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
  if (current_version(app_dir) == version) return qv::unexpected("version " + version + " is the current one");
  fs::remove_all(folder, ec);
  if (ec) return qv::unexpected("cannot remove " + folder.string() + ": " + ec.message());
  fs::rename(staged, folder, ec);
  if (ec) return qv::unexpected("cannot move the new version into place: " + ec.message());
  // Make the folder's entry durable before the link names it.
  if (int dir = ::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  const fs::path link = work_path(app_dir, "current", version);
  fs::remove(link, ec);
  fs::create_directory_symlink(version, link, ec);
  if (ec) return qv::unexpected("cannot create the new link: " + ec.message());
  fs::rename(link, app_dir / std::string(kCurrentLink), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(link, ignored);
    return qv::unexpected("cannot replace the link `current`: " + ec.message());
  }
  if (int dir = ::open(app_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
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
