// The community's account API and its push channel as one program on one port, for end-to-end tests of
// the community link on the real launcher (loopback build, test CA):
//
//   qv_fake_community_accounts_server --port 47870 --ca-dir <dir> --accept qvl-token --mc-uuid <32 hex>
//
// GET  /api/minecraft/launcher/whitelist-status  the community identity, linked to the current pair
// GET  /api/minecraft/launcher/viewer            the community viewer
// POST /api/minecraft/launcher/verify-pair       ok when the body's mcUuid is the current pair, else PAIR_MISMATCH
// GET  /ws/mc-launcher (WebSocket upgrade)       the push channel; the bearer must be --accept
// Every API path answers 401 to another bearer. Controls:
// POST /__pair       the body becomes the pair's uuid (empty: back to --mc-uuid)
// POST /__viewer     the body becomes the viewer's answer (empty: back to the first one)
// POST /__push       applies the command in the body (identity, wallet, ping, binary, close, reset,
//                    invalid-utf8, silent) to the open push connections; "text:<frame>" sends <frame>
//                    as a text frame
// GET  /__push-log   {"open","upgrades","clientCloses","authorizations","frames","pongs"}
// GET  /__requests   ["GET viewer", ...]: the API requests with the accepted bearer so far (method and
//                    path below the API base)
// Prints "ready <port>" once it listens and runs until it receives SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_program.hpp"
#include "support/fake_push.hpp"

using qv::test::FakePush;
using qv::test::RecordedRequest;
using qv::test::Reply;

int main(int argc, char** argv) {
  int port = 0;
  std::string ca_dir, accept = "qvl-e2e", mc_uuid;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--port") {
      port = std::atoi(v.c_str());
    } else if (k == "--ca-dir") {
      ca_dir = v;
    } else if (k == "--accept") {
      accept = v;
    } else if (k == "--mc-uuid") {
      mc_uuid = v;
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
  auto push = FakePush::start(ca, accept, port);
  FakePush* raw = push.get();
  std::mutex mu;
  std::string pair = mc_uuid;
  const std::string first_viewer = R"({"discordId":"412345678901234567","displayName":"큐보"})";
  std::string viewer = first_viewer;
  std::vector<std::string> requests;
  const std::string bearer = "Bearer " + accept;
  const std::string api = "/api/minecraft/launcher/";
  push->set_http([&, raw](const RecordedRequest& r) {
    if (r.path == "/__pair") {
      std::lock_guard lk(mu);
      pair = r.body.empty() ? mc_uuid : r.body;
      return Reply::json(200, "{}");
    }
    if (r.path == "/__viewer") {
      std::lock_guard lk(mu);
      viewer = r.body.empty() ? first_viewer : r.body;
      return Reply::json(200, "{}");
    }
    if (r.path == "/__requests") {
      std::lock_guard lk(mu);
      return Reply::json(200, nlohmann::json(requests).dump());
    }
    if (r.path == "/__push" && r.body.starts_with("text:")) {
      raw->send_text(r.body.substr(5));
      return Reply::json(200, "{}");
    }
    if (r.path == "/__push") {
      auto command = FakePush::command_named(r.body);
      if (!command) return Reply::json(400, "{}");
      raw->send(*command);
      return Reply::json(200, "{}");
    }
    if (r.path == "/__push-log") {
      return Reply::json(200, nlohmann::json{{"open", raw->open_connections()},
                                             {"upgrades", raw->upgrades()},
                                             {"clientCloses", raw->client_closes()},
                                             {"authorizations", raw->authorizations()},
                                             {"frames", raw->frames()},
                                             {"pongs", raw->pongs()}}
                                  .dump());
    }
    if (r.header("Authorization") != bearer) return Reply::json(401, "{}");
    std::string current, viewer_body;
    {
      std::lock_guard lk(mu);
      current = pair;
      viewer_body = viewer;
      if (r.path.starts_with(api)) requests.push_back(r.method + " " + r.path.substr(api.size()));
    }
    if (r.method == "GET" && r.path == api + "whitelist-status") {
      return Reply::json(200, nlohmann::json{{"discordId", "412345678901234567"},
                                             {"mcLinked", true},
                                             {"mcUsername", "QvSteve"},
                                             {"mcUuid", current},
                                             {"whitelistedServers", {"main"}}}
                                  .dump());
    }
    if (r.method == "GET" && r.path == api + "viewer") {
      return Reply::json(200, viewer_body);
    }
    if (r.method == "POST" && r.path == api + "verify-pair") {
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      if (!body.is_object() || !body.contains("mcUuid")) return Reply::json(400, "{}");
      if (body["mcUuid"] == current) return Reply::json(200, R"({"ok":true})");
      return Reply::json(200, nlohmann::json{{"ok", false},
                                             {"reason", "PAIR_MISMATCH"},
                                             {"message", "다른 마인크래프트 계정이 연결되어 있습니다"},
                                             {"expected", {{"mcUuid", current}, {"mcUsername", "QvOther"}}}}
                                  .dump());
    }
    return Reply::json(404, "{}");
  });
  stop_signals.wait_after_ready(push->port());
  return 0;
}
