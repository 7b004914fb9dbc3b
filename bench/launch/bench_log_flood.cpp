// Log flood benchmark: how fast the game's output reaches the event sink, line by line. A writer thread
// pushes N lines (a game's log format, CRLF and plain ends mixed) through a pipe; the pump reads it as it
// reads a real game's output and hands each line to an application handle that builds the event's JSON
// payload and counts it. The reference, timed in the same run on the same bytes, is a bare read loop
// that only finds the line ends. Figures: lines per second through the pump, and the time ratio to the
// reference (the pump does the decoding and the payload on top).
// Usage: bench_log_flood [--lines N] [--reps N]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/launch/game_run.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class CountingApp : public qv::App {
 public:
  std::atomic<std::size_t> events{0};
  std::atomic<std::size_t> bytes{0};
  bool emit(std::string_view, std::string payload) override {
    ++events;
    bytes += payload.size();
    return true;
  }
  bool focus_window(std::string_view) override { return true; }
  bool open_devtools(std::string_view) override { return true; }
  std::optional<std::string> open_folder(const std::filesystem::path&) override { return std::nullopt; }
};

std::string make_lines(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += "[12:34:56] [Render thread/INFO]: Loaded chunk " + std::to_string(i) + " of the world 한글";
    s += (i % 3 == 0) ? "\r\n" : "\n";
  }
  return s;
}

// Runs `reader` on the read end while a thread writes `data` into the pipe; the reader's time in seconds.
template <class Reader>
double timed(const std::string& data, Reader reader) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fds[1], data.data() + done, std::min<std::size_t>(65536, data.size() - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  const auto t0 = Clock::now();
  reader(fds[0]);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  writer.join();
  return s;
}

std::size_t reference_read(int fd) {
  std::size_t lines = 0;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p))); ++p) ++lines;
  }
  ::close(fd);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t lines = 200000;
  int reps = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);
  }
  const std::string data = make_lines(lines);
  std::vector<double> ours, reference;
  for (int r = 0; r < reps; ++r) {
    auto app = std::make_shared<CountingApp>();
    ours.push_back(timed(data, [&](int fd) { qv::async::block_on(qv::launch::pump_output(app, fd, "info")); }));
    if (app->events != lines) {
      std::fprintf(stderr, "bench_log_flood: %zu of %zu lines arrived\n", app->events.load(), lines);
      return 1;
    }
    reference.push_back(timed(data, [&](int fd) {
      if (reference_read(fd) != lines) std::exit(1);
    }));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double o = ours[ours.size() / 2], ref = reference[reference.size() / 2];
  std::printf("lines: %zu (%.1f MB), medians of %d runs\n", lines, static_cast<double>(data.size()) / 1e6, reps);
  std::printf("pump to event payloads: %.3f s, %.0f lines/s\n", o, static_cast<double>(lines) / o);
  std::printf("bare read + line ends:  %.3f s, %.0f lines/s\n", ref, static_cast<double>(lines) / ref);
  std::printf("ratio pump / bare read: %.2f\n", o / ref);
  return 0;
}
