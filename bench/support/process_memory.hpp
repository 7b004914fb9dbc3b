// What the benchmarks measure about their own process, and a file server in a process of its own so that
// only the client's memory is measured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/http.hpp"
#include "support/fake_server.hpp"

extern char** environ;

namespace qv::bench {

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:"), or -1.
inline long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::atol(line.c_str() + std::char_traits<char>::length(key));
  }
  return -1;
}
// Peak resident memory of this process in KiB, its present value, and the reset of the peak ("5" in
// clear_refs, Linux).
inline long peak_kib() { return status_kib("VmHWM:"); }
inline long rss_kib() { return status_kib("VmRSS:"); }
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Served {
  pid_t pid = -1;
  int port = 0;
  Served() = default;
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  ~Served() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// python3's file server for `dir` on a free loopback port; false when it does not start.
inline bool serve_folder(Served& s, const std::filesystem::path& dir) {
  s.port = test::closed_port();
  const std::string port = std::to_string(s.port), folder = dir.string();
  const char* argv[] = {"python3",   "-m",          "http.server",  port.c_str(), "--bind",
                        "127.0.0.1", "--directory", folder.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&s.pid, "python3", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return false;
  for (int i = 0; i < 200; ++i) {
    auto probe =
        http::Client(http::ClientOptions{"bench"}).perform(http::Request::get("http://127.0.0.1:" + port + "/"));
    if (probe) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace qv::bench
