// Sign-in traces: each outward step of a sign-in reports how long it took and whether it worked, under
// one trace id per command call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv {

enum class TraceStep { MsDeviceCode, MsToken, McLogin, McProfile, Whitelist };
const char* trace_step_name(TraceStep step);

inline constexpr const char* kEventTrace = "launcher://trace";

struct AuthTrace {
  std::string trace_id;
  TraceStep step;
  std::uint64_t elapsed_ms;
  bool ok;
  std::optional<std::string> error_code;
};

// "{milliseconds since the epoch}-{process-wide sequence number}".
std::string new_trace_id(std::chrono::system_clock::time_point now);
// A short code for a failure, from its display text and otherwise its kind.
std::string classify_error_code(const LauncherError& error);
// The event payload, keys in order.
std::string trace_payload(const AuthTrace& trace);
// Whole milliseconds between two instants of the monotonic clock.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);

// Where traces go: the application handle once the setup hook has recorded it; traces are dropped while
// there is none. Sending never fails the sender.
using TraceSink = std::function<AppHandle()>;

// Times one step and emits its trace when it has ended.
class StepTimer {
 public:
  StepTimer(const TraceSink& sink, std::shared_ptr<async::Clock> clock, std::string trace_id, TraceStep step);
  void ok();
  void failed(const LauncherError& error);
  template <class T>
  void report(const Result<T>& r) {
    if (r)
      ok();
    else
      failed(r.error());
  }

 private:
  void emit(bool ok, std::optional<std::string> code);
  TraceSink sink_;
  std::shared_ptr<async::Clock> clock_;
  std::string trace_id_;
  TraceStep step_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qv
