// Process entry: keeps the command line for the shell, chooses the web renderer while the process has one
// thread, and hands over to the application entry.
#include "lib.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
  qv::shell::set_process_arguments(argc, argv);
  qv::shell::choose_web_renderer();
  qv::run();
  return 0;
}
