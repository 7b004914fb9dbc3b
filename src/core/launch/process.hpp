// The process layer of the game on Linux: processes opened by id through a pidfd (not inheritable), their
// start identity, a zero-wait liveness check, waits registered in the event loop, and the start of the game
// through the game keeper (see keeper_main.cpp), which stays the game's parent and records its exit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv::launch {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// An open process: its pidfd pins the identity, so a start identity read while it reports the process
// alive belongs to that very process.
struct ProcessHandle {
  std::uint32_t pid = 0;
  UniqueFd fd;
};

// None for pid 0, a pid that does not exist, or a system without pidfds.
std::optional<ProcessHandle> open_process(std::uint32_t pid);
// The start identity (see proc_stat.hpp); none when it cannot be read.
std::optional<std::uint64_t> process_start_identity(std::uint32_t pid);
// True while the process has not exited (a wait with a zero time-out).
bool process_running(const ProcessHandle& process);
// Waits in the event loop until the process has exited; false when `stop` ended the wait first.
async::Task<bool> wait_process_exit(const ProcessHandle& process, async::StopSignal* stop);

// How a wait hears that a process may have ended: one armed watch of its pidfd at a time. A report is
// a hint only: the event loop may report a descriptor that is not readable (an event fetched for a
// descriptor closed meanwhile, delivered to the one that took over its place), and it never reports a
// change that happened before the watch was armed.
class ReadinessWatch {
 public:
  virtual ~ReadinessWatch() = default;
  // Arms one watch; `fired` is raised when it reports.
  virtual void arm(std::shared_ptr<async::StopSignal> fired) = 0;
};
// The wait with the watch given (tests give their own): the process's state is asked after each arming,
// and only its answer ends the wait.
async::Task<bool> wait_process_exit(const ProcessHandle& process, async::StopSignal* stop, ReadinessWatch& watch);

// The running launcher: its executable's full path and its process id.
qv::expected<std::pair<std::string, std::uint32_t>, std::string> current_process_info();

// A system error as the launcher quotes it: "<description> (os error <n>)".
std::string system_error_text(int err);

struct GameSpawn {
  std::filesystem::path keeper;
  std::filesystem::path java;
  // Given to Java as its arguments, unless an argument file is used.
  std::vector<std::string> args;
  // When set, Java gets only "@<file>" (the file is already written) and the keeper removes the file once read.
  std::optional<std::filesystem::path> argument_file;
  std::filesystem::path working_dir;
  // Where the keeper records the exit: {pid, created, exitCode}.
  std::filesystem::path exit_file;
};

struct StartedGame {
  std::uint32_t pid = 0;      // the game's (Java's) process id
  std::uint64_t created = 0;  // its start identity; 0 when unknown
  pid_t keeper_pid = 0;
  UniqueFd out, err;           // the game's standard output and error
  UniqueFd report;             // the keeper's report pipe
  std::string report_pending;  // bytes read past the first report line
};

// Starts the keeper (new session, close-on-exec everywhere, output piped) and waits until it has started
// Java. The error is the system's text, never the arguments.
qv::expected<StartedGame, std::string> start_game(const GameSpawn& spawn);

// Waits in the event loop for the keeper's final report and reaps the keeper. The game's exit code
// (minus the signal number for a game ended by a signal), or the reason the wait failed.
async::Task<qv::expected<int, std::string>> wait_game_exit(StartedGame& game);

// The keeper's exit record.
struct GameExitRecord {
  std::uint32_t pid = 0;
  std::uint64_t created = 0;
  std::int32_t exit_code = 0;
};
// The record of that file when it names this game; none otherwise.
std::optional<GameExitRecord> read_game_exit(const std::filesystem::path& exit_file, std::uint32_t pid,
                                             std::uint64_t created);
// The keeper of a running game: its parent, when the parent is a keeper program.
std::optional<ProcessHandle> open_keeper_of(std::uint32_t game_pid);

// The name of the keeper program, next to the launcher's executable.
inline constexpr const char* kKeeperProgram = "quorvane-game-keeper";

}  // namespace qv::launch
