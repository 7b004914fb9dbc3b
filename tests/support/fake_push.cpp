/*
 * Runs a TLS server on its own io_context thread. Each accepted connection gets a serve coroutine
 * that answers plain HTTP requests through the configured handler. On an authorized upgrade to
 * /ws/mc-launcher it becomes a Session whose read_frames loop lasts until the connection ends.
 * Tests act on sessions through send and send_text, which spawn a coroutine on the server thread
 * and wait on a promise. Counters and logs sit in Impl under mu and are read as copies.
 */
#include "support/fake_push.hpp"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <future>
#include <mutex>
#include <thread>

namespace qv::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
// Returns the error code in a tuple instead of throwing, so each await checks its own failure.
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// open records whether closed() has yet to count this session down; silent is set by the Silent
// command.
struct Session {
  explicit Session(beast::ssl_stream<beast::tcp_stream>&& s) : ws(std::move(s)) {}
  Ws ws;
  bool open = true;
  bool silent = false;
};

}  // namespace

// Coroutines hold a raw pointer to this. The destructor stops io and joins the thread first, so
// none of them runs while members are destroyed.
struct FakePush::Impl {
  asio::io_context io;
  asio::ssl::context ctx{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::vector<std::shared_ptr<Session>> sessions;  // touched on the server thread only
  std::thread thread;

  mutable std::mutex mu;
  std::string bearer;
  Handler http;
  int open = 0;
  int upgrades = 0;
  int client_closes = 0;
  std::vector<std::string> authorizations;
  std::vector<std::string> frames;
  std::vector<std::string> pongs;

  ~Impl() {
    io.stop();
    if (thread.joinable()) thread.join();
    sessions.clear();
  }
};

namespace {

// Decrements open at most once per session. After Reset counts a session down, the read loop later
// ending on the dead socket finds open false and returns.
void closed(FakePush::Impl* impl, Session& s) {
  if (!s.open) return;
  s.open = false;
  std::lock_guard lk(impl->mu);
  --impl->open;
}

asio::awaitable<void> read_frames(FakePush::Impl* impl, std::shared_ptr<Session> s) {
  // Control frames never reach async_read, so pongs and client close frames are recorded here,
  // under mu.
  s->ws.control_callback([impl](websocket::frame_type kind, beast::string_view payload) {
    std::lock_guard lk(impl->mu);
    if (kind == websocket::frame_type::pong) impl->pongs.emplace_back(payload);
    if (kind == websocket::frame_type::close) ++impl->client_closes;
  });
  for (;;) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await s->ws.async_read(buffer, tuple);
    (void)n;
    // Tested before ec because Silent cancels the read. Returning here skips closed() and any
    // further read, so the session still counts as open but answers nothing.
    if (s->silent) co_return;  // keeps the connection open, unanswered
    if (ec) break;
    if (!s->ws.got_text()) continue;
    std::lock_guard lk(impl->mu);
    impl->frames.push_back(beast::buffers_to_string(buffer.data()));
  }
  // Any read error, including the end of a close handshake, counts the session as closed.
  closed(impl, *s);
}

asio::awaitable<void> serve(FakePush::Impl* impl, tcp::socket socket) {
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), impl->ctx);
  auto [tls] = co_await stream.async_handshake(asio::ssl::stream_base::server, tuple);
  if (tls) co_return;
  // One buffer serves the whole connection, so bytes read past one request stay for the next.
  beast::flat_buffer buffer;
  for (;;) {
    bhttp::request<bhttp::string_body> req;
    auto [ec, n] = co_await bhttp::async_read(stream, buffer, req, tuple);
    (void)n;
    if (ec) co_return;
    if (websocket::is_upgrade(req)) {
      // Every attempt is logged, refused ones too, and a missing header logs as an empty string.
      // The target must match exactly, so one with a query string is refused.
      const std::string authorization(req[bhttp::field::authorization]);
      bool accepted = false;
      {
        std::lock_guard lk(impl->mu);
        impl->authorizations.push_back(authorization);
        accepted = req.target() == "/ws/mc-launcher" && authorization == "Bearer " + impl->bearer;
      }
      if (!accepted) {
        bhttp::response<bhttp::string_body> res{bhttp::status::unauthorized, req.version()};
        res.body() = "{}";
        res.keep_alive(false);
        res.prepare_payload();
        auto [written, m] = co_await bhttp::async_write(stream, res, tuple);
        (void)written;
        (void)m;
        co_return;
      }
      auto s = std::make_shared<Session>(std::move(stream));
      // Clears any tcp_stream timeout so an idle push connection is not dropped.
      s->ws.next_layer().next_layer().expires_never();
      auto [refused] = co_await s->ws.async_accept(req, tuple);
      if (refused) co_return;
      {
        std::lock_guard lk(impl->mu);
        ++impl->open;
        ++impl->upgrades;
      }
      impl->sessions.push_back(s);
      co_await read_frames(impl, s);
      co_return;
    }
    RecordedRequest r;
    r.method = std::string(req.method_string());
    const std::string target(req.target());
    // "/a?b=1" gives path "/a" and query "b=1"; without '?' the whole target is the path.
    r.path = target.substr(0, target.find('?'));
    if (target.find('?') != std::string::npos) r.query = target.substr(target.find('?') + 1);
    for (const auto& f : req) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    r.body = req.body();
    // The handler is copied under the lock and called outside it. That lets a handler call
    // FakePush members that take mu, such as send, without deadlock.
    Handler handler;
    {
      std::lock_guard lk(impl->mu);
      handler = impl->http;
    }
    const Reply reply = handler ? handler(r) : Reply::json(404, "{}");
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status), req.version()};
    res.set(bhttp::field::content_type, reply.content_type);
    for (const auto& [k, v] : reply.headers) res.set(k, v);
    res.body() = reply.body;
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    auto [written, m] = co_await bhttp::async_write(stream, res, tuple);
    (void)m;
    // Stops on a write error or when the client did not ask for keep-alive; otherwise reads the
    // next request.
    if (written || !req.keep_alive()) co_return;
  }
}

