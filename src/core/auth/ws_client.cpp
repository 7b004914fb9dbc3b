/*
 * Runs one attempt of the push channel and reports how it ended as a ConnectionEnd. connection
 * parses the channel URL, checks the token and the scheme, resolves the host and connects, over
 * plain TCP or over TLS with the peer certificate and host name checked. It then hands the stream
 * to talk, which does the WebSocket handshake with the bearer, subscribes, and races the frame
 * reader against the ping writer. run_ws_client runs the whole attempt on one strand.
 */
#include "core/auth/ws_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/http_limits.hpp"
namespace qv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

// Set on the TCP layer before connect, this deadline also covers the TLS and WebSocket handshakes
// until talk clears it with expires_never.
constexpr auto kConnectLimit = std::chrono::seconds(15);
constexpr auto kPingEvery = std::chrono::seconds(30);
constexpr auto kStableConnection = std::chrono::seconds(30);
// Errors come back as the first tuple element instead of being thrown, so each step checks its
// error code itself.
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

struct Address {
  bool tls = true;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<Address> split_address(const std::string& url) {
  Address a;
  std::string_view rest(url);
  if (rest.starts_with("wss://")) {
    rest.remove_prefix(6);
  } else if (rest.starts_with("ws://")) {
    a.tls = false;
    rest.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.empty() || authority.find('@') != std::string_view::npos || authority.front() == '[')
    return std::nullopt;
  const auto colon = authority.rfind(':');
  a.host = std::string(authority.substr(0, colon));
  a.port = colon == std::string_view::npos ? (a.tls ? "443" : "80") : std::string(authority.substr(colon + 1));
  if (a.host.empty() || a.port.empty() || a.port.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // Lowercasing gives the localhost checks, SNI and the certificate name check one form of the
  // name.
  for (char& c : a.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a;
}

// *.localhost is the loopback address (as libcurl treats it); the system resolver may not know it.
bool is_localhost_name(const std::string& host) { return host == "localhost" || host.ends_with(".localhost"); }

// Rejects control bytes and DEL so the token cannot break the Authorization header line; bytes
// from 0x80 up pass.
bool valid_header_value(const std::string& v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

template <class Ws>
async::Task<ConnectionEnd> read_frames(Ws& ws, const PushEnv& env) {
  for (;;) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws.async_read(buffer, tuple);
    (void)n;
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
      co_return ConnectionEnd::Normal;
    if (ec) co_return ConnectionEnd::Failure;
    if (!ws.got_text()) continue;
    const std::string text = beast::buffers_to_string(buffer.data());
    if (const char* event = event_for_text_frame(text)) emit_push_event(env, event);
  }
}

// Finishes only once the signal is raised; the bool lets it take part in the || race.
async::Task<bool> stop_requested(async::StopSignal* stop) {
  co_await stop->wait();
  co_return true;
}

// True when the timer expired, false when it was cancelled or failed.
async::Task<bool> tick(asio::steady_timer& timer) {
  auto [ec] = co_await timer.async_wait(tuple);
  co_return !ec;
}

// The writing side: a ping every 30 s (the first 30 s after the subscribe frames) until the stop, then
// a close frame without status. Being one task, a ping and the close never overlap.
template <class Ws>
async::Task<ConnectionEnd> pings_until_stop(Ws& ws, async::StopSignal* stop) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Deadlines advance from one anchor, so pings keep a fixed 30 s schedule instead of drifting by
  // the time each ping write takes.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    next += kPingEvery;
    timer.expires_at(next);
    // Fresh tasks each round, since the race consumes them and cancels the loser.
    async::Task<bool> stopped = stop_requested(stop);
    async::Task<bool> ticked = tick(timer);
    auto either = std::move(stopped) || std::move(ticked);
    auto r = co_await std::move(either);
    // Checking raised() as well makes a tick that won while the stop was already raised close
    // instead of pinging.
    if (r.index() == 0 || stop->raised()) {
      // A server that stopped answering must not hold the exit: the close handshake gets 1 s.
      ws.set_option(websocket::stream_base::timeout{kCloseLimit, websocket::stream_base::none(), false});
      const websocket::close_reason no_reason;
      auto [ignored] = co_await ws.async_close(no_reason, tuple);
      (void)ignored;
      co_return ConnectionEnd::Stopped;
    }
    const websocket::ping_data empty;
    auto [sent] = co_await ws.async_ping(empty, tuple);
    // A ping that cannot be written ends the connection as a failure.
    if (sent) co_return ConnectionEnd::Failure;
  }
}

template <class Ws>
async::Task<ConnectionEnd> talk(Ws& ws, PushEnv env, const Address& address, std::string token) {
  // The lambda holds its own copy of the token. It drops Beast's User-Agent and sets the bearer on
  // the upgrade request.
  ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& req) {
    req.erase(beast::http::field::user_agent);
    req.set(beast::http::field::authorization, "Bearer " + token);
  }));
  // Default ports are left out of the Host header: "h" for wss on 443, "h:8443" otherwise.
  const std::string host_header =
      address.host +
      ((address.tls && address.port == "443") || (!address.tls && address.port == "80") ? "" : ":" + address.port);
  auto [handshake] = co_await ws.async_handshake(host_header, address.target, tuple);
  if (handshake) co_return ConnectionEnd::Failure;
  // Clears the connect deadline and turns off idle timeouts and Beast's own pings; liveness comes
  // from the manual pings failing.
  beast::get_lowest_layer(ws).expires_never();
  ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
  // A message past the answer limit ends the connection (a failure, so it reconnects after its wait).
  ws.read_message_max(http::kMaxAnswerBytes);

  for (const char* topic : {"identity", "wallet"}) {
    // Each frame reads like {"topic":"identity","type":"subscribe"}, sent as a text message.
    const std::string frame = std::string(R"({"topic":")") + topic + R"(","type":"subscribe"})";
    ws.text(true);
    auto [ec, n] = co_await ws.async_write(asio::buffer(frame), tuple);
    (void)n;
    if (ec) co_return ConnectionEnd::Failure;
  }
  // Sent only after both subscriptions are written.
  emit_push_event(env, kEventWalletSync);
  // Read from the services clock, which is also used for the stability check below.
  const auto opened = env.services.clock->steady_now();

  // Named locals: GCC 12 frees temporaries of a co_await expression too early.
  if (env.stop->raised()) co_return ConnectionEnd::Stopped;
  async::Task<ConnectionEnd> reads = read_frames(ws, env);
  async::Task<ConnectionEnd> writes = pings_until_stop(ws, env.stop);
  // Whichever task finishes first decides the end; the other is cancelled. Both use the same
  // stream, on the one strand.
  auto both = std::move(reads) || std::move(writes);
  auto r = co_await std::move(both);
  // Either side of the variant holds a ConnectionEnd, so the visit just takes whichever finished.
  const ConnectionEnd end = std::visit([](ConnectionEnd e) { return e; }, r);
  // Only a connection that stayed open a while resets the back-off: a server that accepts and closes at
  // once must not make the launcher reconnect every second.
  if (end == ConnectionEnd::Normal && env.services.clock->steady_now() - opened < kStableConnection)
    co_return ConnectionEnd::Failure;
  co_return end;
}

