// A loopback HTTPS server with the test CA that also answers the push channel's WebSocket upgrade at
// "/ws/mc-launcher": it checks the bearer, records the text frames and pongs it receives, and on command
// sends a marker frame, a ping "abc", a binary frame, a close, a reset, invalid UTF-8, or goes silent.
// Plain requests go to the HTTP handler, so one port can play the community API and its push channel.
//
//   auto push = qv::test::FakePush::start(qv::test::TestCa::shared(), "qvl-token");
//   push->wait_until([&] { return push->open_connections() == 1; });
//   push->send(FakePush::Command::Identity);
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_server.hpp"

namespace qv::test {

class FakePush {
 public:
  enum class Command {
    Identity,     // text {"event":"identity:changed"}
    Wallet,       // text {"event":"wallet:changed"}
    Ping,         // ping with the payload "abc"
    Binary,       // a binary frame holding an identity marker (to be ignored)
    Close,        // a close frame (normal)
    Reset,        // the TCP connection is reset without a close frame
    InvalidUtf8,  // a text frame that is not UTF-8
    Silent,       // stops reading and answering (no pongs, no close reply)
  };
  static std::optional<Command> command_named(std::string_view name);

  // `bearer` is the launcher token the upgrade must carry; others are answered 401.
  static std::unique_ptr<FakePush> start(const TestCa& ca, std::string bearer, int port = 0);
  ~FakePush();
  FakePush(const FakePush&) = delete;
  FakePush& operator=(const FakePush&) = delete;

  int port() const;
  void set_bearer(std::string bearer);
  // Answers requests that are not the WebSocket upgrade (404 without one).
  void set_http(Handler handler);

  // Applies the command to every open connection; returns once it is done (called from the HTTP
  // handler, right away).
  void send(Command command);
  // Sends `frame` as one text frame on every open connection, the same way.
  void send_text(std::string frame);

  int open_connections() const;
  int upgrades() const;                             // accepted WebSocket upgrades so far
  std::vector<std::string> authorizations() const;  // Authorization header of every upgrade attempt
  std::vector<std::string> frames() const;          // text frames received, in order
  std::vector<std::string> pongs() const;           // payloads of the pongs received
  int client_closes() const;                        // close frames received from clients
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  struct Impl;  // the server's state, on its own thread

 private:
  explicit FakePush(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace qv::test
