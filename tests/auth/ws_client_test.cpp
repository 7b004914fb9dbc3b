// One push-channel connection against a WebSocket-over-TLS fake with the test CA.
#include "core/auth/ws_client.hpp"

#include <gmock/gmock.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <future>
#include <thread>

#include "support/fake_push.hpp"
#include "support/fake_server.hpp"
#include "support/memory_credential_store.hpp"
#include "support/recording_app.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;

// Accepts one connection, records the handshake and the first two frames, sends an identity notice and
// a ping "abc", records the pong, then reads until the client closes.
struct PushFake {
  // Raw Authorization header of the upgrade request, read before the WebSocket accept.
  std::string authorization;
  // Only presence is recorded; the test expects no User-Agent header.
  bool user_agent = false;
  std::string target;
  // The first two text frames after the upgrade, which are the client's subscriptions.
  std::vector<std::string> frames;
  std::vector<std::string> pongs;
  // Fulfilled when a pong arrives; the test waits on it before raising the stop.
  std::promise<void> ponged;
  bool client_closed = false;
  // When set, the fake closes normally right after the two frames, modelling a server that ends
  // the connection at once.
  bool close_at_once = false;
  // Set by start from the acceptor bound to port 0, so each fake gets a free port.
  int port = 0;
  std::thread thread;

  // start blocks on the future until the thread has bound and published its port, so the client
  // never connects before the listener exists; ready is used only by that one set_value, which
  // happens before bound.get() returns.
  void start() {
    std::promise<int> ready;
    auto bound = ready.get_future();
    thread = std::thread([this, &ready] {
      const auto& ca = test::TestCa::shared();
      asio::io_context io;
      asio::ssl::context ctx(asio::ssl::context::tls_server);
      ctx.use_certificate_chain_file(ca.server_cert.string());
      ctx.use_private_key_file(ca.server_key.string(), asio::ssl::context::pem);
      tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
      ready.set_value(acceptor.local_endpoint().port());
      tcp::socket socket(io);
      acceptor.accept(socket);
      websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(socket), ctx);
      // The TLS handshake and the HTTP upgrade request are done by hand, so the request's headers
      // and target can be recorded before ws.accept(req) completes the upgrade from the
      // already-read request.
      ws.next_layer().handshake(asio::ssl::stream_base::server);
      beast::flat_buffer buffer;
      beast::http::request<beast::http::string_body> req;
      beast::http::read(ws.next_layer(), buffer, req);
      authorization = std::string(req[beast::http::field::authorization]);
      user_agent = req.count(beast::http::field::user_agent) > 0;
      target = std::string(req.target());
      ws.accept(req);
      // Blocks until exactly two frames arrive; the client must subscribe before the fake sends
      // anything.
      for (int i = 0; i < 2; ++i) {
        beast::flat_buffer frame;
        ws.read(frame);
        frames.push_back(beast::buffers_to_string(frame.data()));
      }
      if (close_at_once) {
        boost::system::error_code ec;
        ws.close(websocket::close_code::normal, ec);
        return;
      }
      // Installed before the ping, so the client's pong is seen while the read loop below runs.
      ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
        if (kind != websocket::frame_type::pong) return;
        pongs.emplace_back(payload);
        ponged.set_value();
      });
      ws.text(true);
      ws.write(asio::buffer(std::string(R"({"event":"identity:changed"})")));
      // The client must answer this ping with a pong carrying the same payload "abc".
      ws.ping("abc");
      beast::flat_buffer rest;
      boost::system::error_code ec;
      while (!ec) ws.read(rest, ec);
      // The read loop ends on the first error; only a close frame from the client yields
      // websocket::error::closed.
      client_closed = ec == websocket::error::closed;
    });
    port = bound.get();
  }
};

