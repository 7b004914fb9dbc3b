// What the launcher does about its own installed versions as it starts and runs: the way back from a new
// version that died before its page got an answer, the removal of what interrupted installs left, the
// confirmation that this version starts well, and the program a restart starts. The program's entry hands
// in what it knows of the running process (its file, arguments, the environment a next program gets, how
// to replace the process), so none of this needs the desktop shell.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::update {

// The running program, as the process entry knows it.
struct RunningProgram {
  std::filesystem::path exe;             // its file (canonical); empty when it cannot be read
  std::vector<std::string> args;         // its command line
  // The environment a next program of ours gets ("NAME=value" entries), read only when one is started.
  std::function<std::vector<std::string>()> environment;
  // Replaces this process with another program, as ::execve does: returns only when that failed.
  std::function<int(const char* path, char* const argv[], char* const envp[])> exec;
  std::function<void(const std::string& line)> diag;
};

class StartPolicy {
 public:
  // `app_dir`: the folder of the installed versions; none when the application data folder is unknown,
  // and then every step does nothing.
  StartPolicy(std::optional<std::filesystem::path> app_dir, RunningProgram program);

  // At every start, before the window: a new version that died before its page got an answer is not
  // started again (see recover_failed_start). When `current` went back to the last good version and this
  // program lies in another version folder, that version's program runs in this process's place with the
  // same arguments; this returns only when it does not (or cannot). Otherwise, when this program is an
  // unconfirmed `current`'s own and no live process holds its trial, this start is its trial (see
  // record_own_trial), on disk before this returns.
  void at_start();
  // Once this instance owns the window (a second start hands over before): removes, on the pool for
  // blocking work, what interrupted installs left.
  void at_setup();
  // When the event loop has ended and the process goes on to end: a start that handed over to the running
  // instance (it never owned the window) withdraws the trial it holds; its page was never tried.
  void at_end() const;
  // Every answer to the page passes through here. The first one confirms this start: it and every answer
  // after it are delivered only once `last-good` names this version on disk, so a start never counts as
  // good while its record could still be lost. A confirmation that fails is logged and the answers go out.
  void answered(std::function<void()> deliver);
  // The program a restart starts in place of `exe` (see restart_program); when it is a version that has not
  // started well yet, the restart is recorded as its trial first.
  std::filesystem::path next_program(const std::filesystem::path& exe, bool installed) const;

  struct Confirmation;

 private:
  std::optional<std::filesystem::path> app_dir_;
  RunningProgram program_;
  std::shared_ptr<Confirmation> confirmation_;
  bool owned_window_ = false;
};

}  // namespace qv::update
