// The push channel's two background tasks: the reconnect loop around one WebSocket connection to the
// community backend, and the 300 s identity timer. Their only output is two events without payload.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv {

inline constexpr const char* kEventIdentitySync = "launcher://identity-sync";
inline constexpr const char* kEventWalletSync = "launcher://wallet-sync";
inline constexpr std::chrono::seconds kIdentitySyncPeriod{300};
inline constexpr std::chrono::seconds kMaxReconnectDelay{60};
// How long an open connection has, once the stop is raised, for its close handshake.
inline constexpr std::chrono::seconds kCloseLimit{1};

struct PushEnv {
  Services services;
  // Raised when the application is asked to exit; ends both tasks.
  async::StopSignal* stop = nullptr;
  // The handle the events go through; events are dropped while there is none.
  std::function<AppHandle()> app;
};

// How one connection ended: normally (closed by the server, end of stream), by a failure, or by the stop.
enum class ConnectionEnd { Normal, Failure, Stopped };
using PushConnect = std::function<async::Task<ConnectionEnd>(PushEnv)>;

// The push channel's address for an API base: https→wss, http→ws, ws(s) kept, anything else behind
// "wss://", then "/ws/mc-launcher"; none for an empty base.
std::optional<std::string> push_channel_address(std::string_view api_base);
// The event a received text frame asks for (identity before wallet), or none.
const char* event_for_text_frame(std::string_view text);
void emit_push_event(const PushEnv& env, const char* event);

// Connects, waits for the end, then waits the back-off delay (1 s after a normal end; doubled after a
// failure, at most 60 s), until the stop signal. A connection the stop finds open is given the close
// limit (and a little more) to send its close frame before it is abandoned.
async::Task<void> ws_reconnect_loop(PushEnv env, PushConnect connect);
// Every 300 s `launcher://identity-sync`, until the stop signal.
async::Task<void> identity_sync_loop(PushEnv env);

}  // namespace qv
