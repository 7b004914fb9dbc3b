// The three events through which installation and launch report to the interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/app.hpp"

namespace qv {

// Explicit underlying values keep the numbering stable; state_text gives the text sent to the
// interface.
enum class LauncherState : std::uint8_t { Idle = 0, Checking = 1, Downloading = 2, Ready = 3, Running = 4, Error = 5 };
enum class ProgressStep : std::uint8_t { Content = 0, Game = 1, Java = 2 };

// One of three shapes: an unknown amount, done out of total, or complete; progress_payload turns
// each into fraction, done and total.
struct ProgressCount {
  struct Indeterminate {};
  // 32-bit counts; progress_payload widens them to double to compute the fraction.
  struct Counted {
    std::uint32_t done;
    std::uint32_t total;
  };
  struct Finished {};
  std::variant<Indeterminate, Counted, Finished> v;

  // Factory helpers so callers need not spell out the variant alternatives.
  static ProgressCount indeterminate() { return {Indeterminate{}}; }
  static ProgressCount counted(std::uint32_t done, std::uint32_t total) { return {Counted{done, total}}; }
  static ProgressCount finished() { return {Finished{}}; }
};

// The event names passed to app->emit for state, progress and log payloads.
inline constexpr const char* kEventStateChanged = "launcher://state-changed";
inline constexpr const char* kEventProgress = "launcher://progress";
inline constexpr const char* kEventLog = "launcher://log";

const char* state_text(LauncherState s);
const char* step_text(ProgressStep s);

// Payload builders (JSON text), exposed for tests.
std::string state_payload(LauncherState state, const std::optional<std::string>& detail);
std::string progress_payload(const std::string& profile, ProgressStep step, const ProgressCount& count,
                             const std::string& label);
std::string log_payload(std::string_view level, std::string_view line);
// Whether a report passes the throttle.
bool progress_passes(const ProgressCount& count);

// Without a detail, the payload carries null for "detail".
void emit_state(const AppHandle& app, LauncherState state, std::optional<std::string> detail = std::nullopt);
// Reports dropped by progress_passes are never built; a failed send is ignored.
void report_progress(const AppHandle& app, const std::string& profile, ProgressStep step, const ProgressCount& count,
                     std::string label);
// Sends a built progress payload; true when sending failed.
bool emit_progress(const AppHandle& app, std::string payload);
// Sends nothing when the app handle is empty.
void emit_log(const AppHandle& app, std::string_view level, std::string_view line);

}  // namespace qv
