// Process entry: keeps the command line for the shell and hands over to the application entry.
#include "lib.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
  qv::shell::set_process_arguments(argc, argv);
  qv::run();
  return 0;
}
