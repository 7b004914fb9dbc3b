// The frame of the fake server programs that the end-to-end tests start: they say "ready <port>" on standard
// output once they listen and run until SIGTERM or SIGINT.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstdio>

namespace qv::test {

class StopSignals {
 public:
  // Blocks SIGTERM and SIGINT; made before any server thread starts, so every thread inherits the mask and
  // the signal is left to wait_after_ready().
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // Says "ready <port>" and returns when SIGTERM or SIGINT arrives.
  void wait_after_ready(int port) {
    std::printf("ready %d\n", port);
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set_, &sig);
  }

 private:
  sigset_t set_;
};

}  // namespace qv::test
