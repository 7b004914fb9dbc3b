// Makes a list of files present with their SHA-1, in parallel: existing files are hashed on all cores,
// missing or different ones are downloaded (at most 16 at a time, on a multi-transfer client of the run that
// keeps its connections), verified and written through a temporary sibling. Files that share a target are
// handled once, in list order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::game {

struct FileTask {
  std::filesystem::path target;
  std::string url;
  std::string label;                // names the download in its error texts
  std::optional<std::string> sha1;  // none: fetched every time, unverified
  // Bytes already fetched and verified against sha1: written when the file does not match, no request.
  std::optional<std::string> bytes;
  // Mode 0755 (set on the temporary file before the rename, and on a matching file that lacks it).
  bool executable = false;
  // The byte count the manifest gives; 0 when it gives none (the download is then held to
  // http::kMaxDownloadBytes).
  std::uint64_t size = 0;
};

// At most this many downloads are in flight at once.
inline constexpr std::size_t kMaxTransfers = 16;

// Handles every task. `on_done(i)` is called exactly once for each task that ends well, from any
// thread, never twice at once. The answer is the error of the first failing task in list order; tasks
// after a failure may be left undone, every task before it is finished.
struct EnsureResult {
  std::optional<std::size_t> failed_index;
  std::optional<LauncherError> error;
};
async::Task<EnsureResult> ensure_files(Services services, std::vector<FileTask> tasks,
                                       std::function<void(std::size_t)> on_done);

// SHA-1 of a file as lower-case hexadecimal, read in pieces; none when it cannot be read.
std::optional<std::string> sha1_of_file(const std::filesystem::path& path);

// Writes bytes to a fresh temporary sibling (mode 0755 when executable, else 0644) and renames it over the
// target, creating the parent folders; the texts of the file routines on failure.
Result<void> replace_with(const std::filesystem::path& target, std::string_view bytes, bool executable);

// The pool that hashes and writes game files: one thread per core.
boost::asio::thread_pool& disk_pool();

// Runs fn(i) for every i below n on the disk pool, spread over its threads, and waits for all of them.
async::Task<void> parallel_for(std::size_t n, std::function<void(std::size_t)> fn);

}  // namespace qv::game
