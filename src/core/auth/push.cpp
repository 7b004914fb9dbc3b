/*
 * Runs the push channel. ws_reconnect_loop races each connection attempt against the stop signal
 * plus a grace timer, then backs off before reconnecting. identity_sync_loop emits the identity
 * event on a fixed period. Received text frames are matched to events by substring, and events
 * reach the application only while an app handle exists.
 */
#include "core/auth/push.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>

namespace qv {
namespace {

// Ends a while after the stop: an open connection ends itself on the stop, after its close handshake,
// which goes over the network in real time whatever the clock of the services.
async::Task<ConnectionEnd> stopped(async::StopSignal* stop) {
  co_await stop->wait();
  const auto executor = co_await boost::asio::this_coro::executor;
  // Uses a real steady_timer rather than the services clock, waiting kCloseLimit plus 250 ms, 1.25
  // s in all, after the stop.
  boost::asio::steady_timer grace(executor, kCloseLimit + std::chrono::milliseconds(250));
  // as_tuple turns a cancelled or failed wait into a returned error code instead of an exception.
  auto [ignored] = co_await grace.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  (void)ignored;
  co_return ConnectionEnd::Stopped;
}

}  // namespace

std::optional<std::string> push_channel_address(std::string_view base) {
  if (base.empty()) return std::nullopt;
  std::string address;
  if (base.starts_with("https://"))
    address = "wss://" + std::string(base.substr(8));
  else if (base.starts_with("http://"))
    address = "ws://" + std::string(base.substr(7));
  else if (base.starts_with("wss://") || base.starts_with("ws://"))
    address = std::string(base);
  else
    address = "wss://" + std::string(base);
  return address + "/ws/mc-launcher";
}

const char* event_for_text_frame(std::string_view text) {
  // Searches for the quoted name, so only a JSON string matches. Identity is tested first, so a
  // frame naming both events yields identity.
  if (text.find("\"identity:changed\"") != std::string_view::npos) return kEventIdentitySync;
  if (text.find("\"wallet:changed\"") != std::string_view::npos) return kEventWalletSync;
  return nullptr;
}

void emit_push_event(const PushEnv& env, const char* event) {
  AppHandle app = env.app ? env.app() : nullptr;
  // The emit result is discarded; a failed emit does not stop either loop.
  if (app) (void)app->emit(event, "null");
}

async::Task<void> ws_reconnect_loop(PushEnv env, PushConnect connect) {
  auto delay = std::chrono::seconds(1);
  for (;;) {
    if (env.stop->raised()) co_return;
    async::Task<ConnectionEnd> attempt = connect(env);
    async::Task<ConnectionEnd> stop = stopped(env.stop);
    auto r = co_await async::select(std::move(attempt), std::move(stop));
    // select yields a variant of the two task results, and both alternatives hold a ConnectionEnd.
    const ConnectionEnd end = r.index() == 0 ? std::get<0>(r) : std::get<1>(r);
    if (end == ConnectionEnd::Stopped || env.stop->raised()) co_return;
    // Successive failures wait 2, 4, 8, 16, 32, then 60 s and stay at 60. A normal end resets the
    // wait to 1 s.
    delay = end == ConnectionEnd::Normal ? std::chrono::seconds(1)
                                         : std::min(delay * 2, std::chrono::seconds(kMaxReconnectDelay));
    async::Task<bool> wait = env.services.clock->sleep_for(delay, env.stop);
    const bool waited = co_await std::move(wait);
    // A false result from sleep_for ends the loop, as does a stop raised during the wait.
    if (!waited || env.stop->raised()) co_return;
  }
}

async::Task<void> identity_sync_loop(PushEnv env) {
  for (;;) {
    async::Task<bool> wait = env.services.clock->sleep_for(kIdentitySyncPeriod, env.stop);
    const bool waited = co_await std::move(wait);
    if (!waited || env.stop->raised()) co_return;
    emit_push_event(env, kEventIdentitySync);
  }
}

}  // namespace qv
