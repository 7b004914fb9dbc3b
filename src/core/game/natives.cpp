/*
 * Unpacks the native libraries found in jar archives into one flat folder. native_file_name
 * decides which archive members qualify and reduces each to its bare file name. extract_natives
 * opens each jar, streams every qualifying member through a write sink into a temporary sibling
 * file, closes it, then renames it over the target name. The first failure stops the whole run,
 * and files extracted before it stay in place.
 */
#include "core/game/natives.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.hpp"
#include "util/zip/zip.hpp"

namespace qv::game {

namespace {

// Only the characters of s are lowered (ASCII A–Z), so the suffix must already be lower case; for
// example "LWJGL.DLL" against ".dll" gives true.
bool ends_with_lower(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Reads errno at call time, so it must run before any other call that could change errno.
std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::optional<std::string> native_file_name(std::string_view name) {
  // A trailing separator marks a folder entry, which has nothing to extract.
  if (name.empty() || name.back() == '/' || name.back() == '\\') return std::nullopt;
  if (name.starts_with("META-INF/")) return std::nullopt;
  const size_t cut = name.find_last_of("/\\");
  // Takes the text after the last "/" or "\", so "a/b\c.so" becomes "c.so". Because of this
  // flattening, members with the same last name in different folders land on one file.
  std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  // Refusing "." and ".." keeps the name from naming the folder or its parent. Refusing an
  // embedded NUL keeps the name from being cut short once it is passed as a C string.
  if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string_view::npos) return std::nullopt;
  if (!ends_with_lower(last, ".dll") && !ends_with_lower(last, ".so") && !ends_with_lower(last, ".dylib")) {
    return std::nullopt;
  }
  return std::string(last);
}

Result<void> extract_natives(const std::vector<std::filesystem::path>& jars, const std::filesystem::path& natives_dir) {
  for (const auto& jar : jars) {
    auto archive = zip::Archive::open(jar);
    if (!archive) {
      // An I/O failure opening the jar and a malformed archive get different messages.
      if (archive.error().code == zip::Errc::io) {
        return Unexpected(launch_error("natives jar 열기 실패: " + archive.error().message));
      }
      return Unexpected(launch_error("natives jar zip 파싱 실패: " + archive.error().message));
    }
    for (const auto& entry : archive->entries()) {
      auto name = native_file_name(entry.name);
      if (!name) continue;
      // Checked only after the name filter, so encrypted members that are not natives are skipped
      // silently.
      if (entry.is_encrypted())
        return Unexpected(launch_error("zip 항목 읽기 실패: zip: encrypted member " + entry.name));

      const auto target = natives_dir / *name;
      const auto tmp = temporary_path(target, next_temporary_number());
      // O_NOFOLLOW refuses a symbolic link at the temporary path, and O_TRUNC empties any leftover
      // file from an earlier run.
      int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0) return Unexpected(launch_error("natives 파일 생성 실패: " + errno_text()));
      std::string write_failure;
      // Loops until the chunk is fully written, retrying on EINTR. A write of 0 bytes counts as a
      // failure so the loop cannot spin forever. The OS reason is kept in write_failure so it can
      // be reported instead of the zip layer's wrapping.
      zip::Sink sink = [&](std::span<const std::uint8_t> chunk) -> zip::Result<void> {
        const auto* p = chunk.data();
        size_t left = chunk.size();
        while (left > 0) {
          ssize_t n = ::write(fd, p, left);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            write_failure = n < 0 ? errno_text() : "0 bytes written";
            return qv::unexpected(zip::Error{zip::Errc::sink, write_failure});
          }
          p += n;
          left -= static_cast<size_t>(n);
        }
        return {};
      };
      auto copied = archive->read_to(entry, sink);
      // Closes the file even after a failed copy so the descriptor is not leaked. A close failure
      // can also reveal a write error that was delayed.
      const bool closed = ::close(fd) == 0;
      if (!copied || !closed) {
        ::unlink(tmp.c_str());
        // For a failed copy, the sink's own text is used when the sink failed, otherwise the zip
        // error. For a failed close, the close's errno is used.
        std::string why = !copied ? (write_failure.empty() ? copied.error().message : write_failure) : errno_text();
        return Unexpected(launch_error("natives 파일 쓰기 실패: " + why));
      }
      if (::rename(tmp.c_str(), target.c_str()) != 0) {
        // errno is captured before unlink, which could overwrite it.
        std::string why = errno_text();
        ::unlink(tmp.c_str());
        return Unexpected(launch_error("natives 파일 쓰기 실패: " + why));
      }
    }
  }
  return {};
}

}  // namespace qv::game