// One full connection: upgrade with the bearer, two subscriptions, the notice turned into an
// event, the ping answered, then a close frame sent when the stop is raised.
TEST(PushConnection, SubscribesTurnsNoticesIntoEventsAnswersPingsAndClosesOnStop) {
  PushFake fake;
  auto ponged = fake.ponged.get_future();
  fake.start();
  async::StopSignal stop;
  auto app = std::make_shared<test::RecordingApp>();
  auto store = std::make_shared<test::MemoryCredentialStore>();
  ASSERT_TRUE(store->set(TokenKind::Launcher, "qvl-token"));
  PushEnv env;
  // The address is https on the fake's port, and the test CA file lets the client verify the
  // fake's certificate.
  env.services.endpoints.api_base = "https://api.localhost:" + std::to_string(fake.port);
  env.services.endpoints.ca_file = test::TestCa::shared().ca_cert.string();
  env.services.credentials = store;
  env.services.clock = std::make_shared<async::ManualClock>();
  env.stop = &stop;
  // The app is handed out through a factory, so the client fetches it each time it emits.
  env.app = [app] { return std::static_pointer_cast<App>(app); };

  auto end = test::start(run_ws_client(env));
  ASSERT_EQ(ponged.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  stop.raise();
  // A raised stop ends the connection as Stopped, not Failure.
  EXPECT_EQ(end.get(), ConnectionEnd::Stopped);
  fake.thread.join();
  EXPECT_TRUE(fake.client_closed);
  EXPECT_EQ(fake.authorization, "Bearer qvl-token");
  EXPECT_FALSE(fake.user_agent);
  EXPECT_EQ(fake.target, "/ws/mc-launcher");
  EXPECT_THAT(fake.frames, ::testing::ElementsAre(R"({"topic":"identity","type":"subscribe"})",
                                                  R"({"topic":"wallet","type":"subscribe"})"));
  EXPECT_THAT(fake.pongs, ::testing::ElementsAre("abc"));
  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  // wallet-sync comes first, emitted on opening, before the identity notice produces
  // identity-sync.
  EXPECT_EQ(events[0].first, "launcher://wallet-sync");
  EXPECT_EQ(events[1].first, "launcher://identity-sync");

  // A server that closes at once counts as a failure (the back-off grows).
  async::StopSignal later;
  // A fresh stop signal, since the first one is already raised.
  env.stop = &later;
  PushFake closing;
  closing.close_at_once = true;
  closing.start();
  env.services.endpoints.api_base = "https://api.localhost:" + std::to_string(closing.port);
  EXPECT_EQ(test::run(run_ws_client(env)), ConnectionEnd::Failure);
  closing.thread.join();
  // The client still sent both subscriptions before the server's close ended it.
  EXPECT_EQ(closing.frames.size(), 2u);

  // Without a token nothing is sent and the attempt fails; the bearer never goes to ws:// elsewhere.
  ASSERT_TRUE(store->remove(TokenKind::Launcher));
  // Without a launcher token the attempt fails, and the fake gets no connection.
  EXPECT_EQ(test::run(run_ws_client(env)), ConnectionEnd::Failure);
  ASSERT_TRUE(store->set(TokenKind::Launcher, "qvl-token"));
  env.services.endpoints.api_base = "http://example.invalid";
  EXPECT_EQ(test::run(run_ws_client(env)), ConnectionEnd::Failure);
}

// How one connection reacts to what the server does. After a command that leaves the connection open,
// an identity notice proves it still reads; the stop then ends it with a close frame.
TEST(PushConnection, ReactsToServerFrames) {
  using C = test::FakePush::Command;
  // end Stopped means the connection survived the command; events lists what follows the opening
  // wallet-sync.
  struct Case {
    C command;
    ConnectionEnd end;                // Stopped: still open after the command
    std::vector<std::string> events;  // after the wallet-sync of the opening
  };
  const Case cases[] = {
      {C::Identity, ConnectionEnd::Stopped, {"launcher://identity-sync", "launcher://identity-sync"}},
      {C::Wallet, ConnectionEnd::Stopped, {"launcher://wallet-sync", "launcher://identity-sync"}},
      {C::Binary, ConnectionEnd::Stopped, {"launcher://identity-sync"}},  // binary frames are ignored
      {C::Ping, ConnectionEnd::Stopped, {"launcher://identity-sync"}},
      {C::Silent, ConnectionEnd::Failure, {}},  // the stop ends it once its close goes unanswered for 1 s
      {C::Close, ConnectionEnd::Failure, {}},   // closed within 30 s: a failure for the back-off
      {C::Reset, ConnectionEnd::Failure, {}},
      {C::InvalidUtf8, ConnectionEnd::Failure, {}},
  };
  auto store = std::make_shared<test::MemoryCredentialStore>();
  ASSERT_TRUE(store->set(TokenKind::Launcher, "qvl-token"));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    // The fake accepts only the bearer "qvl-token", which the store holds.
    auto fake = test::FakePush::start(test::TestCa::shared(), "qvl-token");
    async::StopSignal stop;
    auto app = std::make_shared<test::RecordingApp>();
    PushEnv env;
    env.services.endpoints.api_base = "https://api.localhost:" + std::to_string(fake->port());
    env.services.endpoints.ca_file = test::TestCa::shared().ca_cert.string();
    env.services.credentials = store;
    env.services.clock = std::make_shared<async::ManualClock>();
    env.stop = &stop;
    env.app = [app] { return std::static_pointer_cast<App>(app); };

    auto end = test::start(run_ws_client(env));
    // Commands are sent only after both subscription frames arrive.
    ASSERT_TRUE(fake->wait_until([&] { return fake->frames().size() == 2; }));
    fake->send(c.command);
    // Cases that stay open, and Silent, end through the stop; the other failures end the
    // connection on their own.
    if (c.end == ConnectionEnd::Stopped || c.command == C::Silent) {
      // A second identity notice proves the client still reads after the command.
      if (c.command != C::Silent) fake->send(C::Identity);
      // One opening wallet-sync plus the case's events, e.g. Wallet waits for 1 + 2 = 3 events and
      // Silent for just 1.
      ASSERT_TRUE(fake->wait_until([&] { return app->events().size() == 1 + c.events.size(); }));
      if (c.command == C::Ping) {
        EXPECT_TRUE(fake->wait_until([&] { return fake->pongs().size() == 1; }));
      }
      stop.raise();
    }
    ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(end.get(), c.end);
    std::vector<std::string> names;
    for (const auto& e : app->events()) names.push_back(e.first);
    // Every case, failures included, emits the opening wallet-sync first.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "launcher://wallet-sync");
    names.erase(names.begin());
    EXPECT_EQ(names, c.events);
    if (c.command == C::Ping) {
      EXPECT_THAT(fake->pongs(), ::testing::ElementsAre("abc"));
    }
    if (c.end == ConnectionEnd::Stopped && c.command != C::Silent) {
      // Connections ended by the stop send exactly one close frame.
      EXPECT_TRUE(fake->wait_until([&] { return fake->client_closes() == 1; }));
    }
  }
}