// Every failed check or step returns Failure with no detail, so the caller cannot tell them apart.
async::Task<ConnectionEnd> connection(PushEnv env) {
  auto url = push_channel_address(env.services.endpoints.api_base);
  if (!url) co_return ConnectionEnd::Failure;
  auto address = split_address(*url);
  if (!address) co_return ConnectionEnd::Failure;
  auto token = env.services.credentials->get(TokenKind::Launcher);
  // Fails when the store read fails, there is no token, or the token has control bytes.
  if (!token || !*token || !valid_header_value(**token)) co_return ConnectionEnd::Failure;
  // The bearer travels in the clear only to this machine.
  if (!address->tls && !plain_ws_allowed(address->host)) co_return ConnectionEnd::Failure;

  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  const std::string resolve_host = is_localhost_name(address->host) ? std::string("127.0.0.1") : address->host;
  auto [resolved, endpoints] = co_await resolver.async_resolve(resolve_host, address->port, tuple);
  if (resolved) co_return ConnectionEnd::Failure;

  if (!address->tls) {
    websocket::stream<beast::tcp_stream> ws(ex);
    beast::get_lowest_layer(ws).expires_after(kConnectLimit);
    auto [connected, ep] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, tuple);
    (void)ep;
    if (connected) co_return ConnectionEnd::Failure;
    async::Task<ConnectionEnd> session = talk(ws, env, *address, std::move(**token));
    const ConnectionEnd end = co_await std::move(session);
    co_return end;
  }

  // The peer certificate is always verified, against the configured CA file or else the system
  // defaults; a failure to load either ends the attempt.
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_verify_mode(asio::ssl::verify_peer);
  boost::system::error_code ca;
  if (env.services.endpoints.ca_file.empty())
    ctx.set_default_verify_paths(ca);
  else
    ctx.load_verify_file(env.services.endpoints.ca_file, ca);
  if (ca) co_return ConnectionEnd::Failure;
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(ex, ctx);
  beast::get_lowest_layer(ws).expires_after(kConnectLimit);
  auto [connected, ep] = co_await beast::get_lowest_layer(ws).async_connect(endpoints, tuple);
  (void)ep;
  if (connected) co_return ConnectionEnd::Failure;
  // SNI is set before the handshake, and host_name_verification checks the certificate against the
  // same lowercased host.
  if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), address->host.c_str()))
    co_return ConnectionEnd::Failure;
  ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(address->host));
  auto [tls] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, tuple);
  if (tls) co_return ConnectionEnd::Failure;
  async::Task<ConnectionEnd> session = talk(ws, env, *address, std::move(**token));
  const ConnectionEnd end = co_await std::move(session);
  co_return end;
}

}  // namespace

// Only exactly "localhost" or a loopback address literal passes; "*.localhost" names, though
// resolved to loopback by connection, do not.
bool plain_ws_allowed(std::string_view host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const auto ip = asio::ip::make_address(host, ec);  // a literal only: a name never counts
  return !ec && ip.is_loopback();
}

// A new strand on the shared runtime's executor; connection is spawned onto it and awaited until
// it ends.
async::Task<ConnectionEnd> run_ws_client(PushEnv env) {
  // One strand: the reads, the pings and the close never run at the same time.
  auto strand = asio::make_strand(async::Runtime::shared().executor());
  async::Task<ConnectionEnd> attempt = connection(std::move(env));
  ConnectionEnd end = co_await asio::co_spawn(strand, std::move(attempt), asio::use_awaitable);
  co_return end;
}

}  // namespace qv
