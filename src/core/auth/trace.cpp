/*
 * Produces the sign-in trace events. A StepTimer times one step from its construction to ok() or
 * failed(), then emits a single kEventTrace JSON payload through its sink. A failure is reduced to
 * a short error code by keyword search over the error message. Trace ids combine wall-clock
 * milliseconds with a process-wide counter.
 */
#include "core/auth/trace.hpp"

#include <atomic>
#include <nlohmann/json.hpp>

namespace qv {
namespace {

// Process-wide and atomic, so concurrent new_trace_id calls never share a sequence number.
std::atomic<std::uint64_t> g_trace_sequence{0};

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first run of exactly three digits whose value is a status from 100 to 599.
std::optional<int> first_status(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_digit(text[j])) ++j;
    // A digit run of any other length is skipped whole. In "code 4041 then 503" the result is 503,
    // and "099" is skipped as out of range.
    if (j - i == 3) {
      int v = (text[i] - '0') * 100 + (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      if (v >= 100 && v <= 599) return v;
    }
    i = j;
  }
  return std::nullopt;
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

const char* trace_step_name(TraceStep step) {
  switch (step) {
    case TraceStep::MsDeviceCode:
      return "ms_device_code";
    case TraceStep::MsToken:
      return "ms_token";
    case TraceStep::McLogin:
      return "mc_login";
    case TraceStep::McProfile:
      return "mc_profile";
    case TraceStep::Whitelist:
      return "whitelist";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

// A time before the epoch is clamped to 0. For example, 12345 ms with sequence 7 gives "12345-7";
// the counter keeps ids distinct within one millisecond.
std::string new_trace_id(std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::uint64_t seq = g_trace_sequence.fetch_add(1);
  return std::to_string(ms < 0 ? 0 : ms) + "-" + std::to_string(seq);
}

std::string classify_error_code(const LauncherError& error) {
  // Every needle is ASCII, and lower-casing other letters never makes or breaks an ASCII match.
  const std::string text = ascii_lower(error.message());
  // The checks run in order, so "timeout after 504" gives network_timeout and "connection reset
  // 503" gives network_error, never an http_ code.
  if (contains(text, "timeout") || contains(text, "timed out")) return "network_timeout";
  if (contains(text, "connection") || contains(text, "dns") || contains(text, "resolve")) return "network_error";
  if (auto status = first_status(text)) return "http_" + std::to_string(*status);
  if (contains(text, "parse") || contains(text, "invalid json") || contains(text, "malformed")) return "parse_error";
  static constexpr const char* kinds[] = {"auth_error",    "sync_error", "launch_error", "not_implemented",
                                          "price_changed", "rejected",   "other"};
  // Indexed by the error's alternative index, which must line up with these seven names.
  return kinds[error.index()];
}

std::string trace_payload(const AuthTrace& t) {
  nlohmann::ordered_json j;
  j["traceId"] = t.trace_id;
  j["step"] = trace_step_name(t.step);
  j["elapsedMs"] = t.elapsed_ms;
  j["ok"] = t.ok;
  // errorCode is left out entirely on success rather than written as null.
  if (t.error_code) j["errorCode"] = *t.error_code;
  return j.dump();
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  // A time that has gone backwards, or no elapsed time, gives 0 rather than wrapping around in the
  // unsigned result.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

StepTimer::StepTimer(const TraceSink& sink, std::shared_ptr<async::Clock> clock, std::string trace_id, TraceStep step)
    : sink_(sink),
      clock_(std::move(clock)),
      trace_id_(std::move(trace_id)),
      step_(step),
      start_(clock_->steady_now()) {}

void StepTimer::ok() { emit(true, std::nullopt); }
void StepTimer::failed(const LauncherError& error) { emit(false, classify_error_code(error)); }

// The event is dropped when there is no sink or the sink returns no app handle; the emit result is
// ignored.
void StepTimer::emit(bool ok, std::optional<std::string> code) {
  AuthTrace t{trace_id_, step_, elapsed_ms(start_, clock_->steady_now()), ok, std::move(code)};
  AppHandle app = sink_ ? sink_() : nullptr;
  if (!app) return;
  (void)app->emit(kEventTrace, trace_payload(t));
}

}  // namespace qv
