#include "core/game/ensure_files.hpp"

#include "core/http_limits.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/download.hpp"
#include "core/files.hpp"
#include "core/http_multi.hpp"

namespace qv::game {

namespace asio = boost::asio;

boost::asio::thread_pool& disk_pool() {
  // Never destroyed: detached work may still run while static objects are torn down at exit.
  static auto* pool = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

namespace {

std::size_t disk_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

std::string to_hex(const unsigned char* p, unsigned n) {
  static const char digits[] = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (unsigned i = 0; i < n; ++i) {
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

constexpr mode_t kExecutableMode = 0755;
constexpr mode_t kFileMode = 0644;

// Gives a matching file the executable mode when it lacks it; false when that fails.
bool ensure_executable(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  if ((st.st_mode & 0777) == kExecutableMode) return true;
  return ::chmod(p.c_str(), kExecutableMode) == 0;
}

}  // namespace

std::optional<std::string> sha1_of_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
  thread_local std::vector<unsigned char> buf(1 << 18);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) != 1) return std::nullopt;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) return std::nullopt;
  return to_hex(out, len);
}

Result<void> replace_with(const std::filesystem::path& target, std::string_view bytes, bool executable) {
  if (auto parent = target.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return Unexpected(sync_other("디렉토리 생성 실패: " + ec.message()));
  }
  const mode_t mode = executable ? kExecutableMode : kFileMode;
  const auto tmp = temporary_path(target, next_temporary_number());
  auto fail_write = [&](std::error_code ec) {
    ::unlink(tmp.c_str());
    return Unexpected(sync_other("임시 파일 쓰기 실패: " + ec.message()));
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return fail_write(last_error());
  std::error_code ec;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0 && !ec) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) ec = last_error();
      continue;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The mode is exact whatever the umask, and set before the file appears under its name.
  if (!ec && ::fchmod(fd, mode) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (ec) return fail_write(ec);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ec = last_error();
    ::unlink(tmp.c_str());
    return Unexpected(sync_other("파일 교체 실패: " + ec.message()));
  }
  return {};
}

async::Task<void> parallel_for(std::size_t n, std::function<void(std::size_t)> fn) {
  if (n == 0) co_return;
  auto ex = co_await asio::this_coro::executor;
  const std::size_t workers = std::min(n, disk_threads());
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  auto signal = std::make_shared<Signal>(ex, workers);
  auto work = std::make_shared<std::function<void(std::size_t)>>(std::move(fn));
  for (std::size_t w = 0; w < workers; ++w) {
    asio::post(disk_pool(), [next, signal, work, n]() mutable {
      for (std::size_t i; (i = next->fetch_add(1)) < n;) (*work)(i);
      // The end is signalled on the awaiting task's executor, with no reference left on this thread: once
      // the last signal is in, the task may end and its context go away.
      next.reset();
      work.reset();
      auto ex = signal->get_executor();
      asio::post(ex, [signal = std::move(signal)] { signal->try_send(boost::system::error_code{}); });
    });
  }
  for (std::size_t w = 0; w < workers; ++w) co_await signal->async_receive(asio::use_awaitable);
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

struct State {
  Services services;
  // Downloads go through a multi-transfer client of this run: connections are kept between files.
  Sender send;
  std::vector<FileTask> tasks;
  std::function<void(std::size_t)> on_done;
  std::mutex done_mu;

  // Tasks sharing a target form one group, handled in list order; groups are ordered by their first task.
  std::vector<std::vector<std::size_t>> groups;
  // Position inside the group of the first task still to do after the hashing pass.
  std::vector<std::size_t> first_pending;
  // Groups with work left, in order.
  std::vector<std::size_t> pending_groups;
  std::atomic<std::size_t> next_pending{0};

  std::mutex fail_mu;
  std::size_t failed_index = kNone;
  std::optional<LauncherError> error;

  void done(std::size_t i) {
    std::lock_guard lk(done_mu);
    if (on_done) on_done(i);
  }
  std::size_t first_failure() {
    std::lock_guard lk(fail_mu);
    return failed_index;
  }
  void fail(std::size_t i, LauncherError e) {
    std::lock_guard lk(fail_mu);
    if (i < failed_index) {
      failed_index = i;
      error = std::move(e);
    }
  }

  // The hashing pass of one group: tasks whose file already matches are done.
  void check_group(std::size_t g) {
    const auto& members = groups[g];
    std::optional<std::string> digest;
    bool hashed = false;
    std::size_t k = 0;
    for (; k < members.size(); ++k) {
      const FileTask& t = tasks[members[k]];
      if (!t.sha1) break;
      if (!hashed) {
        digest = sha1_of_file(t.target);
        hashed = true;
      }
      if (digest != t.sha1) break;
      if (t.executable && !ensure_executable(t.target)) break;
      done(members[k]);
    }
    first_pending[g] = k;
  }
};

async::Task<Result<void>> write_on_disk_pool(std::filesystem::path target, std::string bytes, bool executable) {
  auto job = [file = std::move(target), data = std::move(bytes), exec = executable] {
    return replace_with(file, data, exec);
  };
  auto run = async::run_blocking(std::move(job), &disk_pool());
  Result<void> r = co_await std::move(run);
  co_return r;
}

// Takes groups with work left, in order, until none is left or a task before them has failed.
async::Task<void> transfer_worker(std::shared_ptr<State> st) {
  for (;;) {
    const std::size_t slot = st->next_pending.fetch_add(1);
    if (slot >= st->pending_groups.size()) co_return;
    const auto& members = st->groups[st->pending_groups[slot]];
    // The sha1 the file has after the last write in this group; none when unknown.
    std::optional<std::string> current;
    for (std::size_t k = st->first_pending[st->pending_groups[slot]]; k < members.size(); ++k) {
      const std::size_t i = members[k];
      if (st->first_failure() < i) break;
      const FileTask& t = st->tasks[i];
      if (t.sha1 && current == t.sha1) {
        st->done(i);
        continue;
      }
      std::string bytes;
      if (t.bytes) {
        bytes = *t.bytes;
      } else {
        std::optional<ExpectedDigest> expected;
        if (t.sha1) expected = ExpectedDigest{"sha1", *t.sha1};
        std::string url = t.url;
        std::string label = t.label;
        Sender send = st->send;
        // The body stops at the size the manifest gives, or at the ceiling of downloads without one.
        const std::size_t max_bytes =
            t.size > 0 && t.size < http::kMaxDownloadBytes ? static_cast<std::size_t>(t.size) : http::kMaxDownloadBytes;
        Sender capped = [send = std::move(send), max_bytes](http::Request r) {
          r.max_body = max_bytes;
          return send(std::move(r));
        };
        auto download = download_with_retry(st->services, std::move(url), std::move(label), std::nullopt,
                                            std::move(expected), std::move(capped));
        auto body = co_await std::move(download);
        if (!body) {
          st->fail(i, std::move(body.error()));
          break;
        }
        bytes = std::move(*body);
      }
      auto write = write_on_disk_pool(t.target, std::move(bytes), t.executable);
      auto written = co_await std::move(write);
      if (!written) {
        st->fail(i, std::move(written.error()));
        break;
      }
      current = t.sha1;
      st->done(i);
    }
  }
}

}  // namespace

