// The game keeper: a tiny program that the launcher starts in a session of its own and that starts the
// game as its child. It stays the game's parent for the whole run, so the game's true exit status is
// known even when the launcher that started it is gone: the keeper writes it to a file in the launcher's
// data folder (mode 0600) for whichever launcher runs then, and reports on its own to the launcher that
// started it.
//
//   quorvane-game-keeper <exit-file> <argument-file or ""> <java> [arguments...]
//
// Standard output and error are the launcher's pipes; they pass to the game, and the keeper lets go of
// its own copies once the game runs, so the pipes end with the game. File descriptor 3 is the report
// pipe: "started <pid> <start identity>\n" or "failed <errno>\n", and at the end "exit <code>\n", where
// the code is the game's exit status, or minus the signal number when a signal ended it. With an
// argument file the keeper removes it as soon as the game's launcher has read it (or at the latest when
// the game ends), so the file holding the access token lives a fraction of a second.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/launch/proc_stat.hpp"
#include "qv_build_mark.hpp"

extern char** environ;

namespace {

// The profile and update key this program was built with, for scripts/package to read.
[[gnu::used, gnu::retain]] constexpr char kBuildMark[] = QV_BUILD_MARK;

constexpr int kReportFd = 3;

void report(const std::string& line) {
  std::string s = line + "\n";
  const char* p = s.data();
  std::size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(kReportFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the launcher is gone: nobody to tell
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void write_exit_file(const char* path, long pid, unsigned long long created, int code) {
  char body[160];
  int len = std::snprintf(body, sizeof body, "{\"pid\":%ld,\"created\":%llu,\"exitCode\":%d}", pid, created, code);
  std::string tmp = std::string(path) + "." + std::to_string(::getpid()) + ".part";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool ok = ::write(fd, body, static_cast<std::size_t>(len)) == len;
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path) != 0) ::unlink(tmp.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: quorvane-game-keeper <exit-file> <argument-file> <java> [arguments...]\n", stderr);
    return 2;
  }
  const char* exit_file = argv[1];
  const char* arg_file = argv[2][0] ? argv[2] : nullptr;
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  // Nothing of the launcher but the three standard streams reaches the game; the report pipe stays ours.
  ::syscall(SYS_close_range, kReportFd + 1, ~0U, 0);
  ::fcntl(kReportFd, F_SETFD, FD_CLOEXEC);

  int watch = -1;
  if (arg_file) {
    watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0 && ::inotify_add_watch(watch, arg_file, IN_CLOSE_NOWRITE) < 0) {
      ::close(watch);
      watch = -1;
    }
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int rc = ::posix_spawn(&child, argv[3], nullptr, &attr, argv + 3, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (arg_file) ::unlink(arg_file);
    report("failed " + std::to_string(rc));
    return 127;
  }
  // The child cannot be reaped before the keeper waits for it, so its start identity is read safely.
  unsigned long long created = 0;
  if (auto st = qv::launch::read_proc_stat(child)) created = qv::launch::start_identity(st->start_time);
  report("started " + std::to_string(child) + " " + std::to_string(created));

  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
  }

  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  while (watch >= 0 && pidfd >= 0) {
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {watch, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[0].revents & POLLIN)) break;
    if (fds[1].revents & POLLIN) {
      ::unlink(arg_file);
      arg_file = nullptr;
      ::close(watch);
      watch = -1;
    }
  }
  if (pidfd >= 0) ::close(pidfd);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (arg_file) ::unlink(arg_file);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
  write_exit_file(exit_file, child, created, code);
  report("exit " + std::to_string(code));
  return code >= 0 ? code : 128 - code;
}
