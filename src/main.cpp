// Process entry: keeps the command line for the shell, chooses the web renderer while the process has one
// thread, and hands over to the application entry.
#include <cstdio>
#include <cstdlib>

#include "lib.hpp"
#include "qv_build_mark.hpp"
#include "shell/shell.hpp"

// The profile and update key this program was built with, for scripts/package to read.
[[gnu::used, gnu::retain]] static constexpr char kBuildMark[] = QV_BUILD_MARK;

int main(int argc, char** argv) {
  qv::shell::set_process_arguments(argc, argv);
  qv::shell::choose_web_renderer();
  qv::run();
  // The end of the event loop waited for the writes in flight (keyring entries, records), but the worker
  // threads are never joined: a transfer or a file check may still be running. The libraries' exit handlers
  // would tear OpenSSL and the rest down under it (and crash it), so the process ends here without them.
  std::fflush(nullptr);
  std::_Exit(0);
}
