// A fake community API server for end-to-end tests of the real program, on the loopback profile's fixed
// port with the test CA the loopback build trusts.
//
//   qv_fake_community_server --port 27813 --ca-dir <dir> --accept new-token --renew old-token=new-token
//                            --gate '{"latest":"0.1.35","minSupported":"0.1.0","maintenance":false}'
//                            --update-feed <file>
//
// GET  /api/minecraft/launcher/gate     the --gate body for the accepted bearer token, 401 otherwise
// GET  /api/minecraft/launcher/version  the launcher's update feed: the --update-feed file as it is at the time
//                                       of the request (404 while it does not exist)
// POST /api/minecraft/launcher/refresh  {"token": NEW} for a bearer token OLD of --renew OLD=NEW, 401 otherwise
// GET  /__requests                      the log of every other request as a JSON array (method, path, authorization)
// The community endpoints and their control routes: see support/fake_community_routes.hpp.
// Prints "ready <port>" once it listens and runs until it receives SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fake_community_routes.hpp"
#include "support/fake_program.hpp"
#include "support/fake_server.hpp"

using qv::test::FakeServer;
using qv::test::RecordedRequest;
using qv::test::Reply;

int main(int argc, char** argv) {
  int port = 0;
  std::string ca_dir, accept, update_feed, gate = R"({"latest":"0.1.34","minSupported":"0.1.0","maintenance":false})";
  std::map<std::string, std::string> renew;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") {
      port = std::atoi(v.c_str());
    } else if (k == "--ca-dir") {
      ca_dir = v;
    } else if (k == "--accept") {
      accept = v;
    } else if (k == "--update-feed") {
      update_feed = v;
    } else if (k == "--gate") {
      gate = v;
    } else if (k == "--renew" && v.find('=') != std::string::npos) {
      renew[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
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
  auto srv = FakeServer::start_https(ca, port);
  const std::string bearer_of_accept = "Bearer " + accept;
  srv->route("GET", "/api/minecraft/launcher/gate", [=](const RecordedRequest& r) {
    return r.header("Authorization") == bearer_of_accept ? Reply::json(200, gate) : Reply::json(401, "{}");
  });
  srv->route("POST", "/api/minecraft/launcher/refresh", [=](const RecordedRequest& r) {
    for (const auto& [old_token, new_token] : renew) {
      if (r.header("Authorization") == "Bearer " + old_token) {
        return Reply::json(200, nlohmann::json{{"token", new_token}}.dump());
      }
    }
    return Reply::json(401, "{}");
  });
  if (!update_feed.empty()) {
    srv->route("GET", "/api/minecraft/launcher/version", [update_feed](const RecordedRequest&) {
      std::ifstream in(update_feed, std::ios::binary);
      if (!in) return Reply::json(404, "{}");
      std::ostringstream text;
      text << in.rdbuf();
      return Reply::json(200, text.str());
    });
  }
  FakeServer* raw = srv.get();
  srv->route("GET", "/__requests", [raw](const RecordedRequest&) {
    nlohmann::json log = nlohmann::json::array();
    for (const auto& r : raw->requests()) {
      if (r.path == "/__requests") continue;
      log.push_back(
          {{"method", r.method}, {"path", r.path}, {"authorization", r.header("Authorization").value_or("")}});
    }
    return Reply::json(200, log.dump());
  });
  // ---- Community endpoints: sample answers, queued replies and the full request log (see
  // fake_community_routes.hpp for the control routes).
  auto community = qv::test::CommunityFake::install(*srv);
  community->install_controls(*srv);
  // ---- end of the community endpoints

  stop_signals.wait_after_ready(srv->port());
  return 0;
}
