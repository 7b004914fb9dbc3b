// The Microsoft sign-in services as a program, for end-to-end tests of the real launcher: all four hosts
// of the loopback build (login, user-auth, xsts, mc-services .localhost) on one port with the test CA.
//
//   qv_fake_microsoft_server --port 47822 --ca-dir <dir> [--interval 1]
//
// The device code stays pending until POST /__approve. Controls:
// POST /__approve            lets the pending device code through at its next poll
// POST /__xsts-refuse        XSTS refuses with the XErr in the body (an empty body stops refusing)
// POST /__poll-endless       device-token polls answer 200 with a body that never ends
// POST /__refresh-refuse     refresh grants answer the OAuth error in the body (empty: accept again)
// POST /__reply              {"method","path","status","body","location"?}: that route answers this from now on
// POST /__restore            every route of the services answers as the services again
// POST /__refresh-accept     the refresh token in the body is accepted as if it had been handed out (a
//                            test that starts signed in puts it into the keyring itself)
// GET  /__secrets            every token and code handed out so far, as a JSON array
// GET  /__requests           the log of every other request as a JSON array (method, path)
// Prints "ready <port>" once it listens and runs until it receives SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/fake_microsoft.hpp"
#include "support/fake_program.hpp"
#include "support/fake_server.hpp"

using qv::test::FakeMicrosoft;
using qv::test::FakeServer;
using qv::test::RecordedRequest;
using qv::test::Reply;

int main(int argc, char** argv) {
  int port = 0;
  std::string ca_dir;
  std::uint64_t interval = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") {
      port = std::atoi(v.c_str());
    } else if (k == "--ca-dir") {
      ca_dir = v;
    } else if (k == "--interval") {
      interval = std::strtoull(v.c_str(), nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (ca_dir.empty()) {
    std::fprintf(stderr, "--ca-dir is required\n");
    return 2;
  }
  qv::test::StopSignals stop_signals;  // before the server threads start

  auto ca = qv::test::TestCa::create(ca_dir);
  // The fixed port lies in the system's range of ephemeral ports: a client connection that just ended
  // there (TIME-WAIT) can hold it for up to a minute, so keep trying for a while.
  std::unique_ptr<FakeServer> srv;
  for (int attempt = 0; !srv; ++attempt) {
    try {
      srv = FakeServer::start_https(ca, port);
    } catch (const std::exception& e) {
      if (attempt >= 300) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  auto ms = std::make_shared<FakeMicrosoft>();
  ms->configure([&](FakeMicrosoft::Config& c) {
    c.interval = interval;
    c.pending_polls = -1;
    c.verification_uri = "https://login.localhost/link";
  });
  ms->install(*srv);
  srv->route("POST", "/__approve", [ms](const RecordedRequest&) {
    ms->approve();
    return Reply::json(200, "{}");
  });
  srv->route("POST", "/__xsts-refuse", [ms](const RecordedRequest& r) {
    std::optional<std::uint64_t> xerr;
    if (!r.body.empty()) xerr = std::strtoull(r.body.c_str(), nullptr, 10);
    ms->configure([&](FakeMicrosoft::Config& c) { c.xsts_xerr = xerr; });
    return Reply::json(200, "{}");
  });
  srv->route("POST", "/__poll-endless", [ms](const RecordedRequest&) {
    ms->configure([](FakeMicrosoft::Config& c) { c.endless_poll = true; });
    return Reply::json(200, "{}");
  });
  srv->route("POST", "/__refresh-refuse", [ms](const RecordedRequest& r) {
    ms->configure([&](FakeMicrosoft::Config& c) { c.refresh_error = r.body; });
    return Reply::json(200, "{}");
  });
  FakeServer* server = srv.get();
  srv->route("POST", "/__reply", [server](const RecordedRequest& r) {
    auto j = nlohmann::json::parse(r.body);
    Reply reply = j.contains("location") ? Reply::redirect(j["status"].get<int>(), j["location"].get<std::string>())
                                         : Reply::json(j["status"].get<int>(), j["body"].get<std::string>());
    server->script(j["method"].get<std::string>(), j["path"].get<std::string>(), {reply});
    return Reply::json(200, "{}");
  });
  srv->route("POST", "/__restore", [server, ms](const RecordedRequest&) {
    ms->install(*server);
    return Reply::json(200, "{}");
  });
  srv->route("POST", "/__refresh-accept", [ms](const RecordedRequest& r) {
    ms->accept_refresh_token(r.body);
    return Reply::json(200, "{}");
  });
  srv->route("GET", "/__secrets",
             [ms](const RecordedRequest&) { return Reply::json(200, nlohmann::json(ms->secrets()).dump()); });
  FakeServer* raw = srv.get();
  srv->route("GET", "/__requests", [raw](const RecordedRequest&) {
    nlohmann::json log = nlohmann::json::array();
    for (const auto& r : raw->requests()) {
      if (r.path.rfind("/__", 0) == 0) continue;
      log.push_back({{"method", r.method}, {"path", r.path}});
    }
    return Reply::json(200, log.dump());
  });
  stop_signals.wait_after_ready(srv->port());
  return 0;
}
