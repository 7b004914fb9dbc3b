// One connection of the push channel: WebSocket over TLS (Boost.Beast), certificate and host name
// checked, the launcher token as bearer.
#pragma once

#include "core/auth/push.hpp"

namespace qv {

// Connects (connect, TLS and handshake within 15 s), subscribes to "identity" and "wallet", sends
// `launcher://wallet-sync`, then turns text frames into events and pings every 30 s until the server
// closes, the connection breaks, or the stop signal (then a close frame is sent). A connection closed by
// the server within 30 s of opening counts as a failure.
async::Task<ConnectionEnd> run_ws_client(PushEnv env);

// Whether the bearer may travel over plain ws:// to this host: "localhost", or an address literal in
// 127.0.0.0/8 or ::1.
bool plain_ws_allowed(std::string_view host);

}  // namespace qv
