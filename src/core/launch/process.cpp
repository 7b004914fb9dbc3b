/*
 * Linux process layer built on pidfds, zero-timeout polls and waits registered with the asio event
 * loop. start_game spawns the keeper with three pipes: output, error, and a report pipe the keeper
 * sees as descriptor 3. It reads the keeper's first report line synchronously and hands the read
 * ends over in StartedGame. wait_game_exit later drains the report pipe, reaps the keeper and
 * takes the game's exit code from the last "exit" line. read_game_exit and open_keeper_of check an
 * exit file, or a running game's parent, against a known pid and start identity.
 */
#include "core/launch/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "core/files.hpp"
#include "core/launch/proc_stat.hpp"
#include "util/json/json.hpp"

extern char** environ;

namespace qv::launch {

namespace asio = boost::asio;

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string system_error_text(int err) {
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

std::optional<ProcessHandle> open_process(std::uint32_t pid) {
  // pid_t is signed, so ids above INT32_MAX are refused before the cast, and pid 0 is refused
  // outright.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return std::nullopt;
  return ProcessHandle{pid, UniqueFd(fd)};
}

std::optional<std::uint64_t> process_start_identity(std::uint32_t pid) {
  auto st = read_proc_stat(static_cast<long>(pid));
  if (!st) return std::nullopt;
  return start_identity(st->start_time);
}

bool process_running(const ProcessHandle& process) {
  pollfd p{process.fd.get(), POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  // A pidfd becomes readable once its process exits, so only a poll result of 0 means running. A
  // poll error leaves n negative and counts as not running.
  return n == 0;
}

namespace {

using Descriptor = asio::posix::stream_descriptor;

async::Task<int> stopped(async::StopSignal* stop) {
  co_await stop->wait();
  co_return 1;
}

async::Task<int> fired(std::shared_ptr<async::StopSignal> signal) {
  co_await signal->wait();
  co_return 0;
}

// The event loop's watch of a pidfd, through a duplicate the loop owns. A watch still armed when this is
// destroyed is cancelled; its handler then raises a signal nobody waits for.
class LoopWatch final : public ReadinessWatch {
 public:
  LoopWatch(const async::Executor& ex, int fd) : d_(ex, fd) {}
  void arm(std::shared_ptr<async::StopSignal> signal) override {
    d_.async_wait(Descriptor::wait_read,
                  [signal = std::move(signal)](const boost::system::error_code&) { signal->raise(); });
  }

 private:
  Descriptor d_;
};

}  // namespace

async::Task<bool> wait_process_exit(const ProcessHandle& process, async::StopSignal* stop, ReadinessWatch& watch) {
  async::StopSignal never;
  // A null stop is replaced by a local signal nobody raises, so the wait then ends only when the
  // process exits.
  if (!stop) stop = &never;
  for (;;) {
    if (stop->raised()) co_return false;
    auto signal = std::make_shared<async::StopSignal>();
    watch.arm(signal);
    // Asked only now that the watch is armed: an exit before the arming has no report to come, and one
    // after it is reported. A report does not end the wait by itself; the next round asks again.
    if (!process_running(process)) co_return true;
    // stopped is the second task given to select, so index 1 means the stop signal won the race.
    auto either = async::select(fired(signal), stopped(stop));
    auto r = co_await std::move(either);
    if (r.index() == 1) co_return false;
  }
}

async::Task<bool> wait_process_exit(const ProcessHandle& process, async::StopSignal* stop) {
  if (stop && stop->raised()) co_return false;
  if (!process_running(process)) co_return true;
  // The loop's stream descriptor owns a duplicate, so destroying the watch closes the duplicate
  // and not the handle's pidfd. If duplication fails, the wait answers true at once, as if the
  // process had ended.
  const int fd = ::fcntl(process.fd.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) co_return true;
  LoopWatch watch(co_await asio::this_coro::executor, fd);
  auto wait = wait_process_exit(process, stop, watch);
  co_return co_await std::move(wait);
}

qv::expected<std::pair<std::string, std::uint32_t>, std::string> current_process_info() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return qv::unexpected(system_error_text(ec.value()));
  return std::pair{exe.string(), static_cast<std::uint32_t>(::getpid())};
}

namespace {

struct Pipe {
  UniqueFd read, write;
};

qv::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return qv::unexpected(errno);
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

qv::expected<StartedGame, std::string> start_game(const GameSpawn& spawn) {
  // All three pipes are close-on-exec; dup2 in the child gives the keeper its copies on
  // descriptors 1, 2 and 3.
  auto out = make_pipe(), err = make_pipe(), rep = make_pipe();
  for (auto* p : {&out, &err, &rep})
    if (!*p) return qv::unexpected(system_error_text(p->error()));

  // The keeper's argv is: exit file, argument file (an empty string when none), Java path, then
  // Java's arguments. Example: with an argument file "a.txt", Java gets only "@a.txt".
  std::vector<std::string> argv_s{spawn.keeper.string(), spawn.exit_file.string(),
                                  spawn.argument_file ? spawn.argument_file->string() : std::string(),
                                  spawn.java.string()};
  if (spawn.argument_file) {
    argv_s.push_back("@" + spawn.argument_file->string());
  } else {
    argv_s.insert(argv_s.end(), spawn.args.begin(), spawn.args.end());
  }
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, err->write.get(), STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&fa, rep->write.get(), 3);
  posix_spawn_file_actions_addchdir_np(&fa, spawn.working_dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  // The child starts with no blocked signals and every catchable signal reset to its default, so
  // nothing the launcher blocked or ignored carries over.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A session of its own: a hang-up or Ctrl-C of the launcher's terminal never reaches the game.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t keeper = 0;
  const int rc = ::posix_spawn(&keeper, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return qv::unexpected(system_error_text(rc));
  // The parent closes its write ends here; otherwise reads would never see end-of-file when the
  // keeper dies, and the loop below would block forever.
  out->write = UniqueFd();
  err->write = UniqueFd();
  rep->write = UniqueFd();

  // The keeper's first line: "started <pid> <created>" or "failed <errno>".
  std::string buf;
  char chunk[256];
  std::size_t nl;
  // A blocking read until the first full line arrives. End-of-file first means the keeper died
  // before reporting, so it is reaped to avoid a zombie. Bytes past the newline are kept in
  // report_pending for wait_game_exit.
  while ((nl = buf.find('\n')) == std::string::npos) {
    ssize_t n = ::read(rep->read.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reap(keeper);
      return qv::unexpected(std::string("game keeper ended before starting the game"));
    }
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  std::string line = buf.substr(0, nl);
  StartedGame g;
  g.report_pending = buf.substr(nl + 1);
  auto number = [](std::string_view s, auto& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
  };
  if (line.starts_with("failed ")) {
    int e = 0;
    reap(keeper);
    if (!number(std::string_view(line).substr(7), e)) e = EIO;
    return qv::unexpected(system_error_text(e));
  }
  std::string_view rest = line;
  if (!rest.starts_with("started ")) {
    reap(keeper);
    return qv::unexpected(std::string("game keeper sent an unexpected report"));
  }
  rest.remove_prefix(8);
  const std::size_t sp = rest.find(' ');
  // Example: "started 4321 98765" gives pid 4321 and created 98765. A missing space, trailing text
  // or a non-number is rejected.
  if (sp == std::string_view::npos || !number(rest.substr(0, sp), g.pid) || !number(rest.substr(sp + 1), g.created)) {
    reap(keeper);
    return qv::unexpected(std::string("game keeper sent an unexpected report"));
  }
  g.keeper_pid = keeper;
  g.out = std::move(out->read);
  g.err = std::move(err->read);
  g.report = std::move(rep->read);
  return g;
}

async::Task<qv::expected<int, std::string>> wait_game_exit(StartedGame& game) {
  // Bytes already read by start_game come first. The pipe, handed to the asio descriptor by
  // release, is then read until end-of-file or another error.
  std::string buf = std::move(game.report_pending);
  game.report_pending.clear();
  if (game.report) {
    Descriptor d(co_await asio::this_coro::executor, game.report.release());
    char chunk[256];
    for (;;) {
      boost::system::error_code ec;
      std::size_t n = co_await d.async_read_some(asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
      buf.append(chunk, n);
      if (ec) break;
    }
  }
  // keeper_pid is zeroed so a second call does not reap again; waitpid blocks, so it runs through
  // run_blocking.
  const pid_t keeper = std::exchange(game.keeper_pid, 0);
  if (keeper > 0) {
    auto job = [keeper] { reap(keeper); };
    co_await async::run_blocking(std::move(job));
  }
  // Only the last "exit " counts, and only when a newline ends it: "exit 0\n" gives 0, while "exit
  // 1" without a newline is not accepted.
  const std::size_t at = buf.rfind("exit ");
  if (at != std::string::npos) {
    std::string_view v = std::string_view(buf).substr(at + 5);
    if (auto nl = v.find('\n'); nl != std::string_view::npos) {
      v = v.substr(0, nl);
      int code = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), code);
      if (ec == std::errc() && p == v.data() + v.size()) co_return code;
    }
  }
  // The keeper ended without the game's exit (it was killed): the game may still run without it, so it is
  // followed itself until it ends. Its exit code is then unknown.
  if (auto process = open_process(game.pid)) {
    const auto identity = process_start_identity(game.pid);
    // The game is waited for only when its start identity matches the recorded one, so a later
    // process reusing the pid is never followed; with created 0 nothing is waited.
    if (game.created != 0 && identity && *identity == game.created) {
      async::StopSignal never;
      auto ended = wait_process_exit(*process, &never);
      co_await std::move(ended);
    }
  }
  co_return qv::unexpected(std::string("game keeper ended without the game's exit status"));
}

namespace {
struct ExitRecordJson {
  std::uint32_t pid = 0;
  std::uint64_t created = 0;
  std::int32_t exit_code = 0;
  static auto json_record() {
    using json::field;
    return json::record(field("pid", &ExitRecordJson::pid), field("created", &ExitRecordJson::created),
                        field("exitCode", &ExitRecordJson::exit_code));
  }
};
}  // namespace

std::optional<GameExitRecord> read_game_exit(const std::filesystem::path& exit_file, std::uint32_t pid,
                                             std::uint64_t created) {
  auto bytes = read_file_bytes(exit_file);
  if (!bytes) return std::nullopt;
  auto r = json::read<ExitRecordJson>(*bytes);
  // A record naming another pid or start identity is treated like a missing or malformed file.
  if (!r || r->pid != pid || r->created != created) return std::nullopt;
  return GameExitRecord{r->pid, r->created, r->exit_code};
}

std::optional<ProcessHandle> open_keeper_of(std::uint32_t game_pid) {
  auto st = read_proc_stat(static_cast<long>(game_pid));
  if (!st || st->ppid <= 1) return std::nullopt;
  auto parent = open_process(static_cast<std::uint32_t>(st->ppid));
  if (!parent) return std::nullopt;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(st->ppid) + "/exe", ec);
  // The parent counts as a keeper only when its executable's file name equals kKeeperProgram; the
  // directory is not compared.
  if (ec || exe.filename() != kKeeperProgram) return std::nullopt;
  // The parent may have changed between the two reads; with the parent pinned by its pidfd, ask again.
  auto again = read_proc_stat(static_cast<long>(game_pid));
  if (!again || again->ppid != st->ppid) return std::nullopt;
  return parent;
}

}  // namespace qv::launch