// Each connection runs in its own detached coroutine. The loop ends when accepting fails.
asio::awaitable<void> accept_loop(FakePush::Impl* impl) {
  for (;;) {
    auto [ec, socket] = co_await impl->acceptor.async_accept(tuple);
    if (ec) co_return;
    asio::co_spawn(impl->io, serve(impl, std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> apply(FakePush::Impl* impl, FakePush::Command command, std::shared_ptr<std::promise<void>> done) {
  using C = FakePush::Command;
  // Iterates a copy, because serve can append sessions while this coroutine waits on a write.
  const auto sessions = impl->sessions;
  for (const auto& s : sessions) {
    // Closed and silent sessions are skipped. Errors on one session are ignored so the rest still
    // receive the command.
    if (!s->open || s->silent) continue;
    boost::system::error_code ec;
    switch (command) {
      case C::Identity:
      case C::Wallet:
      case C::InvalidUtf8: {
        const std::string frame = command == C::Identity ? R"({"event":"identity:changed"})"
                                  : command == C::Wallet ? R"({"event":"wallet:changed"})"
                                                         : "{\"event\":\"identity:changed\xff\xfe\"}";
        // Text or binary mode stays set on the stream, so every write sets it. Otherwise, after a
        // Binary command, later text frames would go out as binary.
        s->ws.text(true);
        auto [e, n] = co_await s->ws.async_write(asio::buffer(frame), tuple);
        (void)n;
        ec = e;
        break;
      }
      case C::Binary: {
        const std::string frame = R"({"event":"identity:changed"})";
        s->ws.binary(true);
        auto [e, n] = co_await s->ws.async_write(asio::buffer(frame), tuple);
        (void)n;
        ec = e;
        break;
      }
      case C::Ping: {
        auto [e] = co_await s->ws.async_ping(websocket::ping_data("abc"), tuple);
        ec = e;
        break;
      }
      case C::Close: {
        auto [e] = co_await s->ws.async_close(websocket::close_code::normal, tuple);
        ec = e;
        break;
      }
      // Linger on with a zero timeout makes close reset the connection instead of ending it
      // gracefully. The session is counted down here, and the read loop's later closed() call then
      // does nothing.
      case C::Reset: {
        auto& socket = beast::get_lowest_layer(s->ws).socket();
        socket.set_option(asio::socket_base::linger(true, 0), ec);
        socket.close(ec);
        closed(impl, *s);
        break;
      }
      case C::Silent:
        s->silent = true;
        // Cancelling completes the pending read with an error, which read_frames handles with
        // silent already set.
        beast::get_lowest_layer(s->ws).socket().cancel(ec);
        break;
    }
    (void)ec;
  }
  done->set_value();
}

asio::awaitable<void> apply_text(FakePush::Impl* impl, std::string frame, std::shared_ptr<std::promise<void>> done) {
  const auto sessions = impl->sessions;
  for (const auto& s : sessions) {
    if (!s->open || s->silent) continue;
    s->ws.text(true);
    auto [e, n] = co_await s->ws.async_write(asio::buffer(frame), tuple);
    (void)e;
    (void)n;
  }
  done->set_value();
}

// Runs a command on the server's thread; waits for it unless called from that thread (an HTTP handler
// cannot wait: the command runs after its answer).
void run_on_server(FakePush::Impl* impl, asio::awaitable<void> command, std::shared_ptr<std::promise<void>> done) {
  auto finished = done->get_future();
  asio::co_spawn(impl->io, std::move(command), asio::detached);
  // On the server thread, as in an HTTP handler, the command cannot run until the handler returns,
  // so waiting would deadlock. The call returns at once instead.
  if (!impl->io.get_executor().running_in_this_thread()) finished.wait();
}

}  // namespace

// Exact, case-sensitive match; unknown names give nullopt.
std::optional<FakePush::Command> FakePush::command_named(std::string_view name) {
  static const std::pair<std::string_view, Command> names[] = {
      {"identity", Command::Identity},
      {"wallet", Command::Wallet},
      {"ping", Command::Ping},
      {"binary", Command::Binary},
      {"close", Command::Close},
      {"reset", Command::Reset},
      {"invalid-utf8", Command::InvalidUtf8},
      {"silent", Command::Silent},
  };
  for (const auto& [n, c] : names)
    if (n == name) return c;
  return std::nullopt;
}

FakePush::FakePush(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
FakePush::~FakePush() = default;

// Port 0 lets the system choose; port() reports the bound one.
std::unique_ptr<FakePush> FakePush::start(const TestCa& ca, std::string bearer, int port) {
  auto impl = std::make_shared<Impl>();
  impl->bearer = std::move(bearer);
  impl->ctx.use_certificate_chain_file(ca.server_cert.string());
  impl->ctx.use_private_key_file(ca.server_key.string(), asio::ssl::context::pem);
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  impl->acceptor.open(at.protocol());
  impl->acceptor.set_option(asio::socket_base::reuse_address(true));
  // A fixed port that the test before this one left in TIME_WAIT stays taken for up to a minute: try again
  // until it is free (a port that stays taken past that still fails).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(65);
  for (;;) {
    boost::system::error_code ec;
    impl->acceptor.bind(at, ec);
    if (!ec) break;
    // Only address_in_use is retried, every 200 ms until the deadline; other bind errors throw at
    // once.
    if (ec != asio::error::address_in_use || std::chrono::steady_clock::now() >= deadline)
      throw boost::system::system_error(ec, "bind");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  impl->acceptor.listen();
  // Spawned before the thread starts so io.run() has work and does not return immediately.
  asio::co_spawn(impl->io, accept_loop(impl.get()), asio::detached);
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<FakePush>(new FakePush(std::move(impl)));
}

int FakePush::port() const { return impl_->acceptor.local_endpoint().port(); }

// Applies to later upgrade attempts; open sessions stay.
void FakePush::set_bearer(std::string bearer) {
  std::lock_guard lk(impl_->mu);
  impl_->bearer = std::move(bearer);
}

void FakePush::set_http(Handler handler) {
  std::lock_guard lk(impl_->mu);
  impl_->http = std::move(handler);
}

void FakePush::send(Command command) {
  auto done = std::make_shared<std::promise<void>>();
  run_on_server(impl_.get(), apply(impl_.get(), command, done), done);
}

void FakePush::send_text(std::string frame) {
  auto done = std::make_shared<std::promise<void>>();
  run_on_server(impl_.get(), apply_text(impl_.get(), std::move(frame), done), done);
}

int FakePush::open_connections() const {
  std::lock_guard lk(impl_->mu);
  return impl_->open;
}
int FakePush::upgrades() const {
  std::lock_guard lk(impl_->mu);
  return impl_->upgrades;
}
std::vector<std::string> FakePush::authorizations() const {
  std::lock_guard lk(impl_->mu);
  return impl_->authorizations;
}
std::vector<std::string> FakePush::frames() const {
  std::lock_guard lk(impl_->mu);
  return impl_->frames;
}
std::vector<std::string> FakePush::pongs() const {
  std::lock_guard lk(impl_->mu);
  return impl_->pongs;
}
int FakePush::client_closes() const {
  std::lock_guard lk(impl_->mu);
  return impl_->client_closes;
}

// Polls every 10 ms, testing done before the deadline. done runs without mu held, so it can call
// the accessors.
bool FakePush::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace qv::test