async::Task<EnsureResult> ensure_files(Services services, std::vector<FileTask> tasks,
                                       std::function<void(std::size_t)> on_done) {
  auto st = std::make_shared<State>();
  st->services = std::move(services);
  st->tasks = std::move(tasks);
  st->on_done = std::move(on_done);
  {
    std::unordered_map<std::string, std::size_t> by_target;
    by_target.reserve(st->tasks.size());
    for (std::size_t i = 0; i < st->tasks.size(); ++i) {
      auto [it, fresh] = by_target.try_emplace(st->tasks[i].target.string(), st->groups.size());
      if (fresh) st->groups.emplace_back();
      st->groups[it->second].push_back(i);
    }
  }
  st->first_pending.assign(st->groups.size(), 0);

  std::function<void(std::size_t)> check = [st](std::size_t g) { st->check_group(g); };
  auto checks = parallel_for(st->groups.size(), std::move(check));
  co_await std::move(checks);

  for (std::size_t g = 0; g < st->groups.size(); ++g) {
    if (st->first_pending[g] < st->groups[g].size()) st->pending_groups.push_back(g);
  }
  if (!st->pending_groups.empty()) {
    auto multi = std::make_shared<http::MultiClient>(st->services.http->options());
    st->send = [multi](http::Request r) { return multi->send(std::move(r)); };
    auto ex = co_await asio::this_coro::executor;
    const std::size_t workers = std::min(kMaxTransfers, st->pending_groups.size());
    auto signal = std::make_shared<Signal>(ex, workers);
    for (std::size_t w = 0; w < workers; ++w) {
      asio::co_spawn(ex, transfer_worker(st), [signal, st](std::exception_ptr e) {
        // A worker that ends by an exception leaves its tasks undone: never an answer of success.
        if (e) st->fail(kNone - 1, other_error("게임 파일 작업이 비정상 종료됨"));
        signal->try_send(boost::system::error_code{});
      });
    }
    for (std::size_t w = 0; w < workers; ++w) co_await signal->async_receive(asio::use_awaitable);
  }

  EnsureResult out;
  if (st->failed_index != kNone) {
    out.failed_index = st->failed_index;
    out.error = std::move(st->error);
  }
  co_return out;
}

}  // namespace qv::game
