// File routines shared by every subsystem: digests, joining data-supplied relative paths under a base,
// and atomic replacement of a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error.hpp"
#include "util/async.hpp"

namespace qv {

// The whole content of a regular file; none when it cannot be read for any reason.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// "sha1" or "sha256" (exactly these names) over the data, as lower-case hexadecimal.
Result<std::string> hash_hex(std::string_view algorithm, std::string_view data);

// True only when the file is read whole, the algorithm is known and the digest equals `expected` exactly.
async::Task<bool> file_matches_hash(std::filesystem::path path, std::string algorithm, std::string expected);

// Joins a relative path from data under `base`, split by the Windows rules on every platform
// ("/" and "\" both separate). Refuses roots, drive and UNC prefixes, a leading ".", "..", and NUL.
Result<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view relative);

// The sibling temporary file of an atomic write: "<name>.<n>.part" next to the target, or
// "download.<n>.part" inside the target when it has no file name.
std::filesystem::path temporary_path(const std::filesystem::path& target, std::uint64_t n);
// The next number of the process-wide temporary-file counter (0 first).
std::uint64_t next_temporary_number();

// Writes `content` to a fresh temporary sibling and renames it over `target`. With `durable` the data is
// flushed to disk before the rename. On failure the temporary file is removed and the step is named.
enum class ReplaceStep { None, Write, Rename };
struct ReplaceFailure {
  ReplaceStep step = ReplaceStep::None;
  std::error_code error;
};
ReplaceFailure replace_file(const std::filesystem::path& target, std::string_view content, bool durable);

// Creates the target's parent folders, then replaces the file atomically (on the pool for blocking work).
async::Task<Result<void>> write_atomic(std::filesystem::path target, std::string content);
// The same on the calling thread; with `durable` the data is flushed to disk before the rename.
Result<void> write_atomic_blocking(const std::filesystem::path& target, std::string_view content, bool durable = false);

// Flushes the whole file system that holds the folder to disk, so that a record written after it never
// names a file whose data a power cut could still lose. A failure is the system's error.
std::error_code sync_file_system(const std::filesystem::path& folder);

// Sees every flush to disk: "fsync" with the file flushed (a temporary file before its rename), "syncfs"
// with the folder. For tests; none by default.
using FlushObserver = void (*)(std::string_view kind, const std::filesystem::path& path);
void set_flush_observer(FlushObserver observer);

}  // namespace qv
