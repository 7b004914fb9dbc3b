/*
 * Implements the shared file routines on POSIX calls and OpenSSL digests. Whole-file reads feed
 * hash_hex, and file_matches_hash runs that pair on the blocking pool. Atomic replacement writes a
 * uniquely numbered sibling ".part" file, optionally fsyncs it, and renames it over the target,
 * removing the temporary file on any failure; write_atomic_blocking adds parent-folder creation
 * and maps the failed step to an error text. An optional process-wide observer is told of each
 * flush to disk.
 */
#include "core/files.hpp"
#include "util/write_queue.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

namespace qv {
namespace {

// Two lower-case digits per byte, high nibble first; byte 0xA3 becomes "a3".
std::string to_hex(const unsigned char* p, unsigned n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Atomic, so concurrent writers to the same target still get distinct temporary names.
std::atomic<std::uint64_t> g_part_counter{0};

// Reads errno directly, so it must be called straight after the failing call, before anything else
// can overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::atomic<FlushObserver> g_flush_observer{nullptr};

void observe_flush(std::string_view kind, const std::filesystem::path& path) {
  if (auto o = g_flush_observer.load(std::memory_order_relaxed)) o(kind, path);
}

// Truncates any existing file. The loop resumes after partial writes and retries on EINTR; fsync
// runs only when durable and no write failed. A close error is reported only if nothing failed
// earlier.
std::error_code write_all(const std::filesystem::path& p, std::string_view content, bool durable) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  std::error_code ec;
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (!ec && durable) {
    observe_flush("fsync", p);
    if (::fsync(fd) != 0) ec = last_error();
  }
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

}  // namespace

// Reads in 64 KiB chunks until end of file; an empty file yields an empty string, not none, and an
// interrupted read is retried.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<std::string> hash_hex(std::string_view algorithm, std::string_view data) {
  const EVP_MD* md = nullptr;
  if (algorithm == "sha1") {
    md = EVP_sha1();
  } else if (algorithm == "sha256") {
    md = EVP_sha256();
  } else {
    return Unexpected(sync_other("알 수 없는 해시 알고리즘: " + std::string(algorithm)));
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // EVP_Digest returns 1 on success and writes the digest length into len.
  if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) {
    return Unexpected(sync_other("해시 계산 실패: " + std::string(algorithm)));
  }
  return to_hex(out, len);
}

async::Task<bool> file_matches_hash(std::filesystem::path path, std::string algorithm, std::string expected) {
  // The job is a named local: GCC 12 mishandles a lambda temporary inside a co_await expression.
  // Captures are named apart from the parameters: GCC 12 confuses a capture with the coroutine's copy of a
  // parameter of the same name.
  auto job = [file = std::move(path), algo = std::move(algorithm), want = std::move(expected)]() -> bool {
    auto data = read_file_bytes(file);
    if (!data) return false;
    auto h = hash_hex(algo, *data);
    return h && *h == want;
  };
  auto run = async::run_blocking(std::move(job));
  bool matches = co_await std::move(run);
  co_return matches;
}

// Traces: "a/./b" and "a//b/" give base/a/b; "./a", "a/../b", "/a", "C:x" and a string holding NUL
// are refused; "" and "//" are reported as empty.
Result<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view relative) {
  const std::string rel(relative);
  auto refuse = [&] { return Unexpected(sync_other("경로 거부(디렉토리 탈출 시도): " + rel)); };
  auto empty = [&] { return Unexpected(sync_other("빈/무효 경로: " + rel)); };

  bool only_separators = true;
  for (char c : relative) only_separators = only_separators && is_sep(c);
  if (only_separators) return empty();
  if (relative.find('\0') != std::string_view::npos) return refuse();
  // A root (leading separator), a UNC or device prefix (two leading separators) or a drive prefix.
  if (is_sep(relative[0])) return refuse();
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'))) {
    return refuse();
  }

  std::vector<std::string_view> names;
  size_t i = 0;
  bool first = true;
  // Runs while i <= size so the final part, even an empty one after a trailing separator, is
  // examined; i = j + 1 moves past the separator and ends the loop at the end of the string.
  while (i <= relative.size()) {
    size_t j = i;
    while (j < relative.size() && !is_sep(relative[j])) ++j;
    std::string_view part = relative.substr(i, j - i);
    if (part == "..") return refuse();
    if (part == ".") {
      // A "." is refused only as the first name; later it is skipped.
      if (first) return refuse();
    } else if (!part.empty()) {
      names.push_back(part);
    }
    if (!part.empty()) first = false;
    i = j + 1;
  }
  if (names.empty()) return empty();
  std::filesystem::path out = base;
  for (auto n : names) out /= std::string(n);
  return out;
}

// For "/g/x.jar" with n = 3 the result is "/g/x.jar.3.part", in the target's own folder so the
// rename stays on one file system; a target with no file name gets "download.3.part" inside it.
std::filesystem::path temporary_path(const std::filesystem::path& target, std::uint64_t n) {
  std::string name = target.filename().string();
  if (name.empty()) return target / ("download." + std::to_string(n) + ".part");
  return target.parent_path() / (name + "." + std::to_string(n) + ".part");
}

std::uint64_t next_temporary_number() { return g_part_counter.fetch_add(1); }

ReplaceFailure replace_file(const std::filesystem::path& target, std::string_view content, bool durable) {
  // While this guard lives, the end of the program waits for the write.
  async::WriteInFlight writing;  // the end of the program waits for it
  auto tmp = temporary_path(target, next_temporary_number());
  if (auto ec = write_all(tmp, content, durable)) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return {ReplaceStep::Write, ec};
  }
  // rename replaces an existing target in one step; on failure the temporary file is removed and
  // the errno of rename is returned.
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    auto ec = last_error();
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return {ReplaceStep::Rename, ec};
  }
  return {};
}

void set_flush_observer(FlushObserver observer) { g_flush_observer.store(observer); }

// syncfs flushes the whole file system holding the folder, not only the folder itself; the
// observer is told before the flush.
std::error_code sync_file_system(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  observe_flush("syncfs", folder);
  std::error_code ec;
  if (::syncfs(fd) != 0) ec = last_error();
  ::close(fd);
  return ec;
}

// The parent is created first because the temporary sibling is written in the same folder; a
// target with no parent skips that step.
Result<void> write_atomic_blocking(const std::filesystem::path& target, std::string_view content, bool durable) {
  auto parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return Unexpected(sync_other("디렉토리 생성 실패: " + ec.message()));
  }
  auto f = replace_file(target, content, durable);
  switch (f.step) {
    case ReplaceStep::None:
      return {};
    case ReplaceStep::Write:
      return Unexpected(sync_other("임시 파일 쓰기 실패: " + f.error.message()));
    case ReplaceStep::Rename:
      break;
  }
  return Unexpected(sync_other("파일 교체 실패: " + f.error.message()));
}

// Not durable: runs write_atomic_blocking with its default on the pool for writes.
async::Task<Result<void>> write_atomic(std::filesystem::path target, std::string content) {
  auto job = [file = std::move(target), bytes = std::move(content)] { return write_atomic_blocking(file, bytes); };
  auto run = async::run_blocking_write(std::move(job));
  Result<void> done = co_await std::move(run);
  co_return done;
}

}  // namespace qv