// The fake refuses an upgrade with another bearer; the attempt is a failure and nothing is emitted.
TEST(PushConnection, RefusedBearerIsAFailure) {
  // The fake wants "qvl-other"; the client's "qvl-token" is recorded but the upgrade is refused,
  // so no events are emitted.
  auto fake = test::FakePush::start(test::TestCa::shared(), "qvl-other");
  auto store = std::make_shared<test::MemoryCredentialStore>();
  ASSERT_TRUE(store->set(TokenKind::Launcher, "qvl-token"));
  async::StopSignal stop;
  auto app = std::make_shared<test::RecordingApp>();
  PushEnv env;
  env.services.endpoints.api_base = "https://api.localhost:" + std::to_string(fake->port());
  env.services.endpoints.ca_file = test::TestCa::shared().ca_cert.string();
  env.services.credentials = store;
  env.services.clock = std::make_shared<async::ManualClock>();
  env.stop = &stop;
  env.app = [app] { return std::static_pointer_cast<App>(app); };
  EXPECT_EQ(test::run(run_ws_client(env)), ConnectionEnd::Failure);
  EXPECT_THAT(fake->authorizations(), ::testing::ElementsAre("Bearer qvl-token"));
  EXPECT_EQ(fake->upgrades(), 0);
  EXPECT_TRUE(app->events().empty());
}

}  // namespace
}  // namespace qv
