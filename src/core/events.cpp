/*
 * Builds the JSON payloads of the state, progress and log events and sends them through the app
 * handle. Every emit function does nothing when the handle is empty. Progress reports first pass a
 * throttle that drops counted reports whose whole percentage has not changed, so a long file list
 * sends at most about one report per percent.
 */
#include "core/events.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qv {
namespace {
// Compact output with UTF-8 kept as is and invalid bytes replaced, so a malformed detail or log
// line cannot make dumping throw.
std::string dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

// Idle, and any value outside the listed enumerators, falls through to "idle".
const char* state_text(LauncherState s) {
  switch (s) {
    case LauncherState::Checking:
      return "checking";
    case LauncherState::Downloading:
      return "downloading";
    case LauncherState::Ready:
      return "ready";
    case LauncherState::Running:
      return "running";
    case LauncherState::Error:
      return "error";
    case LauncherState::Idle:
      break;
  }
  return "idle";
}

const char* step_text(ProgressStep s) {
  switch (s) {
    case ProgressStep::Game:
      return "game";
    case ProgressStep::Java:
      return "java";
    case ProgressStep::Content:
      break;
  }
  return "content";
}

std::string state_payload(LauncherState state, const std::optional<std::string>& detail) {
  nlohmann::ordered_json j;
  // ordered_json keeps insertion order, so "detail" always precedes "state"; an absent detail is
  // sent as JSON null.
  j["detail"] = detail ? nlohmann::ordered_json(*detail) : nlohmann::ordered_json(nullptr);
  j["state"] = state_text(state);
  return dump(j);
}

std::string progress_payload(const std::string& profile, ProgressStep step, const ProgressCount& count,
                             const std::string& label) {
  nlohmann::ordered_json j;
  j["profile"] = profile;
  j["step"] = step_text(step);
  if (std::holds_alternative<ProgressCount::Indeterminate>(count.v)) {
    j["fraction"] = 0.0;
    j["done"] = 0;
    j["total"] = nullptr;
  } else if (auto* c = std::get_if<ProgressCount::Counted>(&count.v)) {
    // A total of 0 counts as complete (1.0) and done beyond total is clamped; for example, 3 of 4
    // gives 0.75 and 5 of 4 gives 1.0.
    j["fraction"] = c->total == 0 ? 1.0 : std::min(1.0, static_cast<double>(c->done) / static_cast<double>(c->total));
    j["done"] = c->done;
    j["total"] = c->total;
  } else {
    // Finished reports full progress with no counts.
    j["fraction"] = 1.0;
    j["done"] = nullptr;
    j["total"] = nullptr;
  }
  j["label"] = label;
  return dump(j);
}

std::string log_payload(std::string_view level, std::string_view line) {
  nlohmann::ordered_json j;
  j["level"] = std::string(level);
  j["line"] = std::string(line);
  return dump(j);
}

// Lets a counted report through only when its whole percentage differs from that of one item
// earlier: with total 1000, done 10 gives 1 against 0 and passes, while done 11 gives 1 against 1
// and is dropped.
bool progress_passes(const ProgressCount& count) {
  auto* c = std::get_if<ProgressCount::Counted>(&count.v);
  // Indeterminate, Finished, the first item and the last all pass; the done >= total test also
  // means a total of 0 never reaches the division.
  if (!c || c->done == 0 || c->done >= c->total) return true;
  std::uint64_t done = c->done, total = c->total;
  return done * 100 / total != (done - 1) * 100 / total;
}

void emit_state(const AppHandle& app, LauncherState state, std::optional<std::string> detail) {
  if (app) app->emit(kEventStateChanged, state_payload(state, detail));
}

void report_progress(const AppHandle& app, const std::string& profile, ProgressStep step, const ProgressCount& count,
                     std::string label) {
  if (!progress_passes(count)) return;
  (void)emit_progress(app, progress_payload(profile, step, count, label));
}

// With no app handle this returns true; otherwise it returns the negation of emit's result.
bool emit_progress(const AppHandle& app, std::string payload) {
  if (!app) return true;
  return !app->emit(kEventProgress, std::move(payload));
}

void emit_log(const AppHandle& app, std::string_view level, std::string_view line) {
  if (app) app->emit(kEventLog, log_payload(level, line));
}

}  // namespace qv
