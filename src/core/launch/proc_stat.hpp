// The start identity of a Linux process: field 22 of /proc/<pid>/stat (clock ticks since boot). It is an
// opaque number that stays the same for the life of the process and differs for a later process that
// reuses the id; it is never turned into a wall-clock time. Shared by the launcher and the game keeper.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace qv::launch {

struct ProcStat {
  char state = 0;                // field 3: "R", "S", "Z", ...
  std::int64_t ppid = 0;         // field 4
  std::uint64_t start_time = 0;  // field 22
};

// Reads /proc/<pid>/stat with plain system calls only (the keeper links nothing else). The command name
// (field 2) may hold spaces and parentheses, so the fields are counted after the last ")".
inline std::optional<ProcStat> read_proc_stat(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view s(buf, static_cast<std::size_t>(n));
  const std::size_t close = s.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  s.remove_prefix(close + 1);
  ProcStat out;
  int field = 2;
  while (!s.empty()) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s.empty()) break;
    std::size_t end = s.find(' ');
    std::string_view tok = s.substr(0, end);
    ++field;
    if (field == 3) {
      out.state = tok.empty() ? 0 : tok.front();
    } else if (field == 4 || field == 22) {
      std::uint64_t v = 0;
      bool neg = false;
      std::size_t i = 0;
      if (!tok.empty() && tok.front() == '-') neg = true, i = 1;
      for (; i < tok.size(); ++i) {
        if (tok[i] < '0' || tok[i] > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(tok[i] - '0');
      }
      if (field == 4) out.ppid = neg ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
      if (field == 22) {
        out.start_time = v;
        return out;
      }
    }
    if (end == std::string_view::npos) break;
    s.remove_prefix(end);
  }
  return std::nullopt;
}

// The record keeps 0 for "unknown", so a start time of 0 (a process started in the boot's first tick)
// is stored as 1; the number stays opaque.
inline std::uint64_t start_identity(std::uint64_t start_time) { return start_time == 0 ? 1 : start_time; }

}  // namespace qv::launch
